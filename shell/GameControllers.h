#pragma once
// Game controllers through SDL's game-controller API, plugged in at start or
// at any time later.
//
// In a run the pad plays: A holds a finger on the left half (the dive), X or
// the right shoulder taps the right half (the layer switch), B, Back and
// Start are the back key (pause and resume). Wherever buttons other than the
// HUD's can be pressed (menus, popups, the pause popup, the shell's own
// screens) the pad walks them instead: one of them is highlighted, the
// d-pad or the left stick moves the highlight to the nearest button in that
// direction and A presses it through the same touch path as a tap; B, Back
// and Start stay the back key. A controller unplugged during a run pauses
// it, as the pause button does.
//
// The buttons and the highlight come from the runner (UI automation and the
// overlay); this class keeps only the pads and what they hold. Main thread.

#include <SDL2/SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "shell/UiAutomation.h"

namespace shell {

class InputMapper;

class GameControllers {
public:
    struct Hooks {
        // The buttons a tap would press now (UiAutomation::pressableButtons).
        std::function<std::vector<UiAutomation::Target>()> buttons;
        // A tap on the button of that name; false when it cannot be pressed.
        std::function<bool(const std::string&)> press;
        // The back key going down or up, as the keyboard's Escape.
        std::function<void(bool down)> back;
        // Shows the highlight around that rectangle, or none.
        std::function<void(std::optional<eng::Rect>)> highlight;
        // The window's size in pixels (where a walk starts).
        std::function<eng::Size()> window;
    };

    // `virtualOnly`: only SDL's virtual pads are used (a headless run, where
    // nobody holds a real one and tests must not depend on what is plugged in).
    GameControllers(InputMapper& input, Hooks hooks, bool virtualOnly = false);
    ~GameControllers();
    GameControllers(const GameControllers&) = delete;
    GameControllers& operator=(const GameControllers&) = delete;

    // Opens the controllers that are plugged in already. SDL's game-controller
    // subsystem must be up.
    void openAttached();
    // Handles one SDL event; true when it was a controller's.
    bool handle(const SDL_Event& event);
    // Once per frame, once it is drawn: the buttons as the player sees them,
    // the highlight around the chosen one and the stick's repeat.
    void onFrame(float dt);
    // Lets go of what the pads hold (the window lost the focus).
    void cancelAll();

    std::size_t getConnectedCount() const { return _pads.size(); }
    // The highlighted button's name; empty while the pad plays or no pad is
    // connected.
    const std::string& getHighlighted() const { return _highlighted; }

    // The HUD's buttons, which the pad leaves alone while it plays, and the
    // one it presses when its controller goes during a run.
    static constexpr const char* HUD_PREFIX = "hud.";
    static constexpr const char* PAUSE_BUTTON = "hud.pause";
    // The stick's deflection that counts as a push (of 32767), and its repeat.
    static constexpr int STICK_THRESHOLD = 16000;
    static constexpr float REPEAT_DELAY = 0.4f, REPEAT_INTERVAL = 0.15f;

    // The button of `targets` nearest to `from` in the direction (dx, dy)
    // (window pixels, y up; one of the four directions); -1 when none lies
    // that way.
    static int nearestInDirection(const std::vector<UiAutomation::Target>& targets, const eng::Rect& from, int dx,
                                  int dy);
    // The button a walk starts on: the one nearest to the middle of `window`.
    static int startingButton(const std::vector<UiAutomation::Target>& targets, const eng::Size& window);

private:
    enum class Direction { NONE, LEFT, RIGHT, DOWN, UP };

    void _add(int deviceIndex);
    void _remove(SDL_JoystickID id);
    void _button(Uint8 button, bool down);
    void _stick(SDL_JoystickID id, Uint8 axis, Sint16 value);
    void _move(Direction direction);
    // Buttons the pad walks: those that can be pressed, except the HUD's.
    std::vector<UiAutomation::Target> _walkable() const;
    void _releaseDive();

    InputMapper& _input;
    Hooks _hooks;
    bool _virtualOnly;
    std::map<SDL_JoystickID, SDL_GameController*> _pads;
    std::string _highlighted;
    bool _diving = false;
    // The left stick of each pad and the push it holds.
    struct Stick {
        int x = 0, y = 0;
    };
    std::map<SDL_JoystickID, Stick> _sticks;
    Direction _held = Direction::NONE;
    float _heldFor = 0, _nextRepeat = 0;
    std::vector<UiAutomation::Target> _targets; // walkable as of the last frame
};

} // namespace shell
