// Playing skeletons on the tiny fixture: the pose at a time interpolates the
// keys, loops wrap, mixes blend over their time, completion fires once per
// non-looping play and at the end of each round of a loop, unknown names change nothing, tracks layer, and updates
// run on the node's own scheduler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TinySkeleton.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/time/Scheduler.h"
#include "support/TestEnv.h"

using namespace eng;

namespace {

SkeletonAnimation* makeNode() { return SkeletonAnimation::createWithData(tiny_skeleton::parse()); }

// Gives a default BoneState for a name the skeleton lacks. The failed EXPECT does not stop the
// test, so an empty optional must not be dereferenced here.
SkeletonAnimation::BoneState bone(SkeletonAnimation* node, const std::string& name) {
    auto state = node->getBoneState(name);
    EXPECT_TRUE(state.has_value()) << name;
    return state.value_or(SkeletonAnimation::BoneState{});
}

// Advances in steps of at most 0.1 s, as frames would.
void play(SkeletonAnimation* node, float seconds) {
    // Repeated subtraction of 0.1f leaves a rounding remainder, and the threshold keeps that from
    // becoming one more tiny update. play(node, 0.25f) makes updates of 0.1, 0.1 and 0.05;
    // play(node, 0) makes none.
    while (seconds > 1e-6f) {
        const float dt = std::min(seconds, 0.1f);
        node->update(dt);
        seconds -= dt;
    }
}

} // namespace

// --- The pose at a time ------------------------------------------------------------------------

struct PoseCase {
    const char* animation;
    float time;
    const char* bone;
    // Values relative to the parent bone: the arm stays at (20, 0) while lift moves the root under
    // it.
    float x, y, rotation, scaleX, scaleY;
};

class SkeletonPoseAt : public ::testing::TestWithParam<PoseCase> {};

TEST_P(SkeletonPoseAt, InterpolatesTheKeysOverTheSetupPose) {
    const PoseCase& c = GetParam();
    SkeletonAnimation* node = makeNode();
    ASSERT_TRUE(node->setAnimation(0, c.animation, false));
    // A time of 0 runs no update, so those cases check the pose that setAnimation itself leaves
    // behind.
    play(node, c.time);
    const SkeletonAnimation::BoneState b = bone(node, c.bone);
    EXPECT_NEAR(b.x, c.x, 1e-3f);
    EXPECT_NEAR(b.y, c.y, 1e-3f);
    EXPECT_NEAR(b.rotation, c.rotation, 1e-3f);
    EXPECT_NEAR(b.scaleX, c.scaleX, 1e-3f);
    EXPECT_NEAR(b.scaleY, c.scaleY, 1e-3f);
}

// Swing's offset climbs to 90 at 1 s and falls back to 0 at 2 s, so 0.5 s gives 10 + 45 = 55. The
// easing is 3f² - 2f³: at f = 0.25 that is 0.1875 - 0.03125 = 0.15625, which on lift's (10, 20)
// gives (1.5625, 3.125).
INSTANTIATE_TEST_SUITE_P(
    Keys, SkeletonPoseAt,
    ::testing::Values(
        // Linear rotation, added to the arm's setup 10°; held after the end.
        PoseCase{"swing", 0.0f, "arm", 20, 0, 10, 1, 1}, PoseCase{"swing", 0.5f, "arm", 20, 0, 55, 1, 1},
        PoseCase{"swing", 1.0f, "arm", 20, 0, 100, 1, 1}, PoseCase{"swing", 1.5f, "arm", 20, 0, 55, 1, 1},
        PoseCase{"swing", 3.0f, "arm", 20, 0, 10, 1, 1},
        // Smoothstep translation: f = 0.25 eases to 0.15625, f = 0.5 stays.
        PoseCase{"lift", 0.25f, "root", 1.5625f, 3.125f, 0, 1, 1}, PoseCase{"lift", 0.5f, "root", 5, 10, 0, 1, 1},
        // Stepped scale holds the first key until the second, then multiplies.
        PoseCase{"lift", 0.9f, "arm", 20, 0, 10, 1, 1}, PoseCase{"lift", 1.05f, "arm", 20, 0, 10, 2, 3},
        // Bones the animation does not key keep their setup pose.
        PoseCase{"swing", 0.5f, "root", 0, 0, 0, 1, 1}));

