#pragma once
// Scripted input for automated runs (`--script FILE`). One command per line,
// run at the start of the given frame (frames count from 0):
//
//   <frame> down <x> <y>    finger down at (x, y), fractions of the screen, origin lower left
//   <frame> move <x> <y>    move the finger
//   <frame> up              lift the finger
//   <frame> tap <x> <y>     down and up at once
//   <frame> key <name>      press and release a key: back, space, up, down, left, right, enter
//   <frame> keydown <name>  press a key (space and down hold the dive finger)
//   <frame> keyup <name>    release it
//   <frame> quit            end the program
//
// Blank lines and lines starting with "#" are ignored.

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct ScriptCommand {
    enum class Kind { DOWN, MOVE, UP, TAP, KEY, KEY_DOWN, KEY_UP, QUIT };
    long frame = 0;
    Kind kind = Kind::DOWN;
    float x = 0, y = 0;
    std::string key;
};

// Parses a script; on a bad line returns nothing and says which in `error`.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error);

} // namespace shell
