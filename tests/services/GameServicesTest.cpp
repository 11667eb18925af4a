// The game-services account as the game drives it: sign-in, the uploads that
// follow it, the leaderboards' answers and the friends request.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ServicesTestSupport.h"
#include "core/Cache.h"
#include "core/GameState.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"

namespace {

using services_test::ListeningScene;
using services_test::Message;
using services_test::ServicesTest;

// Spells the JSON out by hand, as messages are compared as exact text: key order, spacing and the
// unquoted number all count. score("scores", 4321) gives {"list":"scores","score":4321}.
Message score(const char* list, int value) {
    return {"uploadGameServicesScore",
            std::string(R"({"list":")") + list + R"(","score":)" + std::to_string(value) + "}"};
}
Message achievement(const char* type) {
    return {"uploadGameServicesAchievement", std::string(R"({"type":")") + type + "\"}"};
}
const Message NOT_BUSY{"setBusyAnimation", R"({"visible":false})"};
const Message BUSY{"setBusyAnimation", R"({"visible":true})"};

TEST_F(ServicesTest, SigningInUploadsBothScoresThenEveryReachedAchievementInOrder) {
    // Each total lies past two thresholds: 600 berries pass 50 and 500, 120 obstacles pass 25 and
    // 100, a distance of 20000 passes 5000 and 10000. The totals are set in another order than the
    // uploads are expected in, so the order cannot come from the setters.
    GameState::setHighscore(4321);
    GameState::setTopDistance(987);
    GameState::setTotalProgress("berries", 600);
    GameState::setTotalProgress("obstacles", 120);
    GameState::setTotalProgress("distance", 20000);
    ListeningScene* scene = ListeningScene::create();
    // The scene has to be running before the answer arrives, or there would be no listener to
    // tell.
    runScene(scene);

    GameServices::receiveLoginState(true);
    // The busy indicator goes first, then the two scores, then the achievements grouped by kind
    // with rising thresholds.
    const std::vector<Message> uploads{NOT_BUSY,
                                       score("scores", 4321),
                                       score("distance", 987),
                                       achievement("distance_5000"),
                                       achievement("distance_10000"),
                                       achievement("berries_50"),
                                       achievement("berries_500"),
                                       achievement("obstacles_25"),
                                       achievement("obstacles_100")};
    EXPECT_EQ(sent, uploads);
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"login:true"}));

    // Every answer uploads again: unlocked achievements are sent each time.
    sent.clear();
    GameServices::receiveLoginState(true);
    EXPECT_EQ(sent, uploads);
}

TEST_F(ServicesTest, ThresholdsCountAsReachedFromTheirExactValue) {
    GameState::setTotalProgress("distance", 500000);
    // One below the berries threshold of 50, so no berries achievement may appear, while distance
    // and obstacles sit exactly on their highest thresholds.
    GameState::setTotalProgress("berries", 49);
    GameState::setTotalProgress("obstacles", 1000);
    GameServices::receiveLoginState(true);
    // Skips the busy message and the two scores, which are sent even though this test sets neither
    // score.
    const std::vector<Message> achievements(sent.begin() + 3, sent.end());
    EXPECT_EQ(achievements, (std::vector<Message>{achievement("distance_5000"), achievement("distance_10000"),
                                                  achievement("distance_500000"), achievement("obstacles_25"),
                                                  achievement("obstacles_100"), achievement("obstacles_1000")}));
}

TEST_F(ServicesTest, NotSignedInUploadsNothingButStillTellsTheScene) {
    GameState::setHighscore(10);
    // Enough for the berries achievements, so their absence below is due to the missing sign-in
    // and not to low totals.
    GameState::setTotalProgress("berries", 5000);
    ListeningScene* scene = ListeningScene::create();
    runScene(scene);
    GameServices::receiveLoginState(false);
    // The refused sign-in still ends the busy state.
    EXPECT_EQ(sent, (std::vector<Message>{NOT_BUSY}));
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"login:false"}));
}

