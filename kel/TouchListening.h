#pragma once
// The touch listener of a toolkit node (button, slider, scroll layer): added
// when the node enters a running scene, taken out when it leaves or goes.

#include <functional>

namespace eng {
class Event;
class EventListenerTouchOneByOne;
class Touch;
} // namespace eng

namespace kel {

// A new one-by-one touch listener, retained for the caller, added to the
// application's dispatcher at a fixed priority. A cancelled touch ends as a
// lifted one; `ended` may be empty.
eng::EventListenerTouchOneByOne* listenToTouches(int priority, bool swallow,
                                                 std::function<bool(eng::Touch*, eng::Event*)> began,
                                                 std::function<void(eng::Touch*, eng::Event*)> moved,
                                                 std::function<void(eng::Touch*, eng::Event*)> ended = nullptr);

// Takes the listener out of the dispatcher (while the application exists)
// and releases it; the pointer becomes null. Nothing when it is null.
void stopListeningToTouches(eng::EventListenerTouchOneByOne*& listener);

} // namespace kel
