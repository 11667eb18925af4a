// The player state: a fresh installation's defaults, and every setter's value
// surviving a restart through the storage file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/GameState.h"
#include "core/StorageSandbox.h"
#include "engine/base/Log.h"

namespace {

using kel::Storage;

class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        // GameState is used through static calls, so what an earlier test set could still be in
        // memory. Every test therefore begins with a restart on its own sandbox.
        sandbox.restart();
    }
    void TearDown() override { eng::setLogEnabled(true); }
    StorageSandbox sandbox{"game-state"};
};

TEST_F(GameStateTest, AFreshInstallationStartsWithTheDefaults) {
    // Goes through the class's own lists of names, so a name added there is checked here without a
    // change to the test.
    for (const std::string& name : GameState::UPGRADE_NAMES) EXPECT_EQ(GameState::getUpgrade(name), 0) << name;
    for (const std::string& name : GameState::TOTAL_PROGRESS_NAMES) EXPECT_EQ(GameState::getTotalProgress(name), 0);
    EXPECT_EQ(GameState::getNumBerries(), 0);
    EXPECT_TRUE(GameState::areSoundsOn());
    EXPECT_TRUE(GameState::isShowFriendsOn());
    EXPECT_FALSE(GameState::isRadarOn());
    EXPECT_FALSE(GameState::hasAutomaticGameServicesLogin());
    EXPECT_FALSE(GameState::isRated());
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), 0.7f);
    EXPECT_EQ(GameState::getLastSeason(), "spring");
    for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) EXPECT_FALSE(GameState::isTutorialCompleted(i)) << i;
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(GameState::getQuestType(slot), "");
        EXPECT_EQ(GameState::getQuestAmount(slot), 0);
        EXPECT_EQ(GameState::getQuestProgress(slot), 0);
    }
    EXPECT_EQ(GameState::getNumCompletedQuests(), 0);
    EXPECT_EQ(GameState::getHighscore(), 0);
    EXPECT_EQ(GameState::getTopDistance(), 0);
    // Has to come last: only after all the getters have run does a missing file show that none of
    // them stored its default.
    EXPECT_FALSE(std::filesystem::exists(sandbox.storagePath())) << "reading writes nothing";
}

// One setter with its proof: `set` stores a value, `check` reads it back through the getter, and
// `stored` is the raw entry expected under `key`. The first half of `stored` is true for a number
// and false for a string, the second is the value as text.
struct Persisted {
    const char* key;
    std::function<void()> set;
    std::function<bool()> check;
    Storage::StorageValue stored;
};

