/*
 * Keeps the registered listeners and delivers touch, key and custom events to them in priority
 * order. Each dispatch works on a sorted snapshot: negative fixed priorities first, then listeners
 * tied to nodes from the topmost drawn node down, then positive priorities. Callbacks may add or
 * remove listeners, so while a dispatch runs, removal only clears a flag and additions wait in
 * _pending. _purge settles both once the outermost dispatch has ended. Touches also carry state
 * between events, since a listener gets the later phases of a touch only if it claimed the
 * beginning.
 */
#include "engine/event/EventDispatcher.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <unordered_map>

#include "engine/scene/Node.h"

namespace eng {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    // The result is autoreleased, so it must be registered or retained before the pool drains.
    return createAutoreleased<EventListenerTouchOneByOne>();
}

EventListenerKeyboard* EventListenerKeyboard::create() { return createAutoreleased<EventListenerKeyboard>(); }

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    return createAutoreleased<EventListenerCustom>(eventName, std::move(callback));
}

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::_add(EventListener* listener) {
    // The dispatcher's own reference, given back in _purge when the listener is dropped.
    listener->retain();
    listener->_registered = true;
    listener->_order = _nextOrder++;
    // _sortedListeners reads _listeners alone, so a listener added by a callback first takes part
    // after the outermost dispatch, not in a nested one.
    if (_dispatching > 0) _pending.push_back(listener);
    else _listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    assert(listener && node && "a scene-graph listener needs a listener and a node");
    assert(!listener->_registered && "a listener can be registered only once");
    // Repeats the assertions for builds with NDEBUG, where a bad call is ignored.
    if (!listener || !node || listener->_registered) return;
    listener->_node = node;
    // Zero marks a scene-graph listener; _sortedListeners tells the groups apart by this value
    // alone.
    listener->_fixedPriority = 0;
    _add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    assert(listener && priority != 0 && "fixed priority 0 is reserved for scene-graph listeners");
    assert(!listener->_registered && "a listener can be registered only once");
    if (!listener || priority == 0 || listener->_registered) return;
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    _add(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
    auto* listener = EventListenerCustom::create(eventName, std::move(callback));
    // Priority 1 runs after negative and scene-graph listeners. The caller gets a pointer without
    // a reference of its own; the dispatcher's reference keeps the listener alive.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    // The flag takes effect at once, even in the middle of a dispatch. Outside one, _purge
    // releases the listener here, so the caller's pointer may be dead afterwards unless it holds a
    // reference.
    listener->_registered = false;
    _purge();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    // Both lists are searched, so a listener added during the current dispatch can be removed
    // before it ever runs.
    for (auto* list : {&_listeners, &_pending}) {
        for (EventListener* listener : *list) {
            if (listener->_node == node) listener->_registered = false;
        }
    }
    if (recursive) {
        for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
    }
    _purge();
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    for (auto* list : {&_listeners, &_pending}) {
        for (EventListener* listener : *list) {
            if (listener->getType() == EventListener::Type::CUSTOM &&
                static_cast<EventListenerCustom*>(listener)->_eventName == eventName) {
                listener->_registered = false;
            }
        }
    }
    _purge();
}

void EventDispatcher::removeAllEventListeners() {
    for (auto* list : {&_listeners, &_pending}) {
        for (EventListener* listener : *list) listener->_registered = false;
    }
    _purge();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    for (auto* list : {&_listeners, &_pending}) {
        for (EventListener* listener : *list) {
            // The listener stays registered and keeps its _order, so resuming puts it back in its
            // old place among equals.
            if (listener->_node == node) listener->_paused = true;
        }
    }
    if (recursive) {
        for (Node* child : node->getChildren()) pauseEventListenersForTarget(child, true);
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    for (auto* list : {&_listeners, &_pending}) {
        for (EventListener* listener : *list) {
            if (listener->_node == node) listener->_paused = false;
        }
    }
    if (recursive) {
        for (Node* child : node->getChildren()) resumeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::_purge() {
    if (_dispatching > 0) return; // removed listeners are skipped until the dispatch ends
    auto drop = [](std::vector<EventListener*>& list) {
        std::erase_if(list, [](EventListener* listener) {
            if (listener->_registered) return false;
            listener->_node = nullptr;
            listener->release();
            return true;
        });
    };
    // Unregistered entries go first, so that a listener added and removed within one dispatch
    // never reaches _listeners. The survivors are appended in the order they were added.
    drop(_listeners);
    drop(_pending);
    for (EventListener* listener : _pending) _listeners.push_back(listener);
    _pending.clear();
}

bool EventDispatcher::_isActive(const EventListener* listener) const {
    if (!listener->_registered || !listener->_enabled || listener->_paused) return false;
    // Fixed-priority listeners have no node and pass; the others count only while their node is
    // running.
    return listener->_node == nullptr || listener->_node->isRunning();
}

std::size_t EventDispatcher::getListenerCount() const {
    std::size_t count = 0;
    for (auto* list : {&_listeners, &_pending}) {
        // Removed listeners can linger in the lists until the dispatch ends, so the flag is
        // counted and not the list size.
        count += static_cast<std::size_t>(
            std::count_if(list->begin(), list->end(), [](EventListener* l) { return l->_registered; }));
    }
    return count;
}

std::vector<EventListener*> EventDispatcher::_sortedListeners(EventListener::Type type) const {
    std::vector<EventListener*> negative, graph, positive;
    for (EventListener* listener : _listeners) {
        if (listener->getType() != type || !_isActive(listener)) continue;
        if (listener->_fixedPriority < 0) negative.push_back(listener);
        else if (listener->_fixedPriority > 0) positive.push_back(listener);
        else graph.push_back(listener);
    }
    auto byPriority = [](EventListener* a, EventListener* b) {
        // Lower numbers come first, so -5 runs before -1 and 1 before 3; equal priorities keep the
        // order of registration.
        if (a->_fixedPriority != b->_fixedPriority) return a->_fixedPriority < b->_fixedPriority;
        return a->_order < b->_order;
    };
    std::sort(negative.begin(), negative.end(), byPriority);
    std::sort(positive.begin(), positive.end(), byPriority);

    if (!graph.empty()) {
        // Number every node of the scenes involved in drawing order; the node
        // drawn last (on top) is asked first.
        std::unordered_map<const Node*, std::size_t> drawIndex;
        std::size_t next = 0;
        std::function<void(Node*)> number = [&](Node* node) {
            // The split below stops at the first child whose local z is not negative, so the
            // children must be in order before they are walked.
            node->sortAllChildren();
            const auto& children = node->getChildren();
            std::size_t i = 0;
            // Children with negative z are drawn behind their parent and get lower numbers. With
            // children A at z -1 and B at z 1, the numbers are A 0, parent 1, B 2, and the
            // listeners are asked in the order B, parent, A.
            for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) number(children[i]);
            drawIndex[node] = next++;
            for (; i < children.size(); ++i) number(children[i]);
        };
        std::vector<Node*> roots;
        for (EventListener* listener : graph) {
            Node* root = listener->_node;
            while (root->getParent()) root = root->getParent();
            // Listeners often share a scene, so each root is numbered once. The counter runs on
            // across roots, which puts a root found later above the earlier ones.
            if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
                roots.push_back(root);
                number(root);
            }
        }
        std::stable_sort(graph.begin(), graph.end(), [&](EventListener* a, EventListener* b) {
            const float za = a->_node->getGlobalZOrder(), zb = b->_node->getGlobalZOrder();
            // Global z outranks the drawing number; only listeners on the same node fall through
            // to registration order.
            if (za != zb) return za > zb;
            const std::size_t ia = drawIndex[a->_node], ib = drawIndex[b->_node];
            if (ia != ib) return ia > ib;
            return a->_order < b->_order;
        });
    }

    std::vector<EventListener*> result;
    result.reserve(negative.size() + graph.size() + positive.size());
    result.insert(result.end(), negative.begin(), negative.end());
    result.insert(result.end(), graph.begin(), graph.end());
    result.insert(result.end(), positive.begin(), positive.end());
    return result;
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName, userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_enabled || !event) return;
    // A depth counter, not a flag, because a callback may dispatch another event. The inner call
    // brings it from 2 to 1, and its _purge then does nothing.
    ++_dispatching;
    if (event->getType() == Event::Type::TOUCH) {
        _dispatchTouch(static_cast<EventTouch*>(event));
    } else {
        const EventListener::Type type =
            event->getType() == Event::Type::KEYBOARD ? EventListener::Type::KEYBOARD : EventListener::Type::CUSTOM;
        const auto listeners = _sortedListeners(type);
        // Holds the whole snapshot until the loop is over, whatever references the callbacks give
        // up.
        for (EventListener* listener : listeners) listener->retain();
        for (EventListener* listener : listeners) {
            if (event->isStopped()) break;
            // Checked again for each listener, since an earlier callback may have removed,
            // disabled or paused it, or stopped its node.
            if (!_isActive(listener)) continue;
            if (type == EventListener::Type::KEYBOARD) {
                auto* keyboard = static_cast<EventListenerKeyboard*>(listener);
                auto* keyEvent = static_cast<EventKeyboard*>(event);
                auto& callback = keyEvent->isPressed() ? keyboard->onKeyPressed : keyboard->onKeyReleased;
                if (callback) {
                    // Runs a copy, because assigning to the member from inside the callback would
                    // destroy the function being executed.
                    auto copy = callback;
                    copy(keyEvent->getKeyCode(), event);
                }
            } else {
                auto* custom = static_cast<EventListenerCustom*>(listener);
                auto* customEvent = static_cast<EventCustom*>(event);
                // The snapshot holds custom listeners of every name; the name is matched only
                // here.
                if (custom->_eventName == customEvent->getEventName() && custom->_callback) {
                    auto copy = custom->_callback;
                    copy(customEvent);
                }
            }
        }
        for (EventListener* listener : listeners) listener->release();
    }
    // Must come before _purge, which returns early while the count is above zero.
    --_dispatching;
    _purge();
}

EventListenerTouchOneByOne* EventDispatcher::findTouchClaimer(const Touch& touch) const {
    if (!_enabled) return nullptr;
    for (EventListener* base : _sortedListeners(EventListener::Type::TOUCH_ONE_BY_ONE)) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
        // A listener that does not swallow cannot keep a touch from those below it, so it is never
        // the answer.
        if (!listener->_swallow || !listener->onTouchBegan) continue;
        // Asks claimsTouch and does not call onTouchBegan, so no claim is recorded. A listener
        // without claimsTouch is taken to claim every touch.
        if (!listener->claimsTouch || listener->claimsTouch(&touch)) return listener;
    }
    return nullptr;
}