// Checks origin, which includes the parent's transform, where the x and y of the pose cases do
// not.
TEST(SkeletonPose, ChildBonesFollowTheirParent) {
    SkeletonAnimation* node = makeNode();
    EXPECT_EQ(bone(node, "arm").origin, Vec2(20, 0)) << "setup pose";
    node->setAnimation(0, "lift", false);
    play(node, 1);
    // Lift ends with the root at (10, 20), and the arm's own (20, 0) on top of it gives (30, 20).
    EXPECT_NEAR(bone(node, "arm").origin.x, 30, 1e-3f);
    EXPECT_NEAR(bone(node, "arm").origin.y, 20, 1e-3f);
    // No mix time is set from lift to bow, so lift's translation is gone at once. Were it kept,
    // the arm would end at (10, 40).
    node->setAnimation(0, "bow", false);
    play(node, 1);
    // Root turned 90° counter-clockwise: the arm's (20, 0) lands at (0, 20).
    EXPECT_NEAR(bone(node, "arm").origin.x, 0, 1e-3f);
    EXPECT_NEAR(bone(node, "arm").origin.y, 20, 1e-3f);
}

TEST(SkeletonPose, SlotTimelinesSwitchAttachmentsAndBlendColours) {
    SkeletonAnimation* node = makeNode();
    EXPECT_EQ(node->getSlotAttachment("hand"), "hand");
    node->setAnimation(0, "wave", false);
    play(node, 0.4f);
    EXPECT_EQ(node->getSlotAttachment("hand"), "hand");
    // Now at 0.6 s. The attachment switches whole at its key, while the colour blends: body fades
    // from opaque white to 0 over one second, leaving 1 - 0.6 = 0.4 in each channel.
    play(node, 0.2f);
    EXPECT_EQ(node->getSlotAttachment("hand"), "hand_open");
    const Color4F half = node->getSlotColor("body");
    EXPECT_NEAR(half.r, 0.4f, 1e-3f);
    EXPECT_NEAR(half.a, 0.4f, 1e-3f);
    // Reaches 1.1 s, past the animation's end at 1 s, so the last keys are the ones held.
    play(node, 0.5f);
    EXPECT_EQ(node->getSlotAttachment("hand"), "") << "a null key hides the slot";
    // The setup pose is back without an update in between.
    node->clearTracks();
    EXPECT_EQ(node->getSlotAttachment("hand"), "hand") << "clearing returns to the setup pose";
    EXPECT_FLOAT_EQ(node->getSlotColor("body").a, 1);
}

// --- Loops ---------------------------------------------------------------------------------------

TEST(SkeletonLoop, ALoopWrapsAndAPlayOnceHoldsItsLastPose) {
    // Two nodes get the same steps, so the loop flag alone accounts for the difference in their
    // poses.
    SkeletonAnimation* looping = makeNode();
    SkeletonAnimation* once = makeNode();
    looping->setAnimation(0, "swing", true);
    once->setAnimation(0, "swing", false);
    play(looping, 2.5f);
    play(once, 2.5f);
    EXPECT_NEAR(bone(looping, "arm").rotation, 55, 1e-3f) << "2.5 s into a 2 s loop is 0.5 s";
    EXPECT_NEAR(bone(once, "arm").rotation, 10, 1e-3f);
    play(looping, 2.5f);
    EXPECT_NEAR(bone(looping, "arm").rotation, 100, 1e-3f) << "5 s is 1 s into the third round";
    // The track time counts on over the rounds and is not wrapped. The place within the round is
    // its remainder: 5 s in a 2 s loop is 1 s.
    EXPECT_NEAR(looping->getTrackTime(0), 5, 1e-3f);
}

// --- Mixing ----------------------------------------------------------------------------------------

TEST(SkeletonMix, BlendsFromTheOldPoseToTheNewOverTheMixTime) {
    // turn_a and turn_b hold the arm at offsets of 170 and -170 from its setup 10°, which makes
    // 180 and -160. Blending the plain numbers would swing the arm through offset 0, the long way
    // round.
    SkeletonAnimation* node = makeNode();
    node->setMix("turn_a", "turn_b", 0.4f);
    node->setAnimation(0, "turn_a", true);
    play(node, 0.1f);
    EXPECT_NEAR(bone(node, "arm").rotation, 180, 1e-3f);
    node->setAnimation(0, "turn_b", true);
    EXPECT_NEAR(bone(node, "arm").rotation, 180, 1e-3f) << "a mix starts at the old pose";
    play(node, 0.2f);
    // Offsets 170 and -170 are 20° apart the short way: halfway is 180.
    EXPECT_NEAR(bone(node, "arm").rotation, 190, 1e-3f);
    play(node, 0.2f);
    // Angles are compared as plain numbers, so -160 here means the new animation's own value is
    // shown, not the equal angle 200 that the blend was heading for.
    EXPECT_NEAR(bone(node, "arm").rotation, -160, 1e-3f) << "the mix is over after its time";
}

