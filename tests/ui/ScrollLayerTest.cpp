// The scroll layer driven by touches: the drag threshold, buttons under it,
// limits, fling and reversal, resting before release, scrollTo, locks and the
// touch area.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/scene/Scene.h"
#include "kel/Button.h"
#include "ui/ScrollLayer.h"

using namespace ui_test;

namespace {

// Drives a scroll layer with simulated finger moves, one frame after each, and checks its y
// position. Moves add up until they reach the threshold of 12 units; then the start callback fires
// once and the layer follows the finger, held between its initial y and that plus the scrollable
// height. Lifting the finger turns the recent speed into a fling, which a new drag or a scrollTo
// ends. Tests that need room for a fling first jump to 500, away from both limits.
constexpr float HEIGHT = 1000;

class ScrollLayerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        layer = ScrollLayer::create(1);
        layer->setInitialPosition(0, 0);
        layer->setScrollableHeight(HEIGHT);
        layer->setOnStartScrollCallback([this] { ++starts; });
        scene()->addChild(layer);
    }

    // Moves the finger by dy and runs a frame, `times` times.
    void drag(Finger& finger, float dy, int times) {
        for (int i = 0; i < times; ++i) {
            finger.moveBy(0, dy);
            step(1);
        }
    }

    float y() const { return layer->getPositionY(); }

    ScrollLayer* layer = nullptr;
    int starts = 0;
};

} // namespace

TEST_F(ScrollLayerTest, ShortDragNeitherMovesNorStartsAndButtonsStillWork) {
    int taps = 0;
    kel::Button* button = kel::Button::create([&taps] { ++taps; }, box(40, 40), kel::Button::PressBehaviour{}, 2);
    button->setPosition(100, 100);
    layer->addChild(button);
    Finger finger(100, 100);
    finger.down();
    drag(finger, 5.5f, 2); // 11 < 1.2 U
    finger.up();
    // Enough frames for a wrongly started fling to show in the position.
    step(30);
    EXPECT_FLOAT_EQ(y(), 0);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(layer->isScrolling());
    EXPECT_EQ(taps, 1);
}

TEST_F(ScrollLayerTest, DragStartsAtTheThresholdAndFollowsTheFinger) {
    Finger finger(50, 50);
    finger.down();
    drag(finger, 6, 1);
    EXPECT_EQ(starts, 0);
    EXPECT_FLOAT_EQ(y(), 0);
    drag(finger, 6, 1); // 12 = 1.2 U: the drag starts with this move
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(layer->isScrolling());
    drag(finger, 10, 3);
    // 6 from the move that reached the threshold plus 3 × 10; the first 6 are lost.
    EXPECT_FLOAT_EQ(y(), 36) << "the moves before the threshold do not count";
    drag(finger, -20, 1);
    // 36 − 20: once dragging, a change of direction has no threshold of its own.
    EXPECT_FLOAT_EQ(y(), 16);
    EXPECT_EQ(starts, 1);
}

TEST_F(ScrollLayerTest, StartingADragLetsTheOwnerCancelPressedButtons) {
    int taps = 0;
    kel::Button* button = kel::Button::create([&taps] { ++taps; }, box(200, 200), kel::Button::PressBehaviour{}, 2);
    button->setPosition(100, 100);
    layer->addChild(button);
    // Replaces the fixture's callback, so starts no longer counts here.
    layer->setOnStartScrollCallback([button] { button->forceRelease(); });
    Finger finger(100, 100);
    finger.down();
    // The third move reaches 12, so the callback releases the button while the finger is still
    // down.
    drag(finger, 4, 5);
    finger.up();
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ScrollLayerTest, HardLimitsAtBothEndsEvenDuringAFling) {
    Finger finger(50, 50);
    finger.down();
    // 1600 units of movement, far more than the 1000 there are to scroll.
    drag(finger, 40, 40);
    EXPECT_FLOAT_EQ(y(), HEIGHT);
    finger.up();
    ASSERT_TRUE(layer->isScrolling()) << "a fast release flings";
    for (int i = 0; i < 40; ++i) {
        step(1);
        // Checked in every frame, because an overshoot that springs back would not show at the
        // end.
        ASSERT_LE(y(), HEIGHT) << "frame " << i << " of the fling";
    }
    EXPECT_FLOAT_EQ(y(), HEIGHT);

    Finger back(50, 50);
    back.down();
    drag(back, -40, 40);
    back.up();
    for (int i = 0; i < 40; ++i) {
        step(1);
        ASSERT_GE(y(), 0) << "frame " << i << " of the fling";
    }
    EXPECT_FLOAT_EQ(y(), 0);
}

