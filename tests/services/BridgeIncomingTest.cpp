// What the game does with the shell's messages: the handlers of the table,
// the strict reading of their parameters and the delivery to the running
// scene.

#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "core/GameState.h"
#include "engine/platform/PlatformChannel.h"
#include "services/AdsPopup.h"
#include "services/PlatformBridge.h"

namespace {

using services_test::ListeningScene;
using services_test::Malformed;
using services_test::Message;
using services_test::ServicesTest;

class Incoming : public ServicesTest {
protected:
    // The base fixture is set up first. The banner's width and loaded state are static in AdsPopup
    // and would carry over from an earlier test, so they are reset here.
    void SetUp() override {
        ServicesTest::SetUp();
        AdsPopup::setExternalBannerWidth(0);
        AdsPopup::setExternalBannerLoaded(false);
        scene = ListeningScene::create();
        runScene(scene);
    }
    // Kept alive after another scene replaces it: tests read its calls then.
    eng::RefPtr<ListeningScene> scene;
};

// --- The handlers --------------------------------------------------------------------------

TEST_F(Incoming, TheBannerMessagesSetTheExternalBannersWidthAndLoadedState) {
    receive("onInitedAds", R"({"width":400})");
    EXPECT_EQ(AdsPopup::getExternalBannerWidth(), 400);
    receive("onReceivedAdsLoadedState", R"({"loaded":true})");
    EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());
    // The state was true just before, so this false has to come from the message and not from the
    // fixture's reset.
    receive("onReceivedAdsLoadedState", R"({"loaded":false})");
    EXPECT_FALSE(AdsPopup::isExternalBannerLoaded());
}

TEST_F(Incoming, OnlyTheLiteralTrueCountsAsTrue) {
    // Each value keeps the parameter valid JSON with its key present, so the message is handled
    // and reads as false. A missing key is different: that message is dropped.
    for (const char* loaded : {R"("true")", "1", "null", R"({"v":true})", "[true]"}) {
        // Starting from true tells the two outcomes apart, since a dropped message would leave it
        // true.
        AdsPopup::setExternalBannerLoaded(true);
        receive("onReceivedAdsLoadedState", std::string(R"({"loaded":)") + loaded + "}");
        EXPECT_FALSE(AdsPopup::isExternalBannerLoaded()) << loaded;
    }
}

TEST_F(Incoming, ALoginStateClearsBusyAndReachesTheRunningScene) {
    PlatformBridge::setBusy(true);
    // Setting busy sends a message of its own, which would otherwise stand before the one expected
    // below.
    sent.clear();
    receive("onReceivedGameServicesLoginState", R"({"loggedIn":false})");
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_EQ(sent, (std::vector<Message>{{"setBusyAnimation", R"({"visible":false})"}}));
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"login:false"}));
}

TEST_F(Incoming, TheHighscoreScreensAnswerClearsBusyWithOrWithoutAParameter) {
    // An empty parameter is accepted here and unknown keys are ignored, as the answer itself is
    // all that counts.
    for (const char* parameter : {"{}", "", R"({"ignored":[1,2]})"}) {
        PlatformBridge::setBusy(true);
        receive("onReceivedGameServicesHighscoreLoadedResponse", parameter);
        EXPECT_FALSE(PlatformBridge::isBusy()) << '"' << parameter << '"';
    }
    // Text that is neither empty nor JSON still drops the message, so busy stays set.
    PlatformBridge::setBusy(true);
    receive("onReceivedGameServicesHighscoreLoadedResponse", "not json");
    EXPECT_TRUE(PlatformBridge::isBusy());
}

TEST_F(Incoming, AFriendsBestDistanceReachesTheSceneWithItsSixValuesInOrder) {
    receive("onReceivedGameServicesFriendDistanceHighscore",
            R"({"playerId":"p7","playerName":"Ann \"A\"","base64ImageData":"AAAA/w==","imageWidth":1,)"
            R"("imageHeight":1,"distance":1234})");
    // The JSON escapes are resolved on the way: the backslashes in the raw string above are gone
    // and the scene gets plain quotes around the A.
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"friend:p7|Ann \"A\"|AAAA/w==|1x1|1234"}));
}

