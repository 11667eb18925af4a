#pragma once
// The touchable control of the game: a node that wraps any content node,
// reacts to one finger, shows press feedback and calls its callback when a
// press ends inside it.
//
// Geometry: the button's content size is its content node's (unscaled) size.
// Content is expected to be centred on its origin, so that the default touch
// zone (−0.5 … 0.5 of the content size around the button's origin) covers it
// and the press animation scales about its centre.
//
// Locks: any number of parties lock a button by their own id; a button holding
// any id ignores new touches, and locking releases a press in progress.
//
// Touch: while the button is in a running scene it has a one-by-one touch
// listener at its fixed priority that swallows the touches it claims. Only
// the touch with id 0 (the first finger) is served; touches on an invisible
// button (or one under an invisible ancestor) are refused.
//
// Automation name: a stable name of the form "<screen>.<element>" (e.g.
// "hud.pause") by which testers and tests find the button. The button's own
// logic and the game's never read it.
//
// Ownership: the button owns its callbacks and listener; the content and the
// pressed node are children of its inner container. Callbacks may lock,
// unlock, hide or remove buttons, this one included. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kel/TweenNode.h"

namespace eng {
class Event;
class EventListenerTouchOneByOne;
class Touch;
} // namespace eng

namespace kel {

class Button : public TweenNode {
public:
    // How the button shows that it is pressed. Filled by each caller and
    // copied into the button.
    struct PressBehaviour {
        enum Type : std::int32_t {
            SCALE = 0,        // the content scales to `scale` while pressed
            PRESSED_NODE = 1, // `pressedNode` shows over the content while pressed
            NONE = 2,         // no visual feedback
        };
        Type type = SCALE;
        float duration = 0.1f;            // seconds of the press and release animations
        float scale = 0.975f;             // SCALE only
        eng::Node* pressedNode = nullptr; // PRESSED_NODE only; may be null
    };

    using Callback = std::function<void()>;
    using ReleaseCallback = std::function<void(bool triggered)>;

    // A new autoreleased button around `content` (which becomes a child of the
    // container); never null for a non-null content.
    static Button* create(const Callback& callback, eng::Node* content, const PressBehaviour& behaviour,
                          std::int32_t touchPriority);
    bool init(const Callback& callback, eng::Node* content, const PressBehaviour& behaviour,
              std::int32_t touchPriority);

    // Fractions of the content size measured from the button's origin;
    // default −0.5, 0.5, −0.5, 0.5. May reach beyond the content.
    void setTouchZone(float left, float right, float bottom, float top);

    // Adds a lock id and releases a press in progress; an id already held
    // changes nothing.
    void lock(std::int32_t id);
    // Removes the id if held; a released press is not resumed.
    void unlock(std::int32_t id);
    void removeAllLocks();
    bool isLocked() const { return !_lockIds.empty(); }
    const std::vector<std::int32_t>& getLockIds() const { return _lockIds; }

    // Calls the callback, if any.
    void trigger();
    // Ends any press without triggering, then calls the on-release callback
    // with false (also when the button was not pressed).
    void forceRelease();

    // Optional callbacks, each replacing the previous one.
    void registerOnPress(const Callback& fn) { _onPress = fn; }
    void registerOnRelease(const ReleaseCallback& fn) { _onRelease = fn; }
    void registerOnHover(const Callback& fn) { _onHover = fn; }
    void registerOnUnhover(const Callback& fn) { _onUnhover = fn; }

    eng::Node* getContent() const { return _content; }
    eng::Node* getContainer() const { return _container; }
    const PressBehaviour& getPressBehaviour() const { return _pressBehaviour; }
    std::int32_t getTouchPriority() const { return _touchPriority; }
    bool isPressed() const { return _pressed; }
    bool isInside() const { return _inside; }
    // The touch listener while the button is in a running scene, else null.
    eng::EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

    void setAutomationName(const std::string& name) { _automationName = name; }
    const std::string& getAutomationName() const { return _automationName; }

    void onEnter() override;
    void onExit() override;

protected:
    ~Button() override;

    Callback _callback;
    eng::Node* _content = nullptr;
    PressBehaviour _pressBehaviour;
    std::int32_t _touchPriority = 1;
    bool _pressed = false;
    bool _inside = false;
    eng::Node* _container = nullptr;
    std::vector<std::int32_t> _lockIds;
    float _zoneLeft = -0.5f, _zoneRight = 0.5f, _zoneBottom = -0.5f, _zoneTop = 0.5f;
    eng::EventListenerTouchOneByOne* _touchListener = nullptr; // retained while in a running scene
    Callback _onPress;
    ReleaseCallback _onRelease;
    Callback _onHover;
    Callback _onUnhover;

private:
    // Whether a world-space point lies in the touch zone (bounds included);
    // the zone follows the button's full transform.
    bool _containsPoint(const eng::Vec2& worldPoint) const;
    // Stores the flags and plays the press or release feedback when the
    // button's "down" state (pressed and inside) changes.
    void _updatePressState(bool pressed, bool inside);
    // Whether a touch beginning now would be claimed; no effect.
    bool _acceptsTouch(const eng::Touch* touch) const;
    bool _onTouchBegan(eng::Touch* touch, eng::Event* event);
    void _onTouchMoved(eng::Touch* touch, eng::Event* event);
    void _onTouchEnded(eng::Touch* touch, eng::Event* event);

    std::string _automationName;
};

} // namespace kel
