// Values bought by the upgrades, prices and score multipliers.

#include <gtest/gtest.h>

#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "game/GameLogic.h"

namespace {

// Checks the numbers the upgrades lead to. The tests store levels and berries in GameState, then
// call static GameLogic functions that work from them, so no run is needed. With false a value
// function returns the value at the stored level, with true the gain of the next one. Both are
// compared with a shared table of expected rows, and the remaining tests cover prices, what the
// berries can buy, and the continue price and score multipliers, which depend on their argument
// alone.
class UpgradesTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        sandbox.restart();
    }
    void TearDown() override { eng::setLogEnabled(true); }
    static void setAllLevels(int level) {
        for (const std::string& name : GameState::UPGRADE_NAMES) GameState::setUpgrade(name, level);
    }
    StorageSandbox sandbox{"upgrades"};
};

// The table fills this struct by position, so the order of the fields must match its columns.
struct Row {
    int level;
    // A regeneration of 0 at level 0 means there is none yet. From level 1 on it is the interval
    // in seconds, 26 - level: 25 at level 1, 6 at level 20.
    int maxHealth, healthPerLife, regeneration, maxFireflies;
    float intensity, dive, dodge, armor, boost;
    // The price of going from this level to the next, or -1 at level 20, where nothing is left to
    // buy.
    int price;
};

// The tuning table at the levels that matter, and the levels right after
// them for the gains.
const Row TABLE[] = {
    {0, 50, 15, 0, 5, 0.2950f, 0.3950f, 0.000f, 0.000f, 1.00f, 10},
    {1, 53, 17, 25, 5, 0.3337f, 0.4263f, 4.439f, 3.747f, 1.05f, 14},
    {2, 56, 20, 24, 5, 0.3650f, 0.4523f, 7.901f, 6.946f, 1.10f, 20},
    {10, 77, 32, 16, 7, 0.5362f, 0.6014f, 25.640f, 26.146f, 1.50f, 75},
    {11, 79, 34, 15, 7, 0.5531f, 0.6166f, 27.322f, 28.165f, 1.55f, 83},
    {20, 100, 45, 6, 9, 0.6860f, 0.7379f, 40.208f, 44.548f, 2.00f, -1},
};

TEST_F(UpgradesTest, EveryValueFollowsTheTableAtItsLevel) {
    for (const Row& row : TABLE) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        setAllLevels(row.level);
        EXPECT_EQ(GameLogic::getMaxHealth(false), row.maxHealth);
        EXPECT_EQ(GameLogic::getHealthPerLife(false), row.healthPerLife);
        EXPECT_EQ(GameLogic::getRegenerationInterval(false), row.regeneration);
        EXPECT_EQ(GameLogic::getMaxNumFireflies(false), row.maxFireflies);
        // The tolerances here are half of the last decimal place the table gives.
        EXPECT_NEAR(GameLogic::getIntensityPerFirefly(false), row.intensity, 0.00005);
        EXPECT_NEAR(GameLogic::getDiveAcceleration(false), row.dive, 0.00005);
        EXPECT_NEAR(GameLogic::getDodgeChance(false), row.dodge, 0.0005);
        EXPECT_NEAR(GameLogic::getArmor(false), row.armor, 0.0005);
        EXPECT_NEAR(GameLogic::getBerryBoost(false), row.boost, 1e-6);
        for (const std::string& name : GameState::UPGRADE_NAMES)
            EXPECT_EQ(GameLogic::getPriceForUpgrade(name), row.price);
    }
}

TEST_F(UpgradesTest, TheNextValueIsTheGainOfTheNextLevel) {
    // Only rows directly followed by the next level can be used: 0 to 1, 1 to 2 and 10 to 11.
    // Index 2 would compare level 2 with level 10.
    for (std::size_t i : {0u, 1u, 3u}) {
        const Row& now = TABLE[i];
        const Row& next = TABLE[i + 1];
        SCOPED_TRACE("level " + std::to_string(now.level));
        setAllLevels(now.level);
        EXPECT_EQ(GameLogic::getMaxHealth(true), next.maxHealth - now.maxHealth);
        EXPECT_EQ(GameLogic::getHealthPerLife(true), next.healthPerLife - now.healthPerLife);
        EXPECT_EQ(GameLogic::getRegenerationInterval(true), next.regeneration - now.regeneration);
        EXPECT_EQ(GameLogic::getMaxNumFireflies(true), next.maxFireflies - now.maxFireflies);
        // Twice the tolerance of the plain values, as both table entries are rounded and their
        // errors can add up.
        EXPECT_NEAR(GameLogic::getIntensityPerFirefly(true), next.intensity - now.intensity, 0.0001);
        EXPECT_NEAR(GameLogic::getDiveAcceleration(true), next.dive - now.dive, 0.0001);
        EXPECT_NEAR(GameLogic::getDodgeChance(true), next.dodge - now.dodge, 0.001);
        EXPECT_NEAR(GameLogic::getArmor(true), next.armor - now.armor, 0.001);
        EXPECT_NEAR(GameLogic::getBerryBoost(true), 0.05f, 1e-6);
    }
    // From 0 to 25 seconds first, then one second less per level.
    setAllLevels(0);
    EXPECT_EQ(GameLogic::getRegenerationInterval(true), 25);
    setAllLevels(7);
    EXPECT_EQ(GameLogic::getRegenerationInterval(true), -1);
    // At the highest level the formula still looks one level further.
    setAllLevels(20);
    // Level 20 gives 100 health, so the formula reaches 102 for a level 21 that cannot be bought.
    EXPECT_EQ(GameLogic::getMaxHealth(true), 2);
    EXPECT_EQ(GameLogic::getMaxNumFireflies(true), 0);
}

