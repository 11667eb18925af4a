// Action timing and end states, easing curves and composition.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "kel/SceneGraph.h"

using namespace eng;

namespace {

// Steps a private action manager; the first step starts the actions (time 0).
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = ActionManager::create();
        node = Node::create();
        node->setActionManager(manager);
        node->onEnter(); // actions of nodes outside a running scene wait
        // Drops the references that creation left in the pool, so from here the two RefPtr members
        // own the manager and the node.
        AutoreleasePool::getInstance().drain();
    }
    void TearDown() override {
        node->cleanup(); // unfinished actions keep their target alive
        AutoreleasePool::getInstance().drain();
    }

    void run(Action* action) { node->runAction(action); }
    // Steps `n` frames of dt each.
    void step(int n, float dt) {
        // A fresh action spends its first update on starting, whatever dt is, so n steps advance
        // it by (n - 1) * dt: step(1, 0.25f) and then step(3, 0.25f) bring it to 0.75 s.
        for (int i = 0; i < n; ++i) manager->update(dt);
    }

    RefPtr<ActionManager> manager;
    RefPtr<Node> node;
};

// Keeps each key and value the tween delivers, in order, so a test can check the first value, the
// latest one and how many came. As an ActionTweenDelegate it can receive values, which a plain
// Node cannot.
struct TweenRecorder : Node, ActionTweenDelegate {
    static TweenRecorder* create() { return createAutoreleased<TweenRecorder>(); }
    void updateTweenAction(float value, const std::string& key) override { values.emplace_back(key, value); }
    std::vector<std::pair<std::string, float>> values;
};

} // namespace

