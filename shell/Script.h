#pragma once
// Scripted input for automated runs (`--script FILE`). One command per line,
// run at the start of the given frame (frames count from 0), before that
// frame's update:
//
//   <frame> down <x> <y>    finger down at (x, y), fractions of the screen, origin lower left
//   <frame> move <x> <y>    move the finger
//   <frame> up              lift the finger
//   <frame> tap <x> <y>     down and up at once
//   <frame> press <name>    tap the button of that automation name (UiAutomation.h)
//   <frame> drag <name> <f> drag the slider whose handle has that name to the
//                           fraction f (0 to 1) of its range
//   <frame> key <name>      press and release a key: back, space, up, down, left, right, enter
//   <frame> keydown <name>  press a key (space and down hold the dive finger)
//   <frame> keyup <name>    release it
//   <frame> quit            end the program
//
// `press` puts a finger of its own down at the centre of the button as the
// last drawn frame showed it, through the same path as a real
// touch, and lifts it at the start of the next frame, so that one frame runs
// with the button held, as with the shortest tap of a real finger (a second
// press in the same frame lifts the first finger before it). A button that
// is missing, hidden, locked or covered is not tapped; one line on stderr
// says why, and the run goes on.
//
// `drag` puts that finger down on the handle in the same way, moves it in a
// few steps to the point of the track at fraction f of the slider's range
// (0 its minimum, 1 its maximum) and lifts it there at the start of the next
// frame. It is refused as `press` is, and also when the named button is no
// slider's handle.
//
// Automation names are words of letters, digits, '_' and '-' joined by dots,
// at least two of them ("<screen>.<element>", e.g. "hud.pause").
//
// Blank lines and lines starting with "#" are ignored. Commands of one frame
// run in the order of their lines.

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct ScriptCommand {
    enum class Kind { DOWN, MOVE, UP, TAP, PRESS, DRAG, KEY, KEY_DOWN, KEY_UP, QUIT };
    long frame = 0;
    Kind kind = Kind::DOWN;
    float x = 0, y = 0; // DOWN, MOVE, TAP; DRAG: x is the fraction
    std::string key;    // KEY, KEY_DOWN, KEY_UP
    std::string name;   // PRESS, DRAG
};

// Parses a script; on a bad line returns nothing and says which in `error`
// ("script line N: why").
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error);

// Whether the text has the form of an automation name (see above).
bool isAutomationName(const std::string& name);

} // namespace shell
