/*
 * Turns the text of an input script into commands ordered by frame. Each line is split at white
 * space; the first word has to be a frame number and the second a verb, which decides the fields
 * filled and the number of arguments allowed. The first bad line ends the parse with a message,
 * and the commands read before it are dropped. The small parsers at the top accept a token only
 * when all of it fits.
 */
#include "shell/Script.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace shell {

namespace {

// The match is exact and case matters, so "Back" is refused.
bool isKeyName(const std::string& name) {
    static const char* const NAMES[] = {"back", "space", "up", "down", "left", "right", "enter"};
    return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}

// Whole tokens only: "10up" or "0.5x" is no number.
bool parseFrame(const std::string& token, long& frame) {
    const char* end = token.data() + token.size();
    // from_chars skips no white space, takes no plus sign and reports a number too big for long as
    // an error. "-5" is read whole and then fails the test for a negative frame.
    auto [ptr, ec] = std::from_chars(token.data(), end, frame);
    return ec == std::errc() && ptr == end && frame >= 0;
}

// Both ends, 0 and 1, are allowed. The value may be overwritten even when the answer is false, so
// use it only after true.
bool parseFraction(const std::string& token, float& value) {
    if (token.empty()) return false;
    char* stop = nullptr;
    value = std::strtof(token.c_str(), &stop);
    // The comparison is false for NaN.
    return stop == token.c_str() + token.size() && value >= 0 && value <= 1;
}

} // namespace

bool isAutomationName(const std::string& name) {
    int words = 0;
    std::size_t start = 0;
    // The test is <= so that a trailing dot gets one more round: for "hud." the start becomes 4,
    // the size, and the empty word there is refused. "hud.pause" gives words at 0 and 4, then
    // start is 10 and the loop ends with two.
    while (start <= name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        if (dot == start) return false; // an empty word
        for (std::size_t i = start; i < dot; ++i) {
            const char c = name[i];
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok) return false;
        }
        ++words;
        start = dot + 1;
    }
    return words >= 2;
}

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> commands;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank lines and comments are skipped, so the number in a message is the
        // line's place in the text.
        ++number;
        std::vector<std::string> words;
        {
            std::istringstream in(line);
            std::string word;
            while (in >> word) words.push_back(word);
        }
        // Blank lines (of any white space, a form feed too) and comments.
        if (words.empty() || words[0].front() == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        // Made anew for each line: fields the verb does not use keep their defaults.
        ScriptCommand command;
        if (!parseFrame(words[0], command.frame)) return fail("expected a frame number, got '" + words[0] + "'");
        if (words.size() < 2) return fail("expected a command");
        const std::string& verb = words[1];
        // How many words the verb takes after itself; the check below the branches uses it to
        // refuse extra ones.
        std::size_t arguments = 0;
        if (verb == "down" || verb == "move" || verb == "tap") {
            command.kind = verb == "down"   ? ScriptCommand::Kind::DOWN
                           : verb == "move" ? ScriptCommand::Kind::MOVE
                                            : ScriptCommand::Kind::TAP;
            if (words.size() < 4) return fail(verb + " needs x and y");
            if (!parseFraction(words[2], command.x) || !parseFraction(words[3], command.y))
                return fail("x and y are fractions of the screen (0 to 1)");
            arguments = 2;
        } else if (verb == "up") {
            command.kind = ScriptCommand::Kind::UP;
        } else if (verb == "press") {
            command.kind = ScriptCommand::Kind::PRESS;
            if (words.size() < 3) return fail("press needs a button's automation name");
            if (!isAutomationName(words[2])) return fail("'" + words[2] + "' is no automation name (screen.element)");
            command.name = words[2];
            arguments = 1;
        } else if (verb == "drag") {
            command.kind = ScriptCommand::Kind::DRAG;
            if (words.size() < 4) return fail("drag needs a slider handle's automation name and a fraction");
            if (!isAutomationName(words[2])) return fail("'" + words[2] + "' is no automation name (screen.element)");
            if (!parseFraction(words[3], command.x)) return fail("the fraction of the range is from 0 to 1");
            command.name = words[2];
            arguments = 2;
        } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
            command.kind = verb == "key"       ? ScriptCommand::Kind::KEY
                           : verb == "keydown" ? ScriptCommand::Kind::KEY_DOWN
                                               : ScriptCommand::Kind::KEY_UP;
            if (words.size() < 3 || !isKeyName(words[2])) return fail(verb + " needs a key name");
            command.key = words[2];
            arguments = 1;
        } else if (verb == "quit") {
            command.kind = ScriptCommand::Kind::QUIT;
        } else {
            return fail("unknown command '" + verb + "'");
        }
        // With "10 tap 0.5 0.5 x" there are 5 words and 4 allowed, so words[4], "x", is reported.
        if (words.size() > 2 + arguments) return fail("unexpected '" + words[2 + arguments] + "'");
        commands.push_back(command);
    }
    // Lines may come in any order of frames. The sort has to be stable, or a "down" and an "up" of
    // the same frame could change places.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
    return commands;
}

} // namespace shell