TEST_F(ActionTest, FirstStepShowsStartStateAndLastStepExactEnd) {
    node->setPosition(10, 20);
    run(MoveTo::create(1.0f, {110, 220}));
    step(1, 0.25f); // starts: time 0
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    step(1, 0.25f);
    // A quarter of the way: 10 + (110 - 10) * 0.25 = 35.
    EXPECT_NEAR(node->getPositionX(), 35, 1e-4);
    step(3, 0.25f); // elapsed reaches exactly 1
    EXPECT_EQ(node->getPosition(), Vec2(110, 220));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, EveryIntervalActionReachesItsExactEnd) {
    struct Case {
        const char* name;
        std::function<Action*()> make;
        std::function<void(Node*)> check;
    };
    // The expected ends follow from the start state set in the loop below. The "By" actions build
    // on it: MoveBy gives (1 + 7, 2 - 3) = (8, -1), ScaleBy 2 * 3 = 6, RotateBy 10 + 400 = 410
    // without wrapping at 360, and BezierBy (1 + 30, 2 + 5) = (31, 7). The "To" actions ignore it,
    // and for the curves the third point is the end.
    const std::vector<Case> cases = {
        {"MoveBy",
         [] {
             return MoveBy::create(0.3f, {7, -3});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(8, -1)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.3f, 2.5f, 0.5f); },
         [](Node* n) {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.5f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 0.5f);
         }},
        {"ScaleBy", [] { return ScaleBy::create(0.3f, 3); }, [](Node* n) { EXPECT_FLOAT_EQ(n->getScaleX(), 6); }},
        {"RotateTo", [] { return RotateTo::create(0.3f, -10); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), -10); }},
        {"RotateBy", [] { return RotateBy::create(0.3f, 400); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 410); }},
        {"RotateTo3D", [] { return RotateTo::create(0.3f, Vec3(0, -3, 0)); },
         [](Node* n) { EXPECT_EQ(n->getRotation3D(), Vec3(0, -3, 0)); }},
        {"FadeTo", [] { return FadeTo::create(0.3f, 77); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 77); }},
        {"FadeOut", [] { return FadeOut::create(0.3f); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"TintTo",
         [] {
             return TintTo::create(0.3f, Color3B{1, 2, 3});
         },
         [](Node* n) {
             EXPECT_EQ(n->getColor(), (Color3B{1, 2, 3}));
         }},
        {"BezierTo",
         [] {
             return BezierTo::create(0.3f, {{50, 50}, {-20, 40}, {30, 5}});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(30, 5)); }},
        {"BezierBy",
         [] {
             return BezierBy::create(0.3f, {{50, 50}, {-20, 40}, {30, 5}});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(31, 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one node, so an action left unfinished by a failed case must not move it
        // during the next.
        node->stopAllActions();
        node->setPosition(1, 2);
        node->setScale(2);
        node->setRotation(10);
        // Clears the y rotation of -3 that the RotateTo3D case leaves behind; z repeats the 10 set
        // above.
        node->setRotation3D({0, 0, 10});
        node->setOpacity(255);
        node->setColor(Color3B::WHITE);
        run(c.make());
        step(1, 0.1f);
        // The step before only started the action; these three of 0.1 s fill its 0.3 s.
        step(3, 0.1f);
        c.check(node);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionTest, RotateToTakesTheShortWay) {
    node->setRotation(350);
    // From 350 to 10 is 340 degrees backwards but only 20 forwards, so the action should turn by
    // +20.
    run(RotateTo::create(1, 10));
    step(1, 0.5f);
    step(1, 0.5f); // halfway: 360, not 180
    EXPECT_NEAR(std::fmod(node->getRotation(), 360.0f), 0, 1e-3);
    step(1, 0.5f);
    // The short way arrives at 370, yet the node must finish on the 10 that was asked for, not on
    // an equal angle.
    EXPECT_FLOAT_EQ(node->getRotation(), 10);
}

TEST(EasingTest, CurvesMapEndsExactlyAndKnownMidpoints) {
    struct Case {
        const char* name;
        float (*curve)(float);
        float at05;
    };
    // Midpoints worked out by hand: cubicOut is 1 - 0.5^3 = 0.875 and quinticIn is 0.5^5 =
    // 0.03125. The back curves come to about -0.088 and 1.088. An "in" and its "out" mirror each
    // other, so bounceIn is 1 - 0.765625 = 0.234375, and each "in-out" passes through 0.5.
    const Case cases[] = {
        {"sineIn", easing::sineIn, 1 - std::cos(0.25f * 3.14159265f)},
        {"sineOut", easing::sineOut, std::sin(0.25f * 3.14159265f)},
        {"sineInOut", easing::sineInOut, 0.5f},
        {"cubicIn", easing::cubicIn, 0.125f},
        {"cubicOut", easing::cubicOut, 0.875f},
        {"cubicInOut", easing::cubicInOut, 0.5f},
        {"quinticIn", easing::quinticIn, 0.03125f},
        {"quinticOut", easing::quinticOut, 0.96875f},
        {"quinticInOut", easing::quinticInOut, 0.5f},
        {"backIn", easing::backIn, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        {"backOut", easing::backOut, 1 + 0.25f * (-2.70158f * 0.5f + 1.70158f)},
        {"backInOut", easing::backInOut, 0.5f},
        {"bounceOut", easing::bounceOut, 0.765625f},
        {"bounceIn", easing::bounceIn, 0.234375f},
        {"bounceInOut", easing::bounceInOut, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ends are compared without tolerance, because an eased action has to land on its
        // target and not merely near it; only the midpoint allows for rounding.
        EXPECT_EQ(c.curve(0), 0.0f);
        EXPECT_EQ(c.curve(1), 1.0f);
        EXPECT_NEAR(c.curve(0.5f), c.at05, 1e-4);
    }
    EXPECT_EQ(easing::rateInOut(1, 0.5f), 1.0f);
    // The second argument is an exponent. Rate-in-out eases each half separately: 0.5 * (2 *
    // 0.25)^2 = 0.125. Rate-in is 0.5^2 = 0.25, and rate-out uses the inverse power, 0.25^(1/2) =
    // 0.5.
    EXPECT_NEAR(easing::rateInOut(0.25f, 2), 0.125f, 1e-6);
    EXPECT_NEAR(easing::rateIn(0.5f, 2), 0.25f, 1e-6);
    EXPECT_NEAR(easing::rateOut(0.25f, 2), 0.5f, 1e-6);
    // Back overshoots below 0 at the start of "in" and above 1 near the end of "out".
    EXPECT_LT(easing::backIn(0.2f), 0);
    EXPECT_GT(easing::backOut(0.8f), 1);
}

TEST_F(ActionTest, EaseWrapsItsActionAndEndsExactly) {
    node->setPosition(0, 0);
    run(EaseSineOut::create(MoveTo::create(1, {100, 0})));
    step(1, 0.5f);
    step(1, 0.5f);
    // Half the time gives sin(45 degrees), about 0.707, so the node is already near 70.7 where a
    // plain move would be at 50.
    EXPECT_NEAR(node->getPositionX(), 100 * std::sin(0.25f * 3.14159265f), 1e-3);
    step(1, 0.5f);
    EXPECT_EQ(node->getPositionX(), 100);
}

TEST_F(ActionTest, OvershootingEasesPassTheEndAndLandOnIt) {
    node->setPosition(0, 0);
    node->setOpacity(0);
    node->setRotation(0);
    // The three actions change different properties, so they can run side by side and be sampled
    // in one loop.
    run(EaseBackOut::create(MoveTo::create(1, {100, 0})));
    run(EaseBackOut::create(FadeTo::create(1, 250)));
    run(EaseBackOut::create(RotateTo::create(1, 90)));
    step(1, 0.1f);
    float farthest = 0, turned = 0;
    int highestOpacity = 0;
    // Samples each step, since the overshoot lies between start and end and the final state alone
    // would not show it.
    for (int i = 0; i < 10; ++i) {
        step(1, 0.1f);
        farthest = std::max(farthest, node->getPositionX());
        turned = std::max(turned, node->getRotation());
        highestOpacity = std::max(highestOpacity, static_cast<int>(node->getOpacity()));
    }
    EXPECT_GT(farthest, 105); // back-out overshoots by about a tenth
    EXPECT_GT(turned, 95);
    // The fade peaks near 250 * 1.1 = 275, beyond what a byte holds; wrapping would turn that into
    // 19.
    EXPECT_EQ(highestOpacity, 255); // clamped, not wrapped round to a small value
    EXPECT_EQ(node->getPositionX(), 100);
    EXPECT_EQ(node->getOpacity(), 250);
    EXPECT_FLOAT_EQ(node->getRotation(), 90);
}

TEST_F(ActionTest, SequenceRunsInOrderWithoutExtraFrames) {
    std::vector<std::string> log;
    node->setPosition(0, 0);
    // The calls take no time, so the whole sequence lasts one second and the second move begins
    // where the first one ended.
    run(Sequence::create(MoveTo::create(0.5f, {10, 0}), CallFunc::create([&] { log.push_back("a"); }),
                         MoveTo::create(0.5f, {10, 10}), CallFunc::create([&] { log.push_back("b"); })));
    step(1, 0.25f); // start
    EXPECT_TRUE(log.empty());
    step(2, 0.25f); // t = 0.5: first move ends and the call runs in the same step
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    // At t = 0.75 the second move is half done: y is 5 of 10.
    step(1, 0.25f);
    EXPECT_NEAR(node->getPositionY(), 5, 1e-4);
    step(1, 0.25f);
    EXPECT_EQ(node->getPosition(), Vec2(10, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, LongStepCompletesEverySequenceMemberOnce) {
    int calls = 0;
    run(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++calls; }), DelayTime::create(0.1f),
                         CallFunc::create([&] { ++calls; })));
    step(1, 0);
    // One step jumps far past the whole 0.2 s, so the sequence has to run both calls on the way,
    // neither skipping one nor repeating it.
    step(1, 5.0f);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, InstantOnlySequenceRunsOnItsFirstStep) {
    node->setVisible(true);
    int calls = 0;
    run(Sequence::create(Hide::create(), CallFunc::create([&] { ++calls; })));
    // A sequence without duration is over at time 0, so the step that starts it also runs all of
    // it.
    step(1, 0.016f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
    node->setPosition(0, 0);
    node->setOpacity(0);
    run(Spawn::create(MoveTo::create(1, {100, 0}), FadeTo::create(0.5f, 200)));
    step(1, 0.25f);
    // At t = 0.5 the fade is complete while the move is only half way; the spawn goes on until the
    // move ends at t = 1.
    step(2, 0.25f);
    EXPECT_EQ(node->getOpacity(), 200);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-4);
    step(2, 0.25f);
    EXPECT_EQ(node->getPositionX(), 100);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatCountsRoundsAndEndsAtTheEndState) {
    int calls = 0;
    node->setPosition(0, 0);
    run(Repeat::create(Sequence::create(MoveBy::create(0.5f, {10, 0}), CallFunc::create([&] { ++calls; })), 3));
    step(1, 0.25f);
    // t = 1.0 is exactly two rounds of 0.5 s. Each MoveBy starts from where the round before
    // ended, so x is 2 * 10 = 20.
    step(4, 0.25f);
    EXPECT_EQ(calls, 2);
    EXPECT_NEAR(node->getPositionX(), 20, 1e-4);
    step(2, 0.25f);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverCarriesLeftOverTime) {
    auto* recorder = TweenRecorder::create();
    // The recorder needs the same preparation as the fixture's node: the manager first, then
    // onEnter, or its actions would wait.
    recorder->setActionManager(manager);
    recorder->onEnter();
    recorder->runAction(RepeatForever::create(ActionTween::create(1, "custom", 0, 1)));
    manager->update(0);
    manager->update(0.75f);
    manager->update(0.5f); // 1.25 s: a quarter into the second round
    ASSERT_FALSE(recorder->values.empty());
    EXPECT_NEAR(recorder->values.back().second, 0.25f, 1e-4);
    manager->update(3.0f); // several rounds in one step: still running
    // 1.25 + 3 = 4.25 s in total, again a quarter into a round. The tolerance is wider here
    // because several rounds of time are subtracted.
    EXPECT_NEAR(recorder->values.back().second, 0.25f, 1e-3);
    EXPECT_EQ(recorder->getNumberOfRunningActions(), 1u);
    recorder->cleanup(); // a running action keeps its target alive until stopped
}

TEST_F(ActionTest, TweenCallsItsTargetWithKeyAndValue) {
    auto* recorder = TweenRecorder::create();
    recorder->setActionManager(manager);
    recorder->onEnter();
    recorder->runAction(ActionTween::create(1, "scaleX", 2, 4));
    // The first update delivers the start value 2 although 0.1 s is passed; the next two bring 2 +
    // (4 - 2) * 0.5 = 3 and then exactly 4. One value per update makes three.
    manager->update(0.1f);
    manager->update(0.5f);
    manager->update(0.5f);
    ASSERT_EQ(recorder->values.size(), 3u);
    EXPECT_EQ(recorder->values[0], (std::pair<std::string, float>{"scaleX", 2}));
    EXPECT_NEAR(recorder->values[1].second, 3, 1e-5);
    EXPECT_EQ(recorder->values[2].second, 4);
}

TEST_F(ActionTest, TweenOnAPlainNodeDoesNothing) {
    // The key only means something to a delegate: "x" must not be taken for the node's position.
    run(ActionTween::create(0.2f, "x", 0, 100));
    step(3, 0.1f);
    EXPECT_EQ(node->getPositionX(), 0);
}

TEST_F(ActionTest, ReplacingATaggedActionStopsTheOldOne) {
    node->setPosition(0, 0);
    kel::replaceAction(node, 0, MoveTo::create(1, {100, 0}));
    step(1, 0.5f);
    step(1, 0.5f);
    // The first move is at x = 50 by now. If it kept running it would pull x towards 100 while the
    // new one leads back to 0.
    Action* second = kel::replaceAction(node, 0, MoveTo::create(1, {0, 100}));
    EXPECT_EQ(second->getTag(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(node->getActionByTag(0), second);
    step(1, 0.5f);
    step(2, 0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(0, 100));
}

TEST_F(ActionTest, CallbackMayStopOrReplaceItsOwnAction) {
    int later = 0;
    // The callback runs inside the manager's update and removes the very sequence that is calling
    // it, so the manager must cope with its list changing in mid-step and must not carry on with
    // the removed action.
    run(Sequence::create(CallFunc::create([&] { kel::replaceAction(node, 3, DelayTime::create(1)); }),
                         CallFunc::create([&] { ++later; })));
    // The sequence still has the default tag -1. It gets tag 3 before its first step, so that
    // replaceAction in the callback finds this very sequence.
    node->getActionByTag(-1)->setTag(3);
    step(1, 0.1f);
    step(1, 0.1f);
    EXPECT_EQ(later, 0); // the replaced sequence never reached its second call
    // The one action left is the one-second delay that the callback put in place.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // Stopping everything from within a callback also ends that delay, which has most of its
    // second left, hence a count of 0 below.
    node->runAction(
        Sequence::create(CallFunc::create([&] { node->stopAllActions(); }), CallFunc::create([&] { ++later; })));
    step(2, 0.1f);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RemoveSelfDetachesTheTarget) {
    RefPtr<Node> parent = Node::create();
    parent->addChild(node);
    node->runAction(Sequence::create(DelayTime::create(0.2f), RemoveSelf::create()));
    step(1, 0.1f);
    step(1, 0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // Elapsed time reaches 0.2 s: the delay ends and the removal follows in the same step. The
    // fixture's own reference keeps the node alive after its parent lets go, so it can still be
    // asked for its parent.
    step(1, 0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(node->getParent(), nullptr);
}

TEST_F(ActionTest, PausedTargetDoesNotAdvance) {
    node->setPosition(0, 0);
    run(MoveTo::create(1, {100, 0}));
    step(1, 0.5f);
    manager->pauseTarget(node);
    // Two seconds pass while paused, enough to finish the move twice over, yet the node must stay
    // at its start.
    step(4, 0.5f);
    EXPECT_EQ(node->getPositionX(), 0);
    manager->resumeTarget(node);
    // The move resumes from time 0 and gets only this half second, with no catching up on the
    // paused time: 100 * 0.5 = 50.
    step(1, 0.5f);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-4);
}

TEST_F(ActionTest, HandingANodeToAnotherManagerStopsItsActionsThere) {
    RefPtr<ActionManager> other = ActionManager::create();
    node->setPosition(0, 0);
    run(MoveTo::create(1, {100, 0}));
    step(1, 0.5f);
    // The change of manager itself must drop the move that the old manager holds; otherwise two
    // managers would drive one node.
    node->setActionManager(other);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    node->runAction(MoveTo::create(1, {0, 50}));
    // The new manager follows the same rule: one update to start the action, then a full second to
    // finish it.
    other->update(0);
    other->update(1);
    EXPECT_EQ(node->getPosition(), Vec2(0, 50));
}