TEST_F(Incoming, AScoreUploadAnswerReachesThePlayerState) {
    // The list name picks the record that takes the server's score: "scores" sets the highscore,
    // "distance" the top distance.
    receive("onReceivedGameServicesScoreUploadResponse", R"({"list":"scores","serverScore":900})");
    EXPECT_EQ(GameState::getHighscore(), 900);
}

TEST_F(Incoming, VideoAdStatesReachTheRunningSceneInTheOrderSent) {
    for (const char* state : {"started", "completed", "ended"}) {
        // Posted straight to the channel with a single frame after all three, so the order is
        // checked for messages that arrive together.
        eng::PlatformChannel::nativeCallToGame("onReceivedVideoAdState", std::string(R"({"state":")") + state + "\"}");
    }
    frame();
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"video:started", "video:completed", "video:ended"}));
}

// --- Delivery ------------------------------------------------------------------------------

TEST_F(Incoming, NotificationsAreDroppedWhenTheRunningSceneListensToNothing) {
    runScene(eng::Scene::create());
    PlatformBridge::setBusy(true);
    sent.clear();
    receive("onReceivedVideoAdState", R"({"state":"started"})");
    // A successful sign-in sends three messages in turn: busy off, then the upload of each of the
    // two lists.
    receive("onReceivedGameServicesLoginState", R"({"loggedIn":true})");
    receive("onReceivedGameServicesFriendDistanceHighscore",
            R"({"playerId":"p","playerName":"n","base64ImageData":"","imageWidth":0,"imageHeight":0,"distance":5})");
    receive("onReceivedGameServicesScoreUploadResponse", R"({"list":"distance","serverScore":1520})");
    EXPECT_TRUE(scene->calls.empty());
    // The rest still follows: the busy flag is cleared, the sign-in answer
    // uploaded the scores and the leaderboard's answer reached the state.
    EXPECT_FALSE(PlatformBridge::isBusy());
    // An assertion and not an expectation, because the indexing below needs three entries. More
    // may follow them without failing the test.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Message{"setBusyAnimation", R"({"visible":false})"}));
    EXPECT_EQ(sent[1], (Message{"uploadGameServicesScore", R"({"list":"scores","score":0})"}));
    // Still 0, although the state ends at 1520: the upload went out at sign-in, before the
    // leaderboard's answer came in.
    EXPECT_EQ(sent[2], (Message{"uploadGameServicesScore", R"({"list":"distance","score":0})"}));
    EXPECT_EQ(GameState::getTopDistance(), 1520);
}

TEST_F(Incoming, NotificationsFollowTheSceneThatRunsWhenTheyArrive) {
    eng::RefPtr<ListeningScene> next(ListeningScene::create());
    runScene(next);
    receive("onReceivedVideoAdState", R"({"state":"ended"})");
    // The fixture's first scene is still alive but no longer running, so it must hear nothing: the
    // receiver is the scene running at delivery.
    EXPECT_TRUE(scene->calls.empty());
    EXPECT_EQ(next->calls, (std::vector<std::string>{"video:ended"}));
}

// --- Malformed parameters --------------------------------------------------------------------

class MalformedParameter : public Incoming, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedParameter, IsDroppedWithoutAnyEffect) {
    // The starting values differ from what a wrongly accepted message would leave: a width of 400
    // would replace the 7, a missing "loaded" read as false would clear the flag, and a handled
    // login state would end busy.
    AdsPopup::setExternalBannerWidth(7);
    AdsPopup::setExternalBannerLoaded(true);
    PlatformBridge::setBusy(true);
    sent.clear();
    receive(GetParam().function, GetParam().parameter);
    EXPECT_EQ(AdsPopup::getExternalBannerWidth(), 7);
    EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());
    EXPECT_TRUE(PlatformBridge::isBusy());
    // No score is set beforehand, so a serverScore of 900 taken from a malformed answer would show
    // here.
    EXPECT_EQ(GameState::getHighscore(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(scene->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Parameters, MalformedParameter, ::testing::ValuesIn(services_test::malformedCases()),
                         [](const ::testing::TestParamInfo<Malformed>& param) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, and many rows share a function, so the row's index is
                             // used. It counts from 0: case9 is the row with the NUL byte.
                             // Inserting a row renumbers those after it.
                             return "case" + std::to_string(param.index);
                         });

} // namespace