// The mix is set from turn_a to turn_b, while the test plays them the other way round. No update
// runs in between, so the poses read here come straight from setAnimation.
TEST(SkeletonMix, MixTimesBelongToOrderedPairsAndDefaultToZero) {
    SkeletonAnimation* node = makeNode();
    node->setMix("turn_a", "turn_b", 0.4f);
    node->setAnimation(0, "turn_b", true);
    node->setAnimation(0, "turn_a", true);
    EXPECT_NEAR(bone(node, "arm").rotation, 180, 1e-3f) << "turn_b to turn_a has no mix time: a cut";
    node->setAnimation(0, "swing", true);
    EXPECT_NEAR(bone(node, "arm").rotation, 10, 1e-3f);
}

// Tells a running old animation from a frozen one: swing stopped at 0.5 s would still have offset
// 45, and half of that over the setup would give 32.5 rather than 55.
TEST(SkeletonMix, TheOldAnimationKeepsPlayingWhileItFadesOut) {
    SkeletonAnimation* node = makeNode();
    node->setMix("swing", "lift", 1.0f);
    node->setAnimation(0, "swing", false);
    play(node, 0.5f);
    node->setAnimation(0, "lift", false);
    play(node, 0.5f);
    // From: swing at 1 s (offset 90); to: lift, which leaves the arm's
    // rotation at its setup (offset 0); halfway: 45 over the setup 10.
    EXPECT_NEAR(bone(node, "arm").rotation, 55, 1e-3f);
    // Two factors meet here: lift at 0.5 s is eased to half its 20 units, which is 10, and the mix
    // is halfway too, which leaves 5.
    EXPECT_NEAR(bone(node, "root").y, 0.5f * 10, 1e-3f) << "lift's own keys are blended in too";
}

// The second change comes at 0.2 s of a 0.4 s mix. The blended offset of 180 is then held as the
// start of the new mix, and the interrupted one does not run on beneath it.
TEST(SkeletonMix, ANewMixDuringAMixStartsFromThePoseShownWithoutAJump) {
    SkeletonAnimation* node = makeNode();
    node->setMix("turn_a", "turn_b", 0.4f);
    node->setMix("turn_b", "swing", 1.0f);
    node->setAnimation(0, "turn_a", true);
    node->setAnimation(0, "turn_b", true);
    play(node, 0.2f);
    ASSERT_NEAR(bone(node, "arm").rotation, 190, 1e-3f);
    node->setAnimation(0, "swing", true);
    EXPECT_NEAR(bone(node, "arm").rotation, 190, 1e-3f);
    play(node, 0.5f);
    // Held offset 180 to swing's 45 at 0.5 s, halfway: 180 - 135 / 2.
    EXPECT_NEAR(bone(node, "arm").rotation, 10 + 112.5f, 1e-3f);
    // The one-second mix is now over, and swing has itself played for 1 s: offset 90 over the
    // setup 10.
    play(node, 0.5f);
    EXPECT_NEAR(bone(node, "arm").rotation, 100, 1e-2f);
}

// --- Completion ----------------------------------------------------------------------------------

class SkeletonCompletion : public ::testing::Test {
protected:
    // Notes each completion as track and name, such as "0:swing". GoogleTest builds a new fixture
    // per test, so calls starts out empty.
    void SetUp() override {
        node = makeNode();
        node->setCompleteListener([this](int track, const std::string& animation) {
            calls.push_back(std::to_string(track) + ":" + animation);
        });
    }
    SkeletonAnimation* node = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SkeletonCompletion, FiresOnceWhenAPlayReachesItsEnd) {
    node->setAnimation(0, "swing", false);
    // Stops short of the 2 s end and then steps over it to 2.05 s. Aiming at exactly 2 s would
    // leave the outcome to the rounding of the summed steps.
    play(node, 1.95f);
    EXPECT_TRUE(calls.empty());
    play(node, 0.1f);
    EXPECT_EQ(calls, std::vector<std::string>{"0:swing"});
    play(node, 5);
    EXPECT_EQ(calls.size(), 1u) << "a finished play holds without firing again";
    // Setting the same animation again starts a new play with its own completion. The single 10 s
    // step goes far past its end and must still report it.
    node->setAnimation(0, "swing", false);
    node->update(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"0:swing", "0:swing"}))
        << "each play completes once, even in one big step";
}

