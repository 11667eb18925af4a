/*
 * Keeps one touch per input source and tells the dispatcher when it begins, moves, ends or is
 * cancelled. SDL events and the pad's or script's calls meet in fingerDown, fingerMove and
 * fingerUp, which own the touches through _fingers. A source is only a key into that map; the
 * number the game sees is the touch's id, chosen when the finger goes down. Moves and lifts for a
 * source that is not down are ignored, so callers need not track that themselves.
 */
#include "shell/InputMapper.h"

#include <set>

#include "engine/event/EventDispatcher.h"
#include "engine/platform/View.h"

namespace shell {

InputMapper::InputMapper(eng::EventDispatcher& dispatcher, const eng::View& view)
    : _dispatcher(dispatcher), _view(view) {}

InputMapper::~InputMapper() = default;

namespace {

// SOURCE_SCRIPT is not in the list, so a scripted finger can get number 0 and press buttons as the
// mouse does.
bool standsForAFinger(int source) {
    return source == InputMapper::SOURCE_KEY_DIVE || source == InputMapper::SOURCE_KEY_TAP ||
           source == InputMapper::SOURCE_PAD_DIVE || source == InputMapper::SOURCE_PAD_TAP ||
           source == InputMapper::SOURCE_AUTOPLAY;
}

} // namespace

// With ids 0 and 2 held, a search from 0 gives 1. With nothing held, a search from 1 still gives
// 1, which leaves 0 for the mouse.
int InputMapper::_freeId(int first) const {
    std::set<int> used;
    for (const auto& [source, touch] : _fingers) used.insert(touch->getId());
    int id = first;
    while (used.count(id)) ++id;
    return id;
}

void InputMapper::_dispatch(eng::EventTouch::EventCode code, eng::Touch* touch) {
    eng::EventTouch event(code, {touch});
    _dispatcher.dispatchEvent(&event);
}

eng::Vec2 InputMapper::_designPoint(float frameX, float frameY) const { return _view.frameToDesign({frameX, frameY}); }

void InputMapper::fingerDown(int source, eng::Vec2 location) {
    // A second press from the same source first ends the old touch, so listeners get an ENDED for
    // its BEGAN. It also frees the old id before the new one is chosen.
    if (_fingers.count(source)) fingerUp(source);
    auto touch = std::make_unique<eng::Touch>(_freeId(standsForAFinger(source) ? 1 : 0), location);
    eng::Touch* raw = touch.get();
    _fingers[source] = std::move(touch);
    _dispatch(eng::EventTouch::EventCode::BEGAN, raw);
}

void InputMapper::fingerMove(int source, eng::Vec2 location) {
    auto it = _fingers.find(source);
    if (it == _fingers.end()) return;
    it->second->moveTo(location);
    _dispatch(eng::EventTouch::EventCode::MOVED, it->second.get());
}

void InputMapper::fingerUp(int source) {
    auto it = _fingers.find(source);
    if (it == _fingers.end()) return;
    // The touch leaves the map before the dispatch, so a listener already sees the finger as up
    // and may start another with the same source. The local pointer keeps the touch alive until
    // the dispatch returns.
    std::unique_ptr<eng::Touch> touch = std::move(it->second);
    _fingers.erase(it);
    _dispatch(eng::EventTouch::EventCode::ENDED, touch.get());
}

void InputMapper::cancelAll() {
    // With the set emptied, the later release of a key that was held finds no change and sends
    // nothing.
    _diveKeys.clear();
    // Takes the first entry anew each time, because a listener may change the map during the
    // dispatch and spoil a running iterator.
    while (!_fingers.empty()) {
        auto it = _fingers.begin();
        std::unique_ptr<eng::Touch> touch = std::move(it->second);
        _fingers.erase(it);
        _dispatch(eng::EventTouch::EventCode::CANCELLED, touch.get());
    }
}

void InputMapper::key(eng::KeyCode key, bool pressed) {
    eng::EventKeyboard event(key, pressed);
    _dispatcher.dispatchEvent(&event);
}

void InputMapper::diveFinger(int source, bool down) {
    const eng::Size design = _view.getDesignResolutionSize();
    if (down) fingerDown(source, {design.width * 0.25f, design.height * 0.5f});
    else fingerUp(source);
}

void InputMapper::switchTap(int source) {
    const eng::Size design = _view.getDesignResolutionSize();
    // The touch begins and ends within this call, so no finger stays held. On a design 1000 wide
    // and 600 high it lands at (750, 300), and the dive at (250, 300).
    fingerDown(source, {design.width * 0.75f, design.height * 0.5f});
    fingerUp(source);
}

bool InputMapper::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events under this id. They are skipped because the
        // finger events below already carry them.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
        fingerDown(SOURCE_MOUSE, _designPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        return true;
    case SDL_MOUSEMOTION:
        // Motion without the button held is no input here and is left to the caller.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !isFingerDown(SOURCE_MOUSE)) return false;
        fingerMove(SOURCE_MOUSE, _designPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
        fingerUp(SOURCE_MOUSE);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions are fractions of the window.
        const eng::Size frame = _view.getFrameSize();
        const eng::Vec2 p = _designPoint(event.tfinger.x * frame.width, event.tfinger.y * frame.height);
        // Keep SDL's finger ids apart from the synthetic sources (all negative).
        const int source = static_cast<int>(event.tfinger.fingerId & 0x3fffffff);
        // The mask leaves 30 bits, so the id fits an int and cannot turn negative.
        if (event.type == SDL_FINGERDOWN) fingerDown(source, p);
        else if (event.type == SDL_FINGERMOTION) fingerMove(source, p);
        else fingerUp(source);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        // The system's repeats of a held key are taken but not acted on, otherwise holding Up
        // would tap again and again.
        if (event.key.repeat) return true;
        switch (event.key.keysym.sym) {
        case SDLK_SPACE:
        case SDLK_DOWN: {
            // Both keys hold one dive finger: it lifts with the last of them.
            const bool wasHeld = !_diveKeys.empty();
            if (down) _diveKeys.insert(event.key.keysym.sym);
            else _diveKeys.erase(event.key.keysym.sym);
            // Space down puts the finger down; Down pressed as well changes nothing; Space
            // released leaves it held; Down released lifts it.
            if (wasHeld != !_diveKeys.empty()) diveFinger(SOURCE_KEY_DIVE, down);
            return true;
        }
        case SDLK_UP:
        case SDLK_RIGHT:
            if (down) switchTap(SOURCE_KEY_TAP);
            return true;
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK: key(eng::KeyCode::BACK, down); return true;
        default: return false;
        }
    }
    default: return false;
    }
}

} // namespace shell
