// The game's game services answered by the desktop shell's local account, on
// the shell's own thread: sign-in and uploads, the leaderboards' answers, the
// leaderboard screen, the account file and the friends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "core/GameState.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"
#include "shell/services/GameServicesAccount.h"

namespace {

using shell_test::ShellTest;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ShellTest, SignInUploadsBothScoresThenTheReachedAchievementsInOrder) {
    // The totals are chosen to pass two steps each: 20000 passes 5000 and 10000, 600 passes 50 and
    // 500, and 120 passes 25 and 100. That makes the six achievements.
    GameState::setHighscore(4321);
    GameState::setTopDistance(987);
    GameState::setTotalProgress("berries", 600);
    GameState::setTotalProgress("obstacles", 120);
    GameState::setTotalProgress("distance", 20000);
    startShell();

    GameServices::login(false);
    // The answer comes from the shell's thread, so nothing may be checked before things have
    // settled.
    settle();

    EXPECT_EQ(
        services->getAccount().getJournal(),
        (std::vector<std::string>{"score scores 4321", "score distance 987", "achievement distance_5000",
                                  "achievement distance_10000", "achievement berries_50", "achievement berries_500",
                                  "achievement obstacles_25", "achievement obstacles_100"}));
    // An ASSERT, because the next line reads the first recorded thread.
    ASSERT_EQ(scene->calls, (std::vector<std::string>{"login:true"}));
    // The account answers on another thread, but the scene must hear of it on the main one.
    EXPECT_EQ(scene->threads[0], mainThread);

    const auto state = services->getAccount().getState();
    EXPECT_TRUE(state.signedIn);
    EXPECT_EQ(state.scores, 4321);
    EXPECT_EQ(state.distance, 987);
    EXPECT_EQ(state.achievements.size(), 6u);
}

TEST_F(ShellTest, AServerScoreAboveTheLocalOneIsStoredInThePlayerState) {
    // Written before the shell starts, because the account reads its file then. The temporary
    // stream closes at the end of the statement, so the text is on disk by that time.
    std::ofstream(dataDir + shell::GameServicesAccount::FILE_NAME)
        << R"({"signedIn":true,"leaderboards":{"scores":9000,"distance":3000},"achievements":[]})";
    GameState::setHighscore(100);
    GameState::setTopDistance(5000);
    startShell();

    // The file already says signed in, so asking for the state is enough to start the comparison.
    // Each list goes its own way: 9000 beats the local 100, while the local 5000 beats 3000.
    GameServices::requestLoginState();
    settle();

    EXPECT_EQ(GameState::getHighscore(), 9000) << "recovered from the leaderboard";
    EXPECT_EQ(GameState::getTopDistance(), 5000) << "the local best is higher: kept";
    EXPECT_EQ(services->getAccount().getState().distance, 5000) << "and the leaderboard took it";
    sandbox.restart();
    EXPECT_EQ(GameState::getHighscore(), 9000) << "written to the store at once";
}

TEST_F(ShellTest, ARefusedSignInAnswersFalseAndUploadsNothing) {
    GameState::setHighscore(50);
    auto config = defaultConfig();
    config.refuseSignIn = true;
    startShell(config);

    GameServices::login(true);
    settle();
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"login:false"}));
    // A refusal has to end the busy state too, or the game would go on waiting.
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_TRUE(services->getAccount().getJournal().empty());
    // A refused sign-in changes nothing worth keeping, so no file appears.
    EXPECT_FALSE(std::filesystem::exists(dataDir + shell::GameServicesAccount::FILE_NAME));
}

TEST_F(ShellTest, TheAccountIsKeptAcrossStartsAndADamagedFileIsMovedAside) {
    startShell();
    GameState::setHighscore(70);
    GameServices::login(false);
    settle();
    const std::string path = dataDir + shell::GameServicesAccount::FILE_NAME;
    const std::string kept = readFile(path);
    EXPECT_NE(kept.find("\"scores\":70"), std::string::npos) << kept;

    // A later start reads it back.
    shell::GameServicesAccount again(dataDir, false, *overlay);
    EXPECT_TRUE(again.getState().signedIn);
    EXPECT_EQ(again.getState().scores, 70);

    // Replaces the good file with JSON that breaks off in the middle of a value.
    std::ofstream(path) << "{\"signedIn\":tr";
    shell::GameServicesAccount damaged(dataDir, false, *overlay);
    // The constructor alone copes with the damage: it starts signed out and has already moved the
    // file, with its contents unchanged.
    EXPECT_FALSE(damaged.getState().signedIn);
    EXPECT_EQ(readFile(path + ".damaged"), "{\"signedIn\":tr");
    EXPECT_FALSE(std::filesystem::exists(path)) << "the next change writes a fresh file";
}

TEST_F(ShellTest, TheLeaderboardScreenAnswersAsItOpensAndStaysUntilClosed) {
    startShell();
    GameServices::login(false);
    settle();

    GameServices::requestHighscores("");
    settle();
    run(0.2f);
    ASSERT_TRUE(overlay->getBoard().has_value());
    // The empty name asked for every list, here scores and distance.
    EXPECT_EQ(overlay->getBoard()->content.columns.size(), 2u) << "all leaderboards";
    EXPECT_FALSE(PlatformBridge::isBusy()) << "loaded: no busy indicator over the board";
    EXPECT_FALSE(overlay->isSpinnerVisible());

    // Nobody presses Close in this test; the board's own timer ends it.
    run(overlay->getTiming().boardAutoCloseSeconds);
    settle();
    EXPECT_FALSE(overlay->getBoard().has_value());
    EXPECT_FALSE(PlatformBridge::isBusy());
}

TEST_F(ShellTest, SignedOutTheLeaderboardsAnswerAtOnceAndUploadsAreDropped) {
    startShell();
    GameServices::requestHighscores("");
    settle();
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_FALSE(overlay->getBoard().has_value());
    // A score upload is the list's name and the value, parted by a semicolon. Both names are known
    // ones, so being signed out is the only reason to drop them.
    PlatformBridge::controlGameServices("uploadScore", "scores;5");
    PlatformBridge::controlGameServices("uploadAchievement", "berries_50");
    settle();
    EXPECT_TRUE(services->getAccount().getJournal().empty());
}

TEST_F(ShellTest, UploadsForUnknownListsOrAchievementsAreDropped) {
    startShell();
    GameServices::login(false);
    settle();
    // Signing in may have uploaded something already, so the journal is compared with its size at
    // this point and not with zero.
    const std::size_t before = services->getAccount().getJournal().size();
    // Berries are counted as progress but have no leaderboard, and berries_51 is one off the real
    // berries_50: names have to match exactly.
    PlatformBridge::controlGameServices("uploadScore", "berries;5");
    PlatformBridge::controlGameServices("uploadAchievement", "berries_51");
    settle();
    EXPECT_EQ(services->getAccount().getJournal().size(), before);
}

} // namespace