TEST_F(SkeletonCompletion, ALoopCompletesAtTheEndOfEachRoundAndPlaysOn) {
    node->setAnimation(0, "swing", true);
    play(node, 1.95f);
    EXPECT_TRUE(calls.empty());
    play(node, 0.1f);
    EXPECT_EQ(calls, std::vector<std::string>{"0:swing"});
    // Running total: 2.05 + 1.8 = 3.85 s, short of the second end at 4 s, which the next 0.2 s
    // crosses.
    play(node, 1.8f);
    EXPECT_EQ(calls.size(), 1u) << "not again within the second round";
    play(node, 0.2f);
    EXPECT_EQ(calls.size(), 2u) << "the second round's end";
    EXPECT_EQ(node->getCurrentAnimation(0), "swing") << "still playing";
    // From 4.05 to 14.05 s the step passes the ends at 6, 8, 10, 12 and 14 s. Completions are
    // counted per update, not per round, so these five give one call.
    node->update(10);
    EXPECT_EQ(calls.size(), 3u) << "once for a step over several rounds";
}

// The two swings last 1.5 s each, less than the 2 s round. Time carried over from the first into
// the second would pass the end and fire.
TEST_F(SkeletonCompletion, APlayReplacedBeforeItsEndNeverCompletes) {
    node->setAnimation(0, "swing", true);
    play(node, 1.5f);
    node->setAnimation(0, "lift", false);
    play(node, 0.5f);
    node->setAnimation(0, "swing", true);
    play(node, 1.5f);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SkeletonCompletion, AZeroLengthPlayCompletesOnItsFirstUpdate) {
    node->setAnimation(0, "turn_a", false);
    EXPECT_TRUE(calls.empty()) << "not before any time passed";
    // Even for an animation without length, completion comes from update and not from
    // setAnimation, so a caller is not called back while still starting the play.
    node->update(1.0f / 60);
    EXPECT_EQ(calls, std::vector<std::string>{"0:turn_a"});
}

TEST_F(SkeletonCompletion, TheListenerMaySetTheNextAnimation) {
    // The crash pattern: play once, then go back to a loop.
    node->setCompleteListener([this](int track, const std::string& animation) {
        // This listener takes the place of the one from SetUp, so names are noted without a track
        // number. It changes the very track whose completion is being reported, in the middle of
        // the node's update.
        calls.push_back(animation);
        if (animation == "lift") node->setAnimation(track, "swing", true);
    });
    node->setAnimation(0, "lift", false);
    play(node, 1.05f);
    EXPECT_EQ(calls, std::vector<std::string>{"lift"});
    EXPECT_EQ(node->getCurrentAnimation(0), "swing");
    // Swing has now run for 3 s and at most the 0.05 s by which lift was overrun. That passes its
    // first end at 2 s but not the second at 4 s.
    play(node, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"lift", "swing"})) << "the loop's first round, from its start";
}

// --- Names, time scale, tracks -------------------------------------------------------------------

TEST(SkeletonNames, AnUnknownAnimationIsReportedOnceAndChangesNothing) {
    SkeletonAnimation* node = makeNode();
    node->setAnimation(0, "swing", true);
    play(node, 0.5f);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(node->setAnimation(0, "fly_unknown_xyz", false));
    // The other loop flag makes no second message: the name decides whether it was reported.
    EXPECT_FALSE(node->setAnimation(0, "fly_unknown_xyz", true));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // First and last occurrence coincide when the name appears once, but also when it is absent,
    // as both are then npos. The next check rules that out.
    EXPECT_EQ(err.find("fly_unknown_xyz"), err.rfind("fly_unknown_xyz")) << err;
    EXPECT_NE(err.find("fly_unknown_xyz (tiny.json)"), std::string::npos) << err;
    EXPECT_EQ(node->getCurrentAnimation(0), "swing");
    // The refused calls neither restart nor replace the running track, so its time stands as well.
    EXPECT_NEAR(node->getTrackTime(0), 0.5f, 1e-4f);
    EXPECT_NEAR(bone(node, "arm").rotation, 55, 1e-3f);
}

