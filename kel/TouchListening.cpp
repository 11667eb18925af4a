/*
 * Pairs the making of a one-by-one touch listener with its removal, both through the application's
 * event dispatcher.
 */
#include "kel/TouchListening.h"

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListener.h"

namespace kel {

eng::EventListenerTouchOneByOne* listenToTouches(int priority, bool swallow,
                                                 std::function<bool(eng::Touch*, eng::Event*)> began,
                                                 std::function<void(eng::Touch*, eng::Event*)> moved,
                                                 std::function<void(eng::Touch*, eng::Event*)> ended) {
    auto* listener = eng::EventListenerTouchOneByOne::create();
    // This reference belongs to the caller and keeps the pointer valid until
    // stopListeningToTouches releases it.
    listener->retain();
    listener->setSwallowTouches(swallow);
    listener->onTouchBegan = std::move(began);
    listener->onTouchMoved = std::move(moved);
    if (ended) {
        // Copied here and moved on the next line; the other order would leave this callback empty.
        listener->onTouchEnded = ended;
        listener->onTouchCancelled = std::move(ended);
    }
    eng::Application::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, priority);
    return listener;
}

// Taken by reference so the caller's pointer can be cleared; a second call then does nothing.
void stopListeningToTouches(eng::EventListenerTouchOneByOne*& listener) {
    if (!listener) return;
    if (eng::Application::hasInstance()) {
        eng::Application::getInstance().getEventDispatcher().removeEventListener(listener);
    }
    listener->release();
    listener = nullptr;
}

} // namespace kel
