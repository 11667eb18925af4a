#pragma once
// Turns desktop input into the game's input: the left mouse button is finger
// 0, touch-screen fingers get the lowest free finger number, Space and Down
// hold a finger on the left half of the screen (dive), Up and Right tap the
// right half (switch layer), Escape and Backspace are the back key.
//
// The fingers that keys, pads and the automatic player stand for are
// numbered from 1: they are a second hand, so the mouse stays finger 0, the
// one buttons answer (a click on the pause button while Space holds the
// dive), and they never press a button themselves.

#include <SDL2/SDL.h>

#include <map>
#include <memory>
#include <set>

#include "engine/base/Types.h"
#include "engine/event/Event.h"

namespace eng {
class EventDispatcher;
class View;
} // namespace eng

namespace shell {

class InputMapper {
public:
    InputMapper(eng::EventDispatcher& dispatcher, const eng::View& view);
    ~InputMapper();

    // Handles one SDL event; returns true when it was input.
    bool handle(const SDL_Event& event);

    // Synthetic input, in design coordinates (scripts, autoplay, tests).
    // `source` keys a finger: the same source moves or lifts the same finger.
    void fingerDown(int source, eng::Vec2 location);
    void fingerMove(int source, eng::Vec2 location);
    void fingerUp(int source);
    void key(eng::KeyCode key, bool pressed);
    // The fingers that keys and pads stand for: one held on the middle of the
    // left half (the dive), and a tap on the middle of the right half (the
    // layer switch).
    void diveFinger(int source, bool down);
    void switchTap(int source);
    bool isFingerDown(int source) const { return _fingers.count(source) > 0; }
    // The touch id that the next finger down gets: the lowest one not held.
    int getNextTouchId() const { return _freeId(); }

    // Lifts every finger (the window lost focus).
    void cancelAll();

    // Sources of synthetic fingers; SDL touch fingers use their own ids.
    static constexpr int SOURCE_MOUSE = -1;
    static constexpr int SOURCE_KEY_DIVE = -2;
    static constexpr int SOURCE_KEY_TAP = -3;
    static constexpr int SOURCE_SCRIPT = -4;
    static constexpr int SOURCE_AUTOPLAY = -5;
    static constexpr int SOURCE_PAD_DIVE = -6;
    static constexpr int SOURCE_PAD_TAP = -7;

private:
    int _freeId(int first = 0) const;
    void _dispatch(eng::EventTouch::EventCode code, eng::Touch* touch);
    eng::Vec2 _designPoint(float frameX, float frameY) const;

    eng::EventDispatcher& _dispatcher;
    const eng::View& _view;
    std::map<long long, std::unique_ptr<eng::Touch>> _fingers; // source → touch
    // The held keys that share the dive finger.
    std::set<SDL_Keycode> _diveKeys;
};

} // namespace shell
