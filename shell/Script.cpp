#include "shell/Script.h"

#include <algorithm>
#include <sstream>

namespace shell {

namespace {
bool isKeyName(const std::string& name) {
    static const char* const NAMES[] = {"back", "space", "up", "down", "left", "right", "enter"};
    return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}
} // namespace

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> commands;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        ScriptCommand command;
        std::string verb;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!(in >> command.frame) || command.frame < 0) return fail("expected a frame number");
        if (!(in >> verb)) return fail("expected a command");
        if (verb == "down" || verb == "move" || verb == "tap") {
            command.kind = verb == "down"   ? ScriptCommand::Kind::DOWN
                           : verb == "move" ? ScriptCommand::Kind::MOVE
                                            : ScriptCommand::Kind::TAP;
            if (!(in >> command.x >> command.y)) return fail(verb + " needs x and y");
            if (command.x < 0 || command.x > 1 || command.y < 0 || command.y > 1)
                return fail("x and y are fractions of the screen (0 to 1)");
        } else if (verb == "up") {
            command.kind = ScriptCommand::Kind::UP;
        } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
            command.kind = verb == "key"       ? ScriptCommand::Kind::KEY
                           : verb == "keydown" ? ScriptCommand::Kind::KEY_DOWN
                                               : ScriptCommand::Kind::KEY_UP;
            if (!(in >> command.key) || !isKeyName(command.key)) return fail(verb + " needs a key name");
        } else if (verb == "quit") {
            command.kind = ScriptCommand::Kind::QUIT;
        } else {
            return fail("unknown command '" + verb + "'");
        }
        std::string extra;
        if (in >> extra) return fail("unexpected '" + extra + "'");
        commands.push_back(command);
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
    return commands;
}

} // namespace shell
