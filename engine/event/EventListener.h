#pragma once
// Listeners receive events from the dispatcher. A listener is registered either
// with a fixed priority (lower first) or with the scene-graph priority of a
// node (nodes drawn on top first); see EventDispatcher.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/event/Event.h"

namespace eng {

class Node;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD, CUSTOM };

    Type getType() const { return _type; }
    // A disabled listener receives nothing but stays registered.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    int getFixedPriority() const { return _fixedPriority; }
    Node* getSceneGraphNode() const { return _node; }

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;

    Type _type;
    bool _enabled = true;
    bool _registered = false;
    bool _paused = false;
    int _fixedPriority = 0; // 0: scene-graph priority
    Node* _node = nullptr;
    std::uint64_t _order = 0; // order of registration
};

// Receives each touch separately. A listener claims a touch by returning true
// from `onTouchBegan` and then gets its moves and its end; with swallowing on,
// a claimed touch goes to no other listener.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }

    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // Optional: whether onTouchBegan would claim this touch now, answered
    // without any effect. Dry runs ask it (EventDispatcher::findTouchClaimer);
    // a swallowing listener without it counts as claiming every touch.
    std::function<bool(const Touch*)> claimsTouch;

    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}

private:
    friend class EventDispatcher;
    bool _swallow = false;
    std::vector<int> _claimed; // ids of the touches this listener claimed
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    bool init() { return true; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> callback);
    bool init(const std::string& eventName, std::function<void(EventCustom*)> callback) {
        _eventName = eventName;
        _callback = std::move(callback);
        return true;
    }

    const std::string& getEventName() const { return _eventName; }

    EventListenerCustom() : EventListener(Type::CUSTOM) {}

private:
    friend class EventDispatcher;
    std::string _eventName;
    std::function<void(EventCustom*)> _callback;
};

} // namespace eng
