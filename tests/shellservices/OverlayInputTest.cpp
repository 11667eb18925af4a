// The overlay's screens take the pointer and keys while they show, and close
// only from their close button or the back keys.

#include <gtest/gtest.h>

#include "shell/overlay/Overlay.h"
#include "shell/overlay/OverlayLayout.h"

namespace {

const eng::Size FRAME(1280, 720);

// SDL counts y down from the top and the overlay's layout counts up from the bottom, so y is
// flipped here: 10 from the bottom of a 720 high frame becomes 710.
SDL_Event mouse(Uint32 type, float x, float yFromBottom) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<Sint32>(x);
    event.button.y = static_cast<Sint32>(FRAME.height - yFromBottom);
    return event;
}

SDL_Event key(SDL_Keycode code, Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = code;
    return event;
}

class OverlayInput : public ::testing::Test {
protected:
    void showBoard(const std::string& title) {
        // The title is captured by value because the callback runs when the board closes, long
        // after the argument is gone. closed thus lists the boards in the order they were
        // answered.
        overlay.showBoard({title, {}}, [this, title] { closed.push_back(title); });
        overlay.update(0.1f);
    }
    shell::Overlay overlay{false}; // a window: nothing closes by itself
    std::vector<std::string> closed;
};

// A toast is no screen of its own, so events are handed back with false and stay with the game
// while it shows.
TEST_F(OverlayInput, WithoutAScreenNothingIsTaken) {
    overlay.showToast("hello");
    overlay.update(0.1f);
    EXPECT_FALSE(overlay.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 10, 10), FRAME));
    EXPECT_FALSE(overlay.handleEvent(key(SDLK_ESCAPE), FRAME));
}

TEST_F(OverlayInput, AClickOnTheCloseButtonClosesTheScreenAndOthersAreSwallowed) {
    showBoard("board");
    const eng::Rect button = shell::overlay_layout::closeButton(FRAME);
    EXPECT_TRUE(overlay.handleEvent(mouse(SDL_MOUSEBUTTONUP, 100, 100), FRAME));
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_SPACE), FRAME));
    // Ten seconds pass without a close because this overlay is not headless; the ad tests' overlay
    // closes its screens by itself.
    overlay.update(10.0f);
    EXPECT_TRUE(closed.empty()) << "a window's board waits for its button";

    EXPECT_TRUE(overlay.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, button.getMidX(), button.getMidY()), FRAME));
    EXPECT_TRUE(closed.empty()) << "closing is on release";
    EXPECT_TRUE(overlay.handleEvent(mouse(SDL_MOUSEBUTTONUP, button.getMidX(), button.getMidY()), FRAME));
    EXPECT_EQ(closed, (std::vector<std::string>{"board"}));
    EXPECT_FALSE(overlay.isModal());
}

TEST_F(OverlayInput, TheBackKeysCloseTheScreen) {
    // Each round shows a fresh board, so the two entries in closed stand for one close per key.
    for (SDL_Keycode code : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
        showBoard("board");
        EXPECT_TRUE(overlay.handleEvent(key(code), FRAME));
        EXPECT_FALSE(overlay.isModal());
    }
    EXPECT_EQ(closed.size(), 2u);
}

// Escape closes the screen as it goes down; as it comes up it must not reach
// the menu as its back key, which would end the game.
TEST_F(OverlayInput, TheReleaseOfTheKeyThatClosedTheScreenIsTakenToo) {
    showBoard("board");
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_ESCAPE), FRAME));
    EXPECT_FALSE(overlay.isModal());
    // The overlay has to remember which keys went down while a screen showed, since the screen is
    // already gone when the release comes. It takes that release once, and the next press and
    // release go to the game.
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_ESCAPE, SDL_KEYUP), FRAME));
    EXPECT_FALSE(overlay.handleEvent(key(SDLK_ESCAPE), FRAME)) << "the next press is the game's";
    EXPECT_FALSE(overlay.handleEvent(key(SDLK_ESCAPE, SDL_KEYUP), FRAME));
    // A game key pressed on the screen: its release goes nowhere either.
    showBoard("board");
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_SPACE), FRAME));
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_ESCAPE), FRAME));
    // Both keys are still held when the board closes, so each release has to be matched to its own
    // press, whatever the order.
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_SPACE, SDL_KEYUP), FRAME));
    EXPECT_TRUE(overlay.handleEvent(key(SDLK_ESCAPE, SDL_KEYUP), FRAME));
}

// The first board's callback runs although nobody closed it, so whoever asked for that board still
// gets an answer.
TEST_F(OverlayInput, ANewBoardReplacesTheOneOnScreenWhichIsAnsweredFirst) {
    showBoard("first");
    showBoard("second");
    EXPECT_EQ(closed, (std::vector<std::string>{"first"}));
    ASSERT_TRUE(overlay.getBoard());
    EXPECT_EQ(overlay.getBoard()->content.title, "second");
}

TEST_F(OverlayInput, TheAdScreenIsClosedBeforeTheBoardUnderIt) {
    std::vector<std::string> states;
    showBoard("board");
    overlay.playVideoAd(shell::VideoAdChoice::COMPLETE, true, [&states](const std::string& s) { states.push_back(s); });
    overlay.update(0.1f);
    // Only 0.1 seconds of the ad have run, so its states lack completed. The board below keeps
    // showing until the second press, and a third finds nothing left and returns false.
    EXPECT_TRUE(overlay.pressClose());
    EXPECT_EQ(states, (std::vector<std::string>{"started", "ended"}));
    EXPECT_TRUE(overlay.getBoard().has_value());
    EXPECT_TRUE(overlay.pressClose());
    EXPECT_FALSE(overlay.pressClose());
}

} // namespace