TEST_F(UpgradesTest, EachUpgradeReadsItsOwnLevel) {
    setAllLevels(0);
    // Two upgrades leave level 0, each to a different level, so a function that reads the wrong
    // name returns a value from another row.
    GameState::setUpgrade("armor", 10);
    GameState::setUpgrade("regeneration", 20);
    EXPECT_EQ(GameLogic::getMaxHealth(false), 50);
    EXPECT_NEAR(GameLogic::getArmor(false), 26.146f, 0.0005);
    EXPECT_EQ(GameLogic::getRegenerationInterval(false), 6);
    EXPECT_EQ(GameLogic::getPriceForUpgrade("armor"), 75);
    EXPECT_EQ(GameLogic::getPriceForUpgrade("regeneration"), -1);
    EXPECT_EQ(GameLogic::getPriceForUpgrade("berry_boost"), 10);
    EXPECT_EQ(GameLogic::getHealthPerRegenerationTick(), 5);
}

TEST_F(UpgradesTest, PricesClimbTo1496BerriesForAWholeUpgrade) {
    const int prices[] = {10, 14, 20, 25, 31, 38, 45, 52, 59, 67, 75, 83, 91, 100, 108, 117, 126, 136, 145, 154};
    int total = 0;
    for (int level = 0; level <= 20; ++level) {
        GameState::setUpgrade("fireflies", level);
        const int price = GameLogic::getPriceForUpgrade("fireflies");
        // The array ends at level 19, so the level is tested before it is used as an index.
        if (level < 20) EXPECT_EQ(price, prices[level]) << "level " << level;
        else EXPECT_EQ(price, -1);
        // Keeps the -1 of the highest level out of the sum, which would otherwise be 1495.
        if (price > 0) total += price;
    }
    EXPECT_EQ(total, 1496);
    // A stored level beyond 20 counts as maxed too.
    GameState::setUpgrade("fireflies", 25);
    EXPECT_EQ(GameLogic::getPriceForUpgrade("fireflies"), -1);
}

TEST_F(UpgradesTest, AnUpgradeIsPurchasableWhenTheBerriesPayItsNextLevel) {
    setAllLevels(0);
    GameState::setNumBerries(9);
    EXPECT_FALSE(GameLogic::isAnyUpgradePurchasable());
    GameState::setNumBerries(10);
    EXPECT_TRUE(GameLogic::isAnyUpgradePurchasable());

    setAllLevels(20);
    GameState::setNumBerries(1000000);
    // The -1 of a maxed upgrade must not pass as a price that a million berries can pay.
    EXPECT_FALSE(GameLogic::isAnyUpgradePurchasable()) << "maxed upgrades are not for sale";
    // Now a single upgrade is for sale, at 154, the last price of the list. Having exactly the
    // price is enough, one berry less is not.
    GameState::setUpgrade("dodge_chance", 19);
    GameState::setNumBerries(153);
    EXPECT_FALSE(GameLogic::isAnyUpgradePurchasable());
    GameState::setNumBerries(154);
    EXPECT_TRUE(GameLogic::isAnyUpgradePurchasable());
}

TEST(ContinuePrice, RisesWithEveryDeathOfTheRun) {
    const int prices[] = {50, 65, 85, 105, 125, 145, 165};
    // The first death is number 1, hence deaths - 1. The price rises by 15 to 65, then by 20 with
    // each further death.
    for (int deaths = 1; deaths <= 7; ++deaths) EXPECT_EQ(GameLogic::getRefillHealthPrice(deaths), prices[deaths - 1]);
    EXPECT_EQ(GameLogic::getRefillHealthPrice(0), 35);
    EXPECT_EQ(GameLogic::getRefillHealthPrice(-3), 35) << "no death count below zero";
}

TEST(ScoreMultiplier, WeighsTheRunsStatistics) {
    const std::pair<const char*, int> cases[] = {
        {"highest_jump", 10},
        {"farthest_jump", 10},
        {"collected_berries", 20},
        {"collected_fireflies", 20},
        {"hit_obstacles", 10},
        {"distance", 1},
        {"", 1},
        {"berries", 1},
    };
    // Names without a weight of their own count once: berries is a quest type, while the statistic
    // is called collected_berries and weighs 20.
    for (auto [name, multiplier] : cases) EXPECT_EQ(GameLogic::getScoreMultiplier(name), multiplier) << name;
}

} // namespace