TEST_F(ServicesTest, LoginAndTheLeaderboardsShowTheBusyIndicatorWhenAsked) {
    GameServices::login(false);
    EXPECT_EQ(sent, (std::vector<Message>{{"loginToGameServices", ""}}));
    sent.clear();
    GameServices::login(true);
    // The indicator is switched on before the request goes out, so the order of the two messages
    // matters.
    EXPECT_EQ(sent, (std::vector<Message>{BUSY, {"loginToGameServices", ""}}));
    sent.clear();
    GameServices::requestHighscores("");
    EXPECT_EQ(sent, (std::vector<Message>{BUSY, {"requestGameServicesHighscores", R"({"list":""})"}}));
    // The request above has set the busy state and this answer has to end it, or the indicator
    // would stay up.
    GameServices::receiveHighscoreLoadedResponse();
    EXPECT_FALSE(PlatformBridge::isBusy());
    sent.clear();
    GameServices::requestLoginState();
    GameServices::requestAchievements();
    // Neither of these two requests touches the busy indicator.
    EXPECT_EQ(sent,
              (std::vector<Message>{{"requestGameServicesLoginState", ""}, {"requestGameServicesAchievements", ""}}));
}

// --- The leaderboards' answers -------------------------------------------------------------------

struct ServerScore {
    const char* list;
    int server;
    int highscore, topDistance; // expected afterwards (both start at 500)
    // Whether the answer must cause a write, seen by the store file existing again after it was
    // removed.
    bool written;
};

class ScoreAnswer : public ServicesTest, public ::testing::WithParamInterface<ServerScore> {};

TEST_P(ScoreAnswer, AHigherServerScoreReplacesTheLocalOneAndIsStoredAtOnce) {
    const ServerScore& c = GetParam();
    GameState::setHighscore(500);
    GameState::setTopDistance(500);
    // Without the file, any write of the store would make it anew.
    kel::Storage::flush();
    // The flush comes first because a write still pending from the two setters could bring the
    // file back and pass for one made by the answer.
    std::filesystem::remove(sandbox.storagePath());
    GameServices::receiveScoreUploadResponse(c.list, c.server);
    EXPECT_EQ(GameState::getHighscore(), c.highscore);
    EXPECT_EQ(GameState::getTopDistance(), c.topDistance);
    // Brings out a write that is still pending, so that the check for the file does not depend on
    // timing.
    kel::Storage::flush();
    EXPECT_EQ(std::filesystem::exists(sandbox.storagePath()), c.written);
    if (c.written) {
        // After the restart the values have to come from the file, which shows that the right
        // numbers were written and not just that a file was.
        sandbox.restart();
        EXPECT_EQ(GameState::getHighscore(), c.highscore);
        EXPECT_EQ(GameState::getTopDistance(), c.topDistance);
    }
}

// A server score of 800 for scores beats the local 500 and leaves the distance alone. An equal
// score of 500 and a lower one of 499 change and write nothing, and neither does 9999 for a list
// that holds no score.
INSTANTIATE_TEST_SUITE_P(
    Lists, ScoreAnswer,
    ::testing::Values(ServerScore{"scores", 800, 800, 500, true}, ServerScore{"distance", 1520, 500, 1520, true},
                      ServerScore{"scores", 500, 500, 500, false}, ServerScore{"distance", 499, 500, 500, false},
                      ServerScore{"berries", 9999, 500, 500, false}),
    [](const ::testing::TestParamInfo<ServerScore>& param) { return "case" + std::to_string(param.index); });

// --- Friends ---------------------------------------------------------------------------------------

TEST_F(ServicesTest, TheFriendsRequestListsTheCachedPlayerIdsInAscendingOrder) {
    // With no images cached the request is still sent, with an empty list.
    GameServices::requestFriendsDistanceHighscores();
    EXPECT_EQ(sent.back(), (Message{"requestGameServicesFriendsDistanceHighscores", R"({"cachedImagesList":""})"}));

    auto images = std::make_unique<PlayerImages>();
    // The ids go in as zed, amy, bob and are expected as amy;bob;zed, so the order of insertion
    // must not show. Null sprites will do, since the request lists the ids alone.
    for (const char* id : {"zed", "amy", "bob"}) images->sprites[id] = nullptr;
    // The cache takes over the images here; the local pointer must not be used afterwards.
    Cache::put(GameServices::PLAYER_IMAGES_CACHE_KEY, std::move(images));
    GameServices::requestFriendsDistanceHighscores();
    // Taken out again once the request has read it, so that this test leaves no entry under the
    // key.
    Cache::erase(GameServices::PLAYER_IMAGES_CACHE_KEY);
    EXPECT_EQ(sent.back(),
              (Message{"requestGameServicesFriendsDistanceHighscores", R"({"cachedImagesList":"amy;bob;zed"})"}));
}

} // namespace