TEST_F(ScrollLayerTest, FlingCarriesTheSpeedOfTheRelease) {
    layer->scrollTo(0, 500);
    Finger finger(50, 50);
    finger.down();
    drag(finger, 10, 2); // the second move starts the drag
    drag(finger, 10, 3);
    const float released = y();
    // 500 + 10 from the starting move + 3 × 10.
    EXPECT_FLOAT_EQ(released, 540);
    finger.up();
    step(40);
    // 40 units over 4 frames: 600 units a second, flung 0.15 × 600.
    EXPECT_NEAR(y(), released + 90, 0.5f);
    EXPECT_FALSE(layer->isScrolling());
}

TEST_F(ScrollLayerTest, ReversalFlingsOnlyWithTheMoveAfterIt) {
    layer->scrollTo(0, 500);
    Finger finger(50, 50);
    finger.down();
    drag(finger, 10, 10); // up by 90 once dragging
    drag(finger, -10, 3); // then down by 30 in three frames
    // The first of the ten moves stays below the threshold, so 500 + 9 × 10 − 3 × 10.
    EXPECT_FLOAT_EQ(y(), 560);
    finger.up();
    step(40);
    // Only the 30 units after the reversal count: −600 a second, −90.
    EXPECT_NEAR(y(), 470, 0.5f);
}

TEST_F(ScrollLayerTest, RestingBeforeLiftingGivesNoFling) {
    layer->scrollTo(0, 500);
    Finger finger(50, 50);
    finger.down();
    drag(finger, 10, 10);
    const float held = y();
    step(8); // 0.13 s without moving
    finger.up();
    // Checked before any frame: the release itself must not start a fling.
    EXPECT_FALSE(layer->isScrolling());
    step(40);
    EXPECT_FLOAT_EQ(y(), held);
}

TEST_F(ScrollLayerTest, ScrollToAtOnceStopsAFling) {
    layer->scrollTo(0, 500);
    Finger finger(50, 50);
    finger.down();
    drag(finger, 20, 6);
    finger.up();
    step(2);
    ASSERT_TRUE(layer->isScrolling());
    layer->scrollTo(0, 300);
    EXPECT_FALSE(layer->isScrolling());
    // A fling still running would carry the layer away from 300 in these frames.
    step(40);
    EXPECT_FLOAT_EQ(y(), 300);
}

TEST_F(ScrollLayerTest, NewDragTakesOverFromAFling) {
    layer->scrollTo(0, 500);
    Finger finger(50, 50);
    finger.down();
    drag(finger, 20, 6);
    finger.up();
    step(2);
    Finger again(50, 50);
    again.down();
    drag(again, -6, 2);
    // Read only once the new drag has begun, so the distance the fling covered until then does not
    // count.
    const float caught = y();
    drag(again, -10, 5);
    EXPECT_FLOAT_EQ(y(), caught - 50) << "the layer follows the finger only";
}

TEST_F(ScrollLayerTest, AnimatedScrollToEasesThere) {
    layer->scrollTo(0.3f, 200);
    EXPECT_TRUE(layer->isScrolling());
    step(5);
    // 0.3 s are 18 frames. Even with only four of them elapsed, 1 − (1 − 4/18)³ = 0.53, which is
    // 106 of 200.
    EXPECT_GT(y(), 100) << "cubic ease-out: most of the way early";
    EXPECT_LT(y(), 200);
    step(30);
    EXPECT_FLOAT_EQ(y(), 200);
    EXPECT_FALSE(layer->isScrolling());
}

TEST_F(ScrollLayerTest, LockedOrWithNothingToScrollIgnoresTouches) {
    // The height is still 1000 here, so only the lock can hold the layer; below, the lock is gone
    // and only the height of 0 can.
    layer->lock();
    Finger finger(50, 50);
    finger.down();
    drag(finger, 10, 10);
    finger.up();
    EXPECT_FLOAT_EQ(y(), 0);
    layer->unlock();
    layer->setScrollableHeight(0);
    Finger second(50, 50);
    second.down();
    drag(second, 10, 10);
    EXPECT_FLOAT_EQ(y(), 0);
    EXPECT_EQ(starts, 0);
}

TEST_F(ScrollLayerTest, WithAContentSizeOnlyTouchesInItsAreaCount) {
    // 100 × 200 hanging down from (128, 228): x 78 … 178, y 28 … 228.
    layer->setContentSize(eng::Size(100, 200));
    layer->setInitialPosition(128, 228);
    // Left of the area but within its height. The 50 units of drag are far beyond the threshold,
    // so only the place of the touch decides.
    Finger outside(60, 100);
    outside.down();
    drag(outside, 10, 5);
    outside.up();
    EXPECT_EQ(starts, 0);
    Finger inside(128, 100);
    inside.down();
    drag(inside, 10, 5);
    inside.up();
    EXPECT_EQ(starts, 1);
    EXPECT_GT(y(), 228);
}
