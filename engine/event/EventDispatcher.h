#pragma once
// Delivers touches, keys and custom events to registered listeners.
//
// Order of delivery: fixed-priority listeners with a negative priority
// (ascending), then scene-graph listeners (the node drawn on top first), then
// fixed-priority listeners with a positive priority (ascending); equal
// priorities in order of registration. A scene-graph listener is active only
// while its node is in a running scene and not paused.
//
// Listeners may be added or removed while an event is being delivered: a
// removed listener gets nothing more, an added one takes part from the next
// event. The dispatcher retains its listeners. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/event/EventListener.h"

namespace eng {

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (0 means scene-graph priority).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    // A custom-event listener at fixed priority 1.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);

    void dispatchEvent(Event* event);

    // A dry run of a touch beginning now: the listener that would claim it
    // and keep it from every later listener (the first active swallowing
    // touch listener with a touch-began callback, in delivery order, whose
    // claimsTouch says yes or that has none), or null when it would pass
    // them all. Calls nothing but claimsTouch.
    EventListenerTouchOneByOne* findTouchClaimer(const Touch& touch) const;

    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Number of registered listeners (for tests and statistics).
    std::size_t getListenerCount() const;

private:
    void _add(EventListener* listener);
    void _purge();
    std::vector<EventListener*> _sortedListeners(EventListener::Type type) const;
    bool _isActive(const EventListener* listener) const;
    void _dispatchTouch(EventTouch* event);

    std::vector<EventListener*> _listeners;
    std::vector<EventListener*> _pending; // added during a dispatch
    int _dispatching = 0;
    bool _enabled = true;
    std::uint64_t _nextOrder = 1;
};

} // namespace eng