TEST(SkeletonTimeScale, ScalesThePassingTimeAndZeroHolds) {
    SkeletonAnimation* node = makeNode();
    node->setAnimation(0, "swing", true);
    node->setTimeScale(0.5f);
    // One second at half speed is 0.5 s of swing: 10 + 45.
    play(node, 1);
    EXPECT_NEAR(bone(node, "arm").rotation, 55, 1e-3f);
    node->setTimeScale(0);
    play(node, 1);
    EXPECT_NEAR(node->getTrackTime(0), 0.5f, 1e-4f);
}

// After 1 s lift on track 0 has set the root's place and the arm's scale, and swing on track 1
// adds the arm's rotation.
TEST(SkeletonTracks, AHigherTrackOverridesOnlyWhatItKeys) {
    SkeletonAnimation* node = makeNode();
    node->setAnimation(0, "lift", false);
    node->setAnimation(1, "swing", false);
    play(node, 1);
    SkeletonAnimation::BoneState arm = bone(node, "arm");
    EXPECT_NEAR(arm.rotation, 100, 1e-3f) << "track 1's rotation";
    EXPECT_NEAR(arm.scaleY, 3, 1e-3f) << "track 0's scale, which track 1 does not key";
    EXPECT_NEAR(bone(node, "root").y, 20, 1e-3f);
    // Takes effect without an update. Lift has no rotation keys for the arm, which therefore falls
    // back to its setup 10°, while track 0 stays where it was.
    node->clearTrack(1);
    EXPECT_NEAR(bone(node, "arm").rotation, 10, 1e-3f);
    EXPECT_NEAR(bone(node, "root").y, 20, 1e-3f);
    EXPECT_EQ(node->getCurrentAnimation(1), "");
}

// --- Scheduling --------------------------------------------------------------------------------------

class SkeletonScheduling : public ::testing::Test {
protected:
    // Holds a reference of its own, so the scene lives through the stepped frames until TearDown.
    // It is entered by hand because no director shows it here.
    void SetUp() override {
        scene = Scene::create();
        scene->retain();
        scene->onEnter();
    }
    // The release comes last, since it may destroy the scene that the two calls before it still
    // use.
    void TearDown() override {
        scene->onExit();
        scene->cleanup();
        scene->release();
    }
    Scene* scene = nullptr;
};

TEST_F(SkeletonScheduling, RunsOnTheSchedulerItWasGivenAndStopsWithIt) {
    // Nothing in this test drives this scheduler but the explicit update further down, so a frame
    // of the application must leave its node at 0.
    Scheduler* own = Scheduler::create();
    SkeletonAnimation* onOwn = makeNode();
    onOwn->setScheduler(own);
    SkeletonAnimation* onMain = makeNode();
    scene->addChild(onOwn);
    scene->addChild(onMain);
    onOwn->setAnimation(0, "swing", true);
    onMain->setAnimation(0, "swing", true);

    testing_support::stepFrame(0.5f);
    EXPECT_NEAR(onMain->getTrackTime(0), 0.5f, 1e-4f) << "the application's scheduler drives a node by default";
    EXPECT_FLOAT_EQ(onOwn->getTrackTime(0), 0) << "a stopped own scheduler holds its nodes";
    // Advances the one node by 0.25 s and leaves the other at its 0.5 s: neither scheduler reaches
    // the other's node.
    own->update(0.25f);
    EXPECT_NEAR(onOwn->getTrackTime(0), 0.25f, 1e-4f);
    EXPECT_NEAR(onMain->getTrackTime(0), 0.5f, 1e-4f);
}

TEST_F(SkeletonScheduling, ACompletionListenerMayRemoveTheNode) {
    SkeletonAnimation* node = makeNode();
    scene->addChild(node);
    int completions = 0;
    // The node takes itself out of the scene from inside its own update. That may drop the last
    // reference to it, so the test does not touch node once frames are stepped.
    node->setCompleteListener([node, &completions](int, const std::string&) {
        ++completions;
        node->removeFromParent();
    });
    node->setAnimation(0, "turn_a", false);
    testing_support::stepFrame(0.1f);
    // A further frame after the removal, which must not call into the removed node.
    testing_support::stepFrame(0.1f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(scene->getChildren().empty());
}
