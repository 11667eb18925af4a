// A desktop window's events as a phone's trips to the background and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/DesktopView.h"

using shell::WindowPresence;
using Change = WindowPresence::Change;

namespace {

// A list of events for one window. The two vectors must be equally long, since changes[i] is the
// answer to events[i].
struct Sequence {
    const char* what;
    std::vector<std::uint8_t> events;
    std::vector<Change> changes; // one per event
};

// Makes a failing case print its name instead of the struct's bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.what; }

class WindowPresenceTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(WindowPresenceTest, EachEventMakesItsChangeOnce) {
    // One object takes the whole sequence, since an answer depends on the events before it. It
    // starts in front.
    WindowPresence presence;
    std::vector<Change> changes;
    for (std::uint8_t event : GetParam().events) changes.push_back(presence.onWindowEvent(event));
    EXPECT_EQ(changes, GetParam().changes);
}

// Short names keep the expected lists readable beside the events.
constexpr Change NONE = Change::NONE, BACK = Change::ENTER_BACKGROUND, FRONT = Change::ENTER_FOREGROUND;

// The window counts as in front only while it has the focus and is neither minimised nor hidden,
// and just the crossing between the two states is reported. In MinimisedAndRestored the first
// event leaves the front, the lost focus adds nothing, restoring is not enough without the focus,
// and regaining it returns to the front.
INSTANTIATE_TEST_SUITE_P(
    Events, WindowPresenceTest,
    ::testing::Values(
        Sequence{"FocusLostAndRegained", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, {BACK, FRONT}},
        // Minimising also takes the focus; restoring gives both back.
        Sequence{"MinimisedAndRestored",
                 {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_RESTORED,
                  SDL_WINDOWEVENT_FOCUS_GAINED},
                 {BACK, NONE, NONE, FRONT}},
        Sequence{"FocusBackWhileStillMinimised",
                 {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED},
                 {BACK, NONE, FRONT}},
        Sequence{"HiddenAndShown", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, {BACK, FRONT}},
        Sequence{"RestoredWithoutFocusStaysBehind",
                 {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                 {BACK, NONE, NONE}},
        Sequence{"ANewWindowIsInFront",
                 {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MAXIMIZED},
                 {NONE, NONE, NONE}},
        Sequence{"OtherEventsChangeNothing",
                 {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE,
                  SDL_WINDOWEVENT_EXPOSED},
                 {NONE, NONE, NONE, NONE, NONE}},
        Sequence{"RepeatedLossesCountOnce",
                 {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_HIDDEN},
                 {BACK, NONE, NONE}}),
    [](const ::testing::TestParamInfo<Sequence>& param) { return std::string(param.param.what); });

} // namespace
