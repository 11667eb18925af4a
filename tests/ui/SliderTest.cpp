// The slider driven by touches: snapping to steps, its ends, one change per
// step, dragging beyond the handle, and values between steps.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/scene/Scene.h"
#include "kel/Button.h"
#include "ui/Slider.h"

using namespace ui_test;

namespace {

// 30 … 90 in steps of 20 on a 200-wide track: the handle travels from −90 to
// +90 around the slider at (128, 100).
constexpr float SX = 128, SY = 100;

// Each test gets a slider at 30 with steps at 30, 50, 70 and 90, so the four handle positions are
// 60 apart: −90, −30, +30 and +90 from SX.
class SliderTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        slider = Slider::create(30, 90, 20);
        slider->setPosition(SX, SY);
        // Set after create(), so `changes` holds nothing from building the slider. It records
        // setValue() as well as drags.
        slider->setOnChangeValueCallback([this](int v) { changes.push_back(v); });
        scene()->addChild(slider);
    }

    // World position of the handle's own origin. A finger put down here is on the handle, which a
    // drag needs to begin.
    eng::Vec2 handleAt() const { return slider->getHandle()->convertToWorldSpace({0, 0}); }

    Slider* slider = nullptr;
    std::vector<int> changes;
};

} // namespace

TEST_F(SliderTest, BuiltFromTrackAndHandle) {
    EXPECT_EQ(slider->getValue(), 30);
    EXPECT_EQ(slider->getContentSize(), eng::Size(TRACK_W, HANDLE_SIZE));
    EXPECT_EQ(handleAt(), eng::Vec2(SX - 90, SY));
    EXPECT_EQ(slider->getHandle()->getTouchPriority(), 2);
    EXPECT_TRUE(slider->isCascadeOpacityEnabled());
}

struct SnapCase {
    const char* name;
    float x; // node space
    int value;
};

// The x values sit on, just before and just after the midpoints between steps. The midpoint −60,
// between −90 and −30, goes to the higher step, and so does 0, which gives 70.
class SliderSnapTest : public SliderTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SliderSnapTest, DraggingSnapsToTheNearestStep) {
    Finger finger(handleAt());
    finger.down();
    finger.moveTo(SX + GetParam().x, SY);
    EXPECT_EQ(slider->getValue(), GetParam().value);
    finger.up();
    // Index of the expected step: 70 gives k = 2, so the handle belongs at SX − 90 + 120 = SX +
    // 30.
    const float k = static_cast<float>((GetParam().value - 30) / 20);
    EXPECT_FLOAT_EQ(handleAt().x, SX - 90 + k * 60) << "the handle sits on the step";
}

INSTANTIATE_TEST_SUITE_P(Steps, SliderSnapTest,
                         ::testing::Values(SnapCase{"FarLeft", -300, 30}, SnapCase{"LeftEnd", -90, 30},
                                           SnapCase{"BelowFirstHalf", -61, 30}, SnapCase{"FirstHalfRoundsUp", -60, 50},
                                           SnapCase{"AboveFirstHalf", -59, 50}, SnapCase{"Middle", 0, 70},
                                           SnapCase{"BelowLastHalf", 59, 70}, SnapCase{"AboveLastHalf", 61, 90},
                                           SnapCase{"RightEnd", 90, 90}, SnapCase{"FarRight", 400, 90}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(SliderTest, OneChangeAndOneSoundPerStepNoneWithinAStep) {
    // Needed before the drag, because plays() answers 0 while no fake back-end is installed.
    startSounds();
    Finger finger(handleAt());
    finger.down();
    // The first three positions still round to 30; −50 reaches 50, 0 reaches 70 and 90 reaches 90.
    // The others stay within the step just reached, 80 included.
    for (float x : {-85.0f, -75.0f, -65.0f, -50.0f, -45.0f, -35.0f, 0.0f, 10.0f, 90.0f, 80.0f}) {
        finger.moveTo(SX + x, SY);
    }
    finger.up();
    EXPECT_EQ(changes, (std::vector<int>{50, 70, 90}));
    EXPECT_EQ(plays("button_alt"), 3);
    slider->setValue(30);
    EXPECT_EQ(plays("button_alt"), 3) << "setting the value is silent";
}

TEST_F(SliderTest, DraggingOffTheHandleKeepsItMovingUntilTheFingerLifts) {
    Finger finger(handleAt());
    finger.down();
    finger.moveTo(SX, SY + 80); // far above the handle
    EXPECT_EQ(slider->getValue(), 70);
    finger.moveTo(SX + 90, SY - 60);
    EXPECT_EQ(slider->getValue(), 90);
    finger.up();
    EXPECT_FALSE(slider->isDragging());
    // The handle is now at SX + 90, so x matches and the touch misses by height alone: 60 above
    // the centre of a handle 30 high.
    Finger later(SX + 90, SY + 60);
    later.down();
    later.moveTo(SX - 90, SY + 60);
    later.up();
    EXPECT_EQ(slider->getValue(), 90) << "a touch that did not start on the handle moves nothing";
}

TEST_F(SliderTest, ValueBetweenStepsIsKeptAndShownAtTheLowerStep) {
    // (60 − 30) / 20 = 1.5 steps, which is shown at step 1, SX − 30. A drag to the same midpoint
    // would have rounded up instead.
    slider->setValue(60);
    EXPECT_EQ(changes, (std::vector<int>{60}));
    EXPECT_EQ(slider->getValue(), 60);
    EXPECT_FLOAT_EQ(handleAt().x, SX - 30);
    slider->setValue(90);
    EXPECT_FLOAT_EQ(handleAt().x, SX + 90);
}

TEST_F(SliderTest, LockedHandleDoesNotDrag) {
    // The lock is on the handle, not on the slider. The same drag on an unlocked handle ends at
    // 90.
    slider->getHandle()->lock(1);
    Finger finger(handleAt());
    finger.down();
    finger.moveTo(SX + 90, SY);
    finger.up();
    EXPECT_EQ(slider->getValue(), 30);
    EXPECT_TRUE(changes.empty());
}
