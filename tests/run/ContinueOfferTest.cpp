// The continue offer after a death: paying with berries, too few berries, a
// rewarded video and its states in every order, the countdown, the price of
// later deaths and the back key.

#include "run/EndOfRunFixture.h"

#include <cmath>

#include "app/Locale.h"
#include "engine/sprite/Sprite.h"
#include "game/GameLogic.h"
#include "kel/Button.h"
#include "support/NodeBoxes.h"
#include "ui/FastLabel.h"

namespace {

// Kills the character in a fresh run and checks the ways out of the dying state: berries, a
// watched video, giving up, or the countdown running out. startDeadRun sets the balance and
// returns the scene with the offer on screen; the tests then press buttons by name, feed in video
// states and step frames, sixty to the second. Results are read back from the scene's dying flag,
// its popups and ended-run count, and from the berries in GameState. expectRunGoesOn steps twenty
// frames of its own, so whatever a test measures after it starts later than the continue.
class ContinueOfferTest : public EndOfRunTest {
protected:
    // A run that died and shows the offer.
    GameScene* startDeadRun(int berries) {
        GameState::setNumBerries(berries);
        GameScene* scene = startRun(60);
        die(scene);
        return scene;
    }
    // Dereferences without a check, so the scene must still exist and have its offer; do not call
    // it once the scene has been replaced.
    static ContinueOffer& offer(GameScene* scene) { return *scene->getContinueOffer(); }
    static bool resultsShow(GameScene* scene) { return scene->getResultsPopup()->isShowing(); }
    static std::string priceText(GameScene* scene) {
        // The price label is found by its tag, 3, inside the button's content and cast without a
        // check. Changing that tag or the label's type breaks this lookup at run time, not at
        // compile time.
        return static_cast<FastLabel*>(offer(scene).getRefillButton()->getContent()->getChildByTag(3))->getText();
    }
    // The run goes on: alive at full health and speed, and the pause button
    // usable again once the card has gone.
    void expectRunGoesOn(GameScene* scene) {
        EXPECT_FALSE(scene->isDying());
        EXPECT_FLOAT_EQ(scene->getTimeScale(), 1);
        EXPECT_EQ(scene->getCharacter()->getHealth(), GameLogic::getMaxHealth(false));
        // The pause button stays locked while the card leaves, so a third of a second passes
        // before the lock is read.
        step(20);
        EXPECT_FALSE(scene->getHud()->getPauseButton()->isLocked());
    }
};

// The balance equals the price exactly, the lowest that can pay: 50 - 50 = 0. With 49, as in the
// next test, the same press is refused.
TEST_F(ContinueOfferTest, FiftyBerriesBuyTheFirstContinueAndLeaveNone) {
    GameScene* scene = startDeadRun(50);
    ASSERT_TRUE(offer(scene).getPopup()->isShowing()) << "the berries tutorial is done: the offer first";
    EXPECT_FALSE(resultsShow(scene));
    EXPECT_EQ(priceText(scene), "50");
    EXPECT_EQ(offer(scene).getPrice(), GameLogic::getRefillHealthPrice(1));
    ASSERT_EQ(pressWhenReady("continue.berries"), Status::READY);
    EXPECT_EQ(GameState::getNumBerries(), 0);
    EXPECT_TRUE(played("button_cash"));
    expectRunGoesOn(scene);
    // Taken after the twenty steps of expectRunGoesOn, so the metre gained below comes from the
    // following second alone.
    const float distance = scene->getCharacter()->getPassedDistanceInMeters();
    step(60);
    EXPECT_GT(scene->getCharacter()->getPassedDistanceInMeters(), distance + 1) << "the world moves again";
    EXPECT_EQ(scene->getHud()->getPauseButton()->getOpacity(), 255) << "the pause button faded back in";
    EXPECT_FALSE(resultsShow(scene));
    EXPECT_EQ(scene->getEndedRuns(), 0);
}

// One berry short of the first price. The press must lead to the other card and keep the scene
// dying, and neither the close button nor the back key may restart the countdown.
TEST_F(ContinueOfferTest, TooFewBerriesShowTheNotEnoughCardChargeNothingAndReturnWithoutCountdown) {
    GameScene* scene = startDeadRun(49);
    ASSERT_EQ(pressWhenReady("continue.berries"), Status::READY);
    EXPECT_EQ(GameState::getNumBerries(), 49) << "nothing is charged";
    EXPECT_TRUE(offer(scene).getNotEnoughBerriesPopup()->isShowing());
    EXPECT_FALSE(offer(scene).getPopup()->isShowing());
    EXPECT_TRUE(scene->isDying());
    // The countdown stopped with the press: the run does not end by itself.
    step(8 * 60);
    EXPECT_FALSE(resultsShow(scene));
    EXPECT_FALSE(offer(scene).getCountdownNode()->isVisible());

    ASSERT_EQ(pressWhenReady("not_enough_berries.close"), Status::READY);
    EXPECT_TRUE(offer(scene).getPopup()->isShowing()) << "back to the offer";
    // Eight seconds outlast the whole countdown of about 5.75 s, so a countdown started again on
    // the return would have brought up the results by now.
    step(8 * 60);
    EXPECT_FALSE(resultsShow(scene)) << "without a countdown";
    EXPECT_FALSE(offer(scene).getCountdownNode()->isVisible());

    // The back key does the same as the card's close button.
    ASSERT_EQ(pressWhenReady("continue.berries"), Status::READY);
    ASSERT_TRUE(offer(scene).getNotEnoughBerriesPopup()->isShowing());
    step(20);
    back();
    EXPECT_FALSE(offer(scene).getNotEnoughBerriesPopup()->isShowing());
    EXPECT_TRUE(offer(scene).getPopup()->isShowing());
    EXPECT_EQ(GameState::getNumBerries(), 49);

    // Giving up ends the run with the results.
    ASSERT_EQ(pressWhenReady("continue.close"), Status::READY);
    EXPECT_TRUE(resultsShow(scene));
    EXPECT_EQ(scene->getEndedRuns(), 1);
}

TEST_F(ContinueOfferTest, TheCountdownShowsFiveToOneAndEndsTheRunSixSecondsAfterTheOffer) {
    GameScene* scene = startDeadRun(0);
    ASSERT_TRUE(offer(scene).getPopup()->isShowing());
    int frames = 0;
    // These two steps count towards the total, so the time measured below runs from the return of
    // startDeadRun.
    for (; frames < 2; ++frames) step(1);
    EXPECT_TRUE(offer(scene).getCountdownNode()->isVisible());
    EXPECT_NE(runningSound("game_over_countdown"), -1);
    std::vector<int> values;
    // Stops at the first frame that shows the results, or after ten seconds if they never come.
    // The value is read after the step, so the closing 0 is recorded as well, and repeats are
    // dropped: five ticks give six entries.
    for (; frames < 10 * 60 && !resultsShow(scene); ++frames) {
        step(1);
        if (values.empty() || values.back() != offer(scene).getCountdownValue())
            values.push_back(offer(scene).getCountdownValue());
    }
    EXPECT_EQ(values, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    // 5.75 s are 345 frames; the tolerance of 0.1 s lets the end fall six frames to either side.
    EXPECT_NEAR(frames / 60.0f, 5.75f, 0.1f) << "0.25 s fading in, 0.5 s, five ticks of a second";
    EXPECT_FALSE(offer(scene).getPopup()->isShowing());
    EXPECT_EQ(scene->getEndedRuns(), 1);
    step(30);
    EXPECT_EQ(runningSound("game_over_countdown"), -1) << "faded out with the countdown";
}

TEST_F(ContinueOfferTest, TheBackKeyDuringTheOfferDoesNothing) {
    GameScene* scene = startDeadRun(100);
    // Half a second in, the countdown is still far from its end, so results showing up here could
    // only come from the back key.
    step(30);
    back();
    step(2);
    EXPECT_TRUE(offer(scene).getPopup()->isShowing());
    EXPECT_FALSE(resultsShow(scene));
    EXPECT_FALSE(scene->isPaused());
    EXPECT_EQ(GameState::getNumBerries(), 100);
}

TEST_F(ContinueOfferTest, ASecondDeathCostsSixtyFive) {
    GameScene* scene = startDeadRun(200);
    ASSERT_EQ(pressWhenReady("continue.berries"), Status::READY);
    // The first continue takes 50 from 200. The second death is priced from the run's death count,
    // now 2, and takes 65 more: 150 - 65 = 85.
    EXPECT_EQ(GameState::getNumBerries(), 150);
    step(30);
    die(scene);
    EXPECT_EQ(scene->getDeaths(), 2);
    ASSERT_TRUE(offer(scene).getPopup()->isShowing());
    EXPECT_EQ(priceText(scene), "65");
    ASSERT_EQ(pressWhenReady("continue.berries"), Status::READY);
    EXPECT_EQ(GameState::getNumBerries(), 85);
    expectRunGoesOn(scene);
}

// --- The rewarded video ----------------------------------------------------------------------------------

TEST_F(ContinueOfferTest, TheVideoButtonStopsTheCountdownAndAWatchedVideoContinuesTheRun) {
    GameScene* scene = startDeadRun(0);
    ASSERT_NE(offer(scene).getVideoButton(), nullptr) << "video ads are available";
    ASSERT_EQ(pressWhenReady("continue.video"), Status::READY);
    EXPECT_TRUE(wasSent("playVideoAd {\"sound\":true}"));
    // Two flags follow the video separately: the bridge is busy from the request until "started",
    // while the offer counts the video as playing until "ended".
    EXPECT_TRUE(PlatformBridge::isBusy());
    EXPECT_TRUE(offer(scene).isVideoPlaying());
    // Compares the whole list of locks, so a second lock left on the button by something else
    // fails here too.
    EXPECT_EQ(offer(scene).getRefillButton()->getLockIds(), std::vector<std::int32_t>{ContinueOffer::VIDEO_LOCK});
    EXPECT_TRUE(offer(scene).getPopup()->getCloseButton()->isLocked());
    back();
    EXPECT_TRUE(offer(scene).getPopup()->isShowing()) << "the back key waits for the video";
    step(8 * 60);
    EXPECT_FALSE(resultsShow(scene)) << "the countdown stopped";

    videoAdState("started");
    EXPECT_FALSE(PlatformBridge::isBusy());
    // "completed" swaps the offer for the result card although the video still counts as playing;
    // the character stays dying until that card is answered.
    videoAdState("completed");
    EXPECT_FALSE(offer(scene).getPopup()->isShowing());
    EXPECT_TRUE(offer(scene).getVideoResultPopup()->isShowing());
    EXPECT_TRUE(scene->isDying()) << "the run goes on from the card";
    videoAdState("ended");
    EXPECT_FALSE(offer(scene).isVideoPlaying());
    ASSERT_EQ(pressWhenReady("video_result.continue"), Status::READY);
    EXPECT_FALSE(offer(scene).getVideoResultPopup()->isShowing());
    expectRunGoesOn(scene);
    EXPECT_EQ(GameState::getNumBerries(), 0) << "watched, not paid";
}

TEST_F(ContinueOfferTest, TheVideoResultCardsCloseButtonAndTheBackKeyContinueToo) {
    // Starts a whole new dead run for either way of leaving the card, since the first continue
    // already uses up its scene.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "close button");
        GameScene* scene = startDeadRun(0);
        ASSERT_EQ(pressWhenReady("continue.video"), Status::READY);
        for (const char* state : {"started", "completed", "ended"}) videoAdState(state);
        step(30);
        if (byKey) back();
        else ASSERT_EQ(pressWhenReady("video_result.close"), Status::READY);
        expectRunGoesOn(scene);
    }
}

struct VideoCase {
    const char* name;
    // Delivered in this order after the video button is pressed.
    std::vector<const char*> states;
    bool messageShown; // "no video available"
};

// Adds only the parameter interface, because the fixture already derives from GoogleTest's Test;
// TestWithParam would bring in a second Test base.
class UnwatchedVideoTest : public ContinueOfferTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(UnwatchedVideoTest, AVideoNotWatchedToTheEndLeavesTheOfferOpenWithoutCountdown) {
    GameScene* scene = startDeadRun(0);
    ASSERT_EQ(pressWhenReady("continue.video"), Status::READY);
    // Drops the request for the video, so that the search below sees only what the states
    // themselves cause.
    sent().clear();
    for (const char* state : GetParam().states) videoAdState(state);
    EXPECT_FALSE(offer(scene).isVideoPlaying());
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_TRUE(offer(scene).getPopup()->isShowing());
    EXPECT_FALSE(offer(scene).getVideoResultPopup()->isShowing());
    EXPECT_FALSE(offer(scene).getRefillButton()->isLocked()) << "the buttons are free again";
    // Compared with the expected flag instead of just required, so the skipped and unknown cases
    // also prove that no message is sent.
    EXPECT_EQ(wasSent("showMessage {\"message\":\"" + LOCALE.at("system_no_video_ad_available") + "\"}"),
              GetParam().messageShown);
    step(8 * 60);
    EXPECT_TRUE(scene->isDying());
    EXPECT_FALSE(resultsShow(scene)) << "no countdown";
    // The player may still give up.
    ASSERT_EQ(pressWhenReady("continue.close"), Status::READY);
    EXPECT_TRUE(resultsShow(scene));
}

// "unavailable" arrives without "started" or "ended" and must clear both the busy and the playing
// flag alone. "paused" stands for a state the offer does not act on: the following "ended" still
// counts as unwatched. The names become test name suffixes, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(States, UnwatchedVideoTest,
                         ::testing::Values(VideoCase{"Skipped", {"started", "ended"}, false},
                                           VideoCase{"Unavailable", {"unavailable"}, true},
                                           VideoCase{"UnknownThenEnded", {"started", "paused", "ended"}, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContinueOfferTest, VideoStatesThatComeLateTwiceOrUnaskedChangeNothing) {
    // Unasked, while the offer shows: no free continue.
    GameScene* scene = startDeadRun(0);
    sent().clear();
    // Even "unavailable", which shows a message when a video was asked for, must stay silent here.
    for (const char* state : {"started", "completed", "ended", "unavailable"}) videoAdState(state);
    EXPECT_TRUE(offer(scene).getPopup()->isShowing());
    EXPECT_FALSE(offer(scene).getVideoResultPopup()->isShowing());
    EXPECT_TRUE(scene->isDying());
    EXPECT_TRUE(sent().empty()) << sent().size() << " messages, the first " << (sent().empty() ? "" : sent()[0]);

    // Twice: one card, one continue.
    ASSERT_EQ(pressWhenReady("continue.video"), Status::READY);
    videoAdState("started");
    videoAdState("completed");
    videoAdState("completed");
    videoAdState("ended");
    videoAdState("ended");
    ASSERT_EQ(pressWhenReady("video_result.continue"), Status::READY);
    expectRunGoesOn(scene);
    // The run is already going on, so a third "completed" must not bring the card back over it.
    videoAdState("completed");
    EXPECT_FALSE(offer(scene).getVideoResultPopup()->isShowing());

    // After giving up: the results stay.
    step(30);
    die(scene);
    ASSERT_EQ(pressWhenReady("continue.video"), Status::READY);
    videoAdState("started");
    videoAdState("ended"); // skipped
    ASSERT_EQ(pressWhenReady("continue.close"), Status::READY);
    ASSERT_TRUE(resultsShow(scene));
    // The video was skipped and the run given up, so this late state may neither open the card nor
    // revive the character: health stays 0.
    videoAdState("completed");
    EXPECT_FALSE(offer(scene).getVideoResultPopup()->isShowing());
    EXPECT_TRUE(scene->isDying());
    EXPECT_EQ(scene->getCharacter()->getHealth(), 0);

    // After the scene has gone: the next scene is not a video listener.
    eng::Application::getInstance().replaceScene(eng::Scene::create());
    // Lets the scene change take effect. From here on the old scene pointer must not be used.
    step(1);
    // No expectation follows: the test passes if both states arrive without reaching the offer
    // that went with its scene.
    videoAdState("completed");
    videoAdState("ended");
}

// The offer's cards in every language: each text on its card, clear of the
// card's close button and in ink.
class ContinueOfferTexts : public ContinueOfferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContinueOfferTexts, CanBeReadOnEveryCard) {
    // The language is loaded before the run starts, so the scene builds its cards with these
    // texts.
    Locale::load(GetParam());
    GameScene* scene = startDeadRun(0);
    testing_support::expectReadableTexts(offer(scene).getPopup(), std::string("the offer in ") + GetParam());
    // This card and the next are measured without having been opened; only the offer is on screen
    // after the death.
    testing_support::expectReadableTexts(offer(scene).getNotEnoughBerriesPopup(),
                                         std::string("the not-enough-berries card in ") + GetParam());
    testing_support::expectReadableTexts(offer(scene).getVideoResultPopup(),
                                         std::string("the video-result card in ") + GetParam());
}

// No name generator is given, so GoogleTest numbers the cases 0 to 2; the language in the messages
// above tells which one failed.
INSTANTIATE_TEST_SUITE_P(Languages, ContinueOfferTexts, ::testing::Values("en", "de", "fr"));

} // namespace
