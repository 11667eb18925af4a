// The tween node's keys and the wobble animation built on them.

#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "core/Util.h"
#include "engine/action/ActionInterval.h"
#include "engine/scene/Scene.h"
#include "kel/TweenNode.h"

using namespace ui_test;

namespace {

// One key and the five values expected after it. A key that is not recognised expects the starting
// values 5, 1, 2, 3, 4.
struct KeyCase {
    const char* key;
    float custom, x, y, scaleX, scaleY; // the node after updateTweenAction(7, key)
};

class TweenKeyTest : public ::testing::TestWithParam<KeyCase> {};

} // namespace

// The starting values differ from each other and from 7, so a write to the wrong property, or to a
// second one, shows up in one of the five checks.
TEST_P(TweenKeyTest, KeySetsItsPropertyOnly) {
    kel::TweenNode* node = kel::TweenNode::create();
    node->setPosition(1, 2);
    node->setScale(3, 4);
    node->setCustomValue(5);
    node->updateTweenAction(7, GetParam().key);
    EXPECT_FLOAT_EQ(node->getCustomValue(), GetParam().custom);
    EXPECT_FLOAT_EQ(node->getPositionX(), GetParam().x);
    EXPECT_FLOAT_EQ(node->getPositionY(), GetParam().y);
    EXPECT_FLOAT_EQ(node->getScaleX(), GetParam().scaleX);
    EXPECT_FLOAT_EQ(node->getScaleY(), GetParam().scaleY);
}

// The last three cases must change nothing: keys match exactly and by case, and there is no
// "scale" key that sets both axes.
INSTANTIATE_TEST_SUITE_P(Keys, TweenKeyTest,
                         ::testing::Values(KeyCase{"custom", 7, 1, 2, 3, 4}, KeyCase{"x", 5, 7, 2, 3, 4},
                                           KeyCase{"y", 5, 1, 7, 3, 4}, KeyCase{"scaleX", 5, 1, 2, 7, 4},
                                           KeyCase{"scaleY", 5, 1, 2, 3, 7}, KeyCase{"scale", 5, 1, 2, 3, 4},
                                           KeyCase{"", 5, 1, 2, 3, 4}, KeyCase{"Custom", 5, 1, 2, 3, 4}),
                         [](const auto& c) {
                             // The test framework does not accept an empty name for a case, so the
                             // empty key gets a word of its own.
                             const std::string key = c.param.key;
                             return key.empty() ? std::string("Empty") : key;
                         });

TEST(TweenNodeTest, StartsWithCustomValueZero) {
    kel::TweenNode* node = kel::TweenNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getCustomValue(), 0.0f);
}

class WobbleTest : public UiTest {};

TEST_F(WobbleTest, AxesBreatheInOppositePhase) {
    kel::TweenNode* node = kel::TweenNode::create();
    scene()->addChild(node);
    // A period of 2 s, with each scale moving between 1 and 0.9.
    Util::bindWobbleAnimation(node, 2, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.9f) << "the vertical scale starts squeezed at once";
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.0f);
    // Fixed steps of 0.05 s: after 1 s (half the period) the axes have swapped.
    const float dt = 0.05f;
    step(1, dt); // the first step shows the start
    // 20 × 0.05 s = 1 s of animation; the step before it does not count, as it shows time zero.
    step(20, dt);
    EXPECT_NEAR(node->getScaleX(), 0.9f, 1e-4);
    EXPECT_NEAR(node->getScaleY(), 1.0f, 1e-4);
    step(10, dt); // a quarter period later both are halfway
    EXPECT_NEAR(node->getScaleX(), 0.95f, 1e-3);
    EXPECT_NEAR(node->getScaleY(), 0.95f, 1e-3);
    // 2 s in all, one full period, so both scales are back at their starting values.
    step(10, dt);
    EXPECT_NEAR(node->getScaleX(), 1.0f, 1e-4);
    EXPECT_NEAR(node->getScaleY(), 0.9f, 1e-4);
    // Forever, and untagged so tag-0 replacements leave it alone.
    step(40, dt);
    // Another 40 × 0.05 s = 2 s is a second whole period; a wobble that ran once would have ended
    // before it.
    EXPECT_NEAR(node->getScaleX(), 1.0f, 1e-3);
    // Must find nothing to stop. The count of one also shows that both axes are driven by a single
    // action.
    node->stopActionByTag(0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}