void EventDispatcher::_dispatchTouch(EventTouch* event) {
    // One snapshot serves all touches of the event, so a change of node order made by a callback
    // shows only in the next event.
    const auto listeners = _sortedListeners(EventListener::Type::TOUCH_ONE_BY_ONE);
    for (EventListener* listener : listeners) listener->retain();
    const auto code = event->getEventCode();
    for (Touch* touch : event->getTouches()) {
        for (EventListener* base : listeners) {
            if (event->isStopped()) break;
            if (!_isActive(base)) continue;
            auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
            // Callbacks are copied: a callback may replace or remove its listener.
            bool claimedHere = false;
            if (code == EventTouch::EventCode::BEGAN) {
                if (listener->onTouchBegan) {
                    auto began = listener->onTouchBegan;
                    if (began(touch, event)) {
                        claimedHere = true;
                        // A listener that removed itself in the callback gets no id, which would
                        // otherwise remain in its list with no further phases to clear it.
                        if (listener->_registered) listener->_claimed.push_back(touch->getId());
                    }
                }
            } else {
                auto& claimed = listener->_claimed;
                auto it = std::find(claimed.begin(), claimed.end(), touch->getId());
                // This listener did not claim the touch when it began, so the next one is tried.
                if (it == claimed.end()) continue;
                claimedHere = true;
                // Ending or cancelling gives up the claim before the callback runs, and also when
                // no callback is set.
                if (code != EventTouch::EventCode::MOVED) claimed.erase(it);
                std::function<void(Touch*, Event*)> callback =
                    code == EventTouch::EventCode::MOVED   ? listener->onTouchMoved
                    : code == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                           : listener->onTouchCancelled;
                if (callback) callback(touch, event);
            }
            // Only this touch stops here. If a swallowing listener claims touch 1 and declines
            // touch 2, the listeners below it still get touch 2.
            if (claimedHere && listener->_swallow) break;
        }
        // Stopping the event also drops the touches not yet handled, whereas swallowing leaves the
        // inner loop alone.
        if (event->isStopped()) break;
    }
    for (EventListener* listener : listeners) listener->release();
}

} // namespace eng