TEST_F(GameStateTest, EverySetterWritesItsKeyAndSurvivesARestart) {
    // Each value differs from the default of a fresh installation, so a check cannot pass when its
    // setter did nothing. Flags are stored as the numbers 1 and 0, and tutorials as a string with
    // one digit for each: number 3 done gives "00010000".
    const Persisted cases[] = {
        {"armor_upgrade",
         [] { GameState::setUpgrade("armor", 7); },
         [] { return GameState::getUpgrade("armor") == 7; },
         {true, "7"}},
        {"num_berries",
         [] { GameState::setNumBerries(1234); },
         [] { return GameState::getNumBerries() == 1234; },
         {true, "1234"}},
        {"radar_on", [] { GameState::setRadarOn(true); }, [] { return GameState::isRadarOn(); }, {true, "1"}},
        {"graphics_quality",
         [] { GameState::setGraphicsQuality(0.9f); },
         [] { return GameState::getGraphicsQuality() == 0.9f; },
         {true, "90"}},
        {"sounds_on", [] { GameState::setSoundsOn(false); }, [] { return !GameState::areSoundsOn(); }, {true, "0"}},
        {"last_season",
         [] { GameState::setLastSeason("winter"); },
         [] { return GameState::getLastSeason() == "winter"; },
         {false, "winter"}},
        {"tutorials",
         [] { GameState::setTutorialCompleted(3, true); },
         [] { return GameState::isTutorialCompleted(3) && !GameState::isTutorialCompleted(2); },
         {false, "00010000"}},
        {"num_completed_quests",
         [] { GameState::setNumCompletedQuests(9); },
         [] { return GameState::getNumCompletedQuests() == 9; },
         {true, "9"}},
        {"highscore",
         [] { GameState::setHighscore(98765); },
         [] { return GameState::getHighscore() == 98765; },
         {true, "98765"}},
        {"top_distance",
         [] { GameState::setTopDistance(4321); },
         [] { return GameState::getTopDistance() == 4321; },
         {true, "4321"}},
        {"automatic_game_services_login",
         [] { GameState::setAutomaticGameServicesLogin(true); },
         [] { return GameState::hasAutomaticGameServicesLogin(); },
         {true, "1"}},
        {"show_friends_on",
         [] { GameState::setShowFriendsOn(false); },
         [] { return !GameState::isShowFriendsOn(); },
         {true, "0"}},
        {"rated", [] { GameState::setRated(true); }, [] { return GameState::isRated(); }, {true, "1"}},
        {"total_progress_obstacles",
         [] { GameState::setTotalProgress("obstacles", 55); },
         [] { return GameState::getTotalProgress("obstacles") == 55; },
         {true, "55"}},
    };
    for (const Persisted& c : cases) {
        c.set();
        EXPECT_TRUE(c.check()) << c.key << " before the restart";
        // Fetched anew after each setter, so a key that is written late or under another name
        // fails at its own case. The count is asserted first because `at` throws on a missing key.
        auto table = sandbox.storageTable();
        ASSERT_TRUE(table.count(c.key)) << c.key;
        EXPECT_EQ(table.at(c.key), c.stored) << c.key;
    }
    // A single restart after all the setters: a setter that overwrote the key of an earlier one is
    // found out in the second round of checks.
    sandbox.restart();
    for (const Persisted& c : cases) EXPECT_TRUE(c.check()) << c.key << " after the restart";
}

TEST_F(GameStateTest, TheGraphicsQualityIsStoredInHundredths) {
    // 0.005 is half of one hundredth and has to be stored as 1, so the value is rounded; cutting
    // off the fraction would give 0.
    const std::pair<float, int> cases[] = {{0.7f, 70}, {0.9f, 90}, {0.3f, 30}, {0.005f, 1}, {0.0f, 0}};
    for (auto [quality, stored] : cases) {
        GameState::setGraphicsQuality(quality);
        // The fallback of -1 is none of the expected numbers, so a missing key cannot pass for a
        // stored 0.
        EXPECT_EQ(Storage::read("graphics_quality", -1), stored) << quality;
        sandbox.restart();
        // Compared with the stored number and not with the quality that was set, as the rounding
        // loses the rest: 0.005 is stored as 1 and comes back as 0.01.
        EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), static_cast<float>(stored) / 100.0f);
    }
}

TEST_F(GameStateTest, AStoredGraphicsQualityOutsideZeroToOneIsClampedOnRead) {
    // 250 stands for 2.5 and reads as 1, -40 stands for -0.4 and reads as 0. 100 is the upper
    // limit itself and must pass unchanged, with 101 as the first number beyond it.
    const std::pair<int, float> cases[] = {{250, 1.0f}, {101, 1.0f}, {100, 1.0f}, {-40, 0.0f}, {-2147483647, 0.0f}};
    for (auto [stored, read] : cases) {
        // Written through Storage and not through the setter, so that the number outside the range
        // really is in the store and the getter alone has to deal with it.
        Storage::write("graphics_quality", stored);
        sandbox.restart();
        EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), read) << stored;
    }
}

