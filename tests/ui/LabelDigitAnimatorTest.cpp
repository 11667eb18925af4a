// The digit animator counting on a FastLabel and on an engine text label.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"
#include "ui/FastLabel.h"
#include "ui/LabelDigitAnimator.h"

using namespace ui_test;

namespace {

// Counts a number on a label frame by frame and compares the text shown with the expected one. The
// fixture puts a FastLabel and an animator bound to it into the scene; a test starts a count with
// the animator's run, lets frames pass through the fixture's own run, and reads the recorded
// texts. Frames must pass for the text to change, since the number reaches the label in the
// animator's frame update.
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LabelDigitAnimatorTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        label = FastLabel::create("", FONT, FastLabel::LOW, FastLabel::NONE);
        scene()->addChild(label);
        animator = LabelDigitAnimator::create(label, 4);
        scene()->addChild(animator);
    }

    // The texts shown after each of `frames` frames.
    std::vector<std::string> run(int frames) {
        // One entry per frame: front is the text after the first frame of this call, back the text
        // after the last.
        std::vector<std::string> shown;
        for (int i = 0; i < frames; ++i) {
            step(1);
            shown.push_back(label->getText());
        }
        return shown;
    }

    FastLabel* label = nullptr;
    LabelDigitAnimator* animator = nullptr;
};

} // namespace

TEST_F(LabelDigitAnimatorTest, CountsDownFastFirstAndEndsExactly) {
    EXPECT_EQ(animator->getTag(), 4);
    animator->run(120, 95, "", 0.4f);
    // At 60 frames a second 0.4 s takes 24 frames, so the 40 recorded also cover the time after
    // the end.
    const std::vector<std::string> shown = run(40);
    EXPECT_EQ(shown.front(), "120");
    EXPECT_EQ(shown.back(), "95");
    std::vector<int> values;
    for (const std::string& s : shown) values.push_back(std::stoi(s));
    // Equal neighbours are allowed: rounding can repeat a number, and 95 stays once it is reached.
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i], values[i - 1]) << "frame " << i;
    // Sine ease-out: halfway through the time (shown a frame later, as the
    // update runs before the actions), 70 % of the way.
    EXPECT_EQ(values[13], 102);
    EXPECT_FALSE(animator->isCounting());
}

TEST_F(LabelDigitAnimatorTest, SuffixFollowsTheNumber) {
    animator->run(0, 10, " m", 0.1f);
    const std::vector<std::string> shown = run(10);
    EXPECT_EQ(shown.front(), "0 m");
    EXPECT_EQ(shown.back(), "10 m");
}

TEST_F(LabelDigitAnimatorTest, EqualEndsShowTheValueThroughout) {
    animator->run(7, 7, "%", 0.2f);
    for (const std::string& s : run(15)) EXPECT_EQ(s, "7%");
}

TEST_F(LabelDigitAnimatorTest, StopKeepsTheIntermediateNumberRunStartsAnew) {
    animator->run(0, 1000, "", 1.0f);
    run(20);
    animator->stop();
    const std::string stopped = label->getText();
    const int value = std::stoi(stopped);
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 1000);
    // Long enough for the one-second count to have finished, had stop left it running.
    run(60);
    EXPECT_EQ(label->getText(), stopped);

    animator->run(500, 600, "", 0.2f);
    EXPECT_EQ(run(1).front(), "500") << "from the given start, not from what is shown";
    EXPECT_EQ(run(20).back(), "600");
}

TEST_F(LabelDigitAnimatorTest, RunDuringCountingRestartsFromItsStart) {
    animator->run(0, 100, "", 1.0f);
    // Half of the second has passed, so the first count is well beyond 10 and a 10 shown next
    // comes from the new start.
    run(30);
    animator->run(10, 20, "", 0.2f);
    EXPECT_EQ(run(1).front(), "10");
    EXPECT_EQ(run(20).back(), "20");
}

TEST_F(LabelDigitAnimatorTest, ShownValueIsRoundedHalvesAwayFromZero) {
    // The frame's update shows the custom value before the tween sets it anew.
    animator->run(0, 0, "", 10);
    const std::vector<std::pair<float, std::string>> cases = {{2.5f, "3"},  {-2.5f, "-3"}, {2.49f, "2"},
                                                              {-0.4f, "0"}, {-0.6f, "-1"}, {99.5f, "100"}};
    for (const auto& [value, text] : cases) {
        animator->setCustomValue(value);
        step(1);
        EXPECT_EQ(label->getText(), text) << value;
    }
}

TEST_F(LabelDigitAnimatorTest, IdleAnimatorLeavesTheLabelAlone) {
    label->setText("hello");
    run(5);
    EXPECT_EQ(label->getText(), "hello");
}

TEST_F(LabelDigitAnimatorTest, CountsOnAnEngineLabelToo) {
    eng::Label* ttf = eng::Label::createWithTTF("", FONT, 20);
    scene()->addChild(ttf);
    LabelDigitAnimator* counter = LabelDigitAnimator::create(ttf, 2);
    scene()->addChild(counter);
    counter->run(-5, 5, "", 0.2f);
    step(1);
    EXPECT_EQ(ttf->getString(), "-5");
    step(30);
    EXPECT_EQ(ttf->getString(), "5");
}