// An edited or damaged save may hold any number; what the game works out
// from the levels and counts (powers of the level, sums, quest amounts)
// would overflow or turn into NaN outside the ranges play produces.
TEST_F(GameStateTest, StoredNumbersOutsideTheirRangeAreReadWithinIt) {
    struct Case {
        const char* key;
        int stored;
        std::function<int()> read;
        int expected;
    };
    const int MAX = GameState::MAX_COUNT;
    // The rows lie below, above and on the limits. Upgrade levels end at 20, so 2000000000 reads
    // as 20 while a stored 20 stays 20; counts end at MAX_COUNT, completed quests at a limit of
    // their own, and negative numbers read as 0. The berry count of 1234567 shows that a number
    // within the range is left as it is.
    const Case cases[] = {
        {"max_health_upgrade", -2, [] { return GameState::getUpgrade("max_health"); }, 0},
        {"fireflies_upgrade", 2000000000, [] { return GameState::getUpgrade("fireflies"); }, 20},
        {"armor_upgrade", 20, [] { return GameState::getUpgrade("armor"); }, 20},
        {"num_berries", 2147483647, GameState::getNumBerries, MAX},
        {"num_berries", -5, GameState::getNumBerries, 0},
        {"num_berries", 1234567, GameState::getNumBerries, 1234567},
        {"highscore", -1, GameState::getHighscore, 0},
        {"top_distance", 2147483647, GameState::getTopDistance, MAX},
        {"num_completed_quests", 2147483647, GameState::getNumCompletedQuests, GameState::MAX_COMPLETED_QUESTS},
        {"total_progress_distance", 2147483647, [] { return GameState::getTotalProgress("distance"); }, MAX},
        {"quest_0_progress", 2147483647, [] { return GameState::getQuestProgress(0); }, MAX},
        {"quest_1_amount", -3, [] { return GameState::getQuestAmount(1); }, 0},
    };
    for (const Case& c : cases) {
        Storage::write(c.key, c.stored);
        // The restart makes the getter work from the stored number, not from a value it may have
        // read before.
        sandbox.restart();
        EXPECT_EQ(c.read(), c.expected) << c.key << "=" << c.stored;
    }
}

TEST_F(GameStateTest, QuestSlotsAreWrittenOnTheirOwn) {
    // The two slots differ in type, amount and progress, so a value written to or read from the
    // wrong slot cannot go unnoticed.
    GameState::setQuestData(0, "berries", 15, 4);
    GameState::setQuestData(1, "high_jump", 35, 12);
    // The slot number is part of the key. The type is stored as a string, the amount and the
    // progress as numbers.
    auto table = sandbox.storageTable();
    EXPECT_EQ(table.at("quest_1_type"), (Storage::StorageValue{false, "high_jump"}));
    EXPECT_EQ(table.at("quest_1_amount"), (Storage::StorageValue{true, "35"}));
    EXPECT_EQ(table.at("quest_1_progress"), (Storage::StorageValue{true, "12"}));
    sandbox.restart();
    EXPECT_EQ(GameState::getQuestType(0), "berries");
    EXPECT_EQ(GameState::getQuestAmount(0), 15);
    EXPECT_EQ(GameState::getQuestProgress(0), 4);
    EXPECT_EQ(GameState::getQuestType(1), "high_jump");
    EXPECT_EQ(GameState::getQuestProgress(1), 12);
}

TEST_F(GameStateTest, StoredValuesOfAnotherFormReadSafely) {
    // Puts entries into the file in forms the setters do not write: a flag of 2, a flag in quotes,
    // a word for a count. The restart below is what makes the game take up the new content.
    StorageSandbox::writeBytes(sandbox.storagePath(),
                               StorageSandbox::encrypt("sounds_on=2\nradar_on=1\nrated=\"1\"\ntutorials=\"01\"\n"
                                                       "num_berries=\"many\"\n"));
    sandbox.restart();
    // Sounds are on by default, so this also shows that an odd number does not fall back to the
    // default: 2 is present, is not 1, and reads as off.
    EXPECT_FALSE(GameState::areSoundsOn()) << "a flag is on only when it is 1";
    EXPECT_TRUE(GameState::isRadarOn());
    EXPECT_FALSE(GameState::isRated()) << "a string is not a flag";
    EXPECT_EQ(GameState::getNumBerries(), 0);
    // A short tutorial string: indices beyond it read as not completed, and
    // setting one extends it.
    EXPECT_TRUE(GameState::isTutorialCompleted(1));
    // The stored string "01" has only the indices 0 and 1, so both 5 and -1 lie outside it and
    // must be answered without reading the string there.
    EXPECT_FALSE(GameState::isTutorialCompleted(5));
    EXPECT_FALSE(GameState::isTutorialCompleted(-1));
    // The string grows from 2 to 6 characters: "01" stays, the indices 2 to 4 are filled with 0
    // and index 5 becomes 1, which gives "010001".
    GameState::setTutorialCompleted(5, true);
    EXPECT_EQ(Storage::read("tutorials", ""), "010001");
}

} // namespace
