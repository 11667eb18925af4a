// The run's two quests: generation, amounts, progress, completion, what is
// written back, and the reward.

#include <gtest/gtest.h>

#include <set>

#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "engine/io/Random.h"
#include "game/GameLogic.h"

namespace {

// Checks how a run's two quests pass between the two stored slots and a live GameLogic. A test
// fills the slots and the tutorial flags first, because the constructor does the work: it takes
// over the open quests, or draws a new pair when none is open and tutorial 1 is done, and writes
// the result back. Progress then goes through tryUpdateQuest, and reorganizeQuests empties the
// slots of completed quests for the next construction. SetUp restarts the storage and reseeds the
// random engine, so no test builds on the quests of the one before.
class QuestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        sandbox.restart();
        eng::RandomEngine::seed(99);
    }
    void TearDown() override { eng::setLogEnabled(true); }

    static void completeTutorials(std::initializer_list<int> done) {
        // Resets all the flags first, so that the list given is the exact set of completed
        // tutorials even on a second call within one test.
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, false);
        for (int i : done) GameState::setTutorialCompleted(i, true);
    }
    static void clearSlots() {
        GameState::setQuestData(0, "", 0, 0);
        GameState::setQuestData(1, "", 0, 0);
    }
    // The types of many fresh pairs of quests.
    static std::set<std::string> generatedTypes() {
        // Collects types over 60 constructions, since one construction shows two types at most. A
        // type that is wrongly allowed or wrongly missing shows up in the set the caller compares.
        std::set<std::string> types;
        for (int i = 0; i < 60; ++i) {
            // Construction stores the pair it drew. Without clearing, the next GameLogic would
            // load that open pair again and the set would never grow beyond two types.
            clearSlots();
            GameLogic logic(nullptr);
            const Quest* a = logic.getQuestA();
            const Quest* b = logic.getQuestB();
            EXPECT_TRUE(a && b);
            // ASSERT macros cannot be used in a function that returns a value, so a missing quest
            // is reported by the EXPECT above and the loop ends here, before the null pointer is
            // read.
            if (!a || !b) break;
            EXPECT_NE(a->type, b->type);
            types.insert(a->type);
            types.insert(b->type);
        }
        return types;
    }
    StorageSandbox sandbox{"quests"};
};

TEST_F(QuestsTest, NoQuestsBeforeTheLayerSwitchTutorial) {
    completeTutorials({0, 2, 3, 4, 5, 6, 7});
    GameLogic logic(nullptr);
    EXPECT_EQ(logic.getQuestA(), nullptr);
    EXPECT_EQ(logic.getQuestB(), nullptr);
    EXPECT_FALSE(logic.areAllQuestsCompleted());
    // With no quests to count it, a report returns false. The two slots must also stay empty, so
    // that a later run can still draw its first pair.
    EXPECT_FALSE(logic.tryUpdateQuest("distance", 100, true));
    EXPECT_EQ(GameState::getQuestType(0), "");
    EXPECT_EQ(GameState::getQuestType(1), "");
}

TEST_F(QuestsTest, TheTutorialsDoneDecideWhichTypesAppear) {
    completeTutorials({1});
    EXPECT_EQ(generatedTypes(), (std::set<std::string>{"high_jump", "far_jump", "distance"}));
    // Tutorials 4 and 5 add lifes and berries but not yet fireflies or obstacles, which appear
    // here with the full set.
    completeTutorials({1, 4, 5});
    EXPECT_EQ(generatedTypes(), (std::set<std::string>{"high_jump", "far_jump", "distance", "lifes", "berries"}));
    completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(generatedTypes(), (std::set<std::string>{"high_jump", "far_jump", "distance", "fireflies", "lifes",
                                                       "berries", "obstacles"}));
}

TEST_F(QuestsTest, AmountsRiseWithTheCompletedQuests) {
    // Level n = ceil(c / 2) + 1, so c = 2(n - 1) gives level n.
    const std::map<std::string, std::vector<int>> amounts = {
        {"high_jump", {30, 35, 35, 40, 40, 45, 45, 50}},
        {"far_jump", {65, 70, 80, 85, 95, 100, 105, 115}},
        {"distance", {300, 600, 900, 1200, 1500, 1800, 2100, 2400}},
        {"fireflies", {10, 10, 15, 15, 15, 15, 20, 20}},
        {"lifes", {10, 10, 10, 10, 10, 15, 15, 15}},
        {"berries", {10, 15, 15, 20, 25, 30, 35, 35}},
        {"obstacles", {10, 15, 15, 15, 15, 15, 15, 15}},
    };
    // The vectors start at level 1, hence the index n - 1. For n = 5 the count passed is 8, and
    // ceil(8 / 2) + 1 gives level 5 again.
    for (const auto& [type, byLevel] : amounts) {
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(GameLogic::getQuestAmount(type, 2 * (n - 1)), byLevel[n - 1]) << type << " level " << n;
    }
    EXPECT_EQ(GameLogic::getQuestAmount("obstacles", 16), 20) << "level 9";
    EXPECT_EQ(GameLogic::getQuestAmount("lifes", 20), 20) << "level 11";
    EXPECT_EQ(GameLogic::getQuestAmount("high_jump", 3), GameLogic::getQuestAmount("high_jump", 4))
        << "c = 3 and 4 share level 3";

    // Generated quests get the amounts of the player's level: 7 completed
    // quests are level 5.
    completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
    // ceil(7 / 2) + 1 = 5, so the expected amount is at index 4: a distance quest asks for 1500, a
    // berries quest for 25. The count must be set before the construction that draws the quests.
    GameState::setNumCompletedQuests(7);
    for (int run = 0; run < 20; ++run) {
        clearSlots();
        GameLogic logic(nullptr);
        for (const Quest* quest : {logic.getQuestA(), logic.getQuestB()}) {
            ASSERT_NE(quest, nullptr);
            ASSERT_TRUE(amounts.count(quest->type)) << quest->type;
            EXPECT_EQ(quest->amount, amounts.at(quest->type)[4]) << quest->type;
            EXPECT_EQ(quest->progress, 0);
            EXPECT_FALSE(quest->completed);
        }
    }
}

// A damaged save's slot is read as empty: its quest could never be completed
// (or would complete at once with a nonsense percentage). The good slot is
// kept; with both damaged, a new pair is drawn.
struct DamagedSlot {
    // The cases cover an amount of zero, a negative amount, an unknown type, and a known type in
    // the wrong case, as type names are compared exactly.
    const char* type;
    int amount, progress;
};

class DamagedQuestSlots : public QuestsTest, public ::testing::WithParamInterface<DamagedSlot> {};

TEST_P(DamagedQuestSlots, ReadAsEmpty) {
    // Tutorial 1 has to be done here, because the second half of the test expects a new pair to be
    // drawn.
    completeTutorials({0, 1});
    const DamagedSlot& c = GetParam();
    GameState::setQuestData(0, c.type, c.amount, c.progress);
    GameState::setQuestData(1, "far_jump", 80, 12);
    {
        GameLogic logic(nullptr);
        ASSERT_NE(logic.getQuestA(), nullptr);
        EXPECT_EQ(logic.getQuestA()->type, "far_jump") << "the good slot moves up";
        EXPECT_EQ(logic.getQuestA()->progress, 12);
        // The emptied slot is not refilled: one open quest is enough to keep new ones from being
        // drawn.
        EXPECT_EQ(logic.getQuestB(), nullptr);
    }
    // Both slots are written again because the first construction has already stored its own
    // result in them. The block above ends that GameLogic before the storage changes.
    GameState::setQuestData(0, c.type, c.amount, c.progress);
    GameState::setQuestData(1, c.type, c.amount, c.progress);
    GameLogic fresh(nullptr);
    ASSERT_TRUE(fresh.getQuestA() && fresh.getQuestB());
    for (const Quest* quest : {fresh.getQuestA(), fresh.getQuestB()}) {
        EXPECT_GT(quest->amount, 0);
        EXPECT_EQ(quest->progress, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, DamagedQuestSlots,
                         ::testing::Values(DamagedSlot{"high_jump", 0, 0}, DamagedSlot{"distance", -5, 3},
                                           DamagedSlot{"sleeping", 10, 0}, DamagedSlot{"Distance", 300, 0}));

// A damaged save's progress beyond the amount (which the game never writes
// for an open quest) or below 0 is read within the quest: the next report
// counts on from there without overflowing.
TEST_F(QuestsTest, ADamagedProgressIsReadWithinItsQuest) {
    GameState::setQuestData(0, "berries", 10, 2147483647);
    GameState::setQuestData(1, "distance", 300, -40);
    GameLogic logic(nullptr);
    ASSERT_TRUE(logic.getQuestA() && logic.getQuestB());
    // Read as amount - 1 = 9, not 10, so the quest is still open and one more berry completes it.
    // Adding 1 to the stored 2147483647 would overflow an int.
    EXPECT_EQ(logic.getQuestA()->progress, 9);
    EXPECT_FALSE(logic.getQuestA()->completed);
    EXPECT_EQ(logic.getQuestB()->progress, 0);
    EXPECT_TRUE(logic.tryUpdateQuest("berries", 1, true));
    EXPECT_EQ(logic.getQuestA()->progress, 10);
    EXPECT_TRUE(logic.getQuestA()->completed);
}

TEST_F(QuestsTest, ProgressCountsUpToTheAmountAndCompletesOnce) {
    GameState::setQuestData(0, "high_jump", 35, 0);
    GameState::setQuestData(1, "distance", 300, 0);
    GameLogic logic(nullptr);
    // The pointers are taken once and read after each report, so tryUpdateQuest has to change the
    // quests in place.
    Quest* jump = logic.getQuestA();
    Quest* distance = logic.getQuestB();
    ASSERT_TRUE(jump && distance);

    EXPECT_TRUE(logic.tryUpdateQuest("high_jump", 20, false));
    EXPECT_EQ(jump->progress, 20);
    EXPECT_TRUE(logic.tryUpdateQuest("high_jump", 36, false));
    // The 36 goes past the amount, and the progress stops at 35.
    EXPECT_EQ(jump->progress, 35);
    EXPECT_TRUE(jump->completed);
    EXPECT_EQ(GameState::getNumCompletedQuests(), 1);
    // A completed quest still answers true: the result says that a quest counts this statistic,
    // not that its progress changed.
    EXPECT_TRUE(logic.tryUpdateQuest("high_jump", 50, false));
    EXPECT_EQ(jump->progress, 35);
    EXPECT_EQ(GameState::getNumCompletedQuests(), 1) << "a quest completes once";
    EXPECT_FALSE(logic.areAllQuestsCompleted());

    // With true the reports add up: 100 + 100 + 99 = 299, one short of the amount. The 5 that
    // follows would make 304 and is cut to 300.
    for (int metres : {100, 100, 99}) EXPECT_TRUE(logic.tryUpdateQuest("distance", metres, true));
    EXPECT_EQ(distance->progress, 299);
    EXPECT_FALSE(distance->completed);
    EXPECT_TRUE(logic.tryUpdateQuest("distance", 5, true));
    EXPECT_EQ(distance->progress, 300);
    EXPECT_TRUE(logic.areAllQuestsCompleted());
    EXPECT_EQ(GameState::getNumCompletedQuests(), 2);

    // A statistic no quest counts changes nothing.
    EXPECT_FALSE(logic.tryUpdateQuest("obstacles", 1, true));
    EXPECT_EQ(GameState::getNumCompletedQuests(), 2);
}

TEST_F(QuestsTest, OpenQuestsComeBackAndNewOnesOnlyWhenNoneIsOpen) {
    completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
    GameState::setQuestData(0, "berries", 15, 0);
    GameState::setQuestData(1, "far_jump", 65, 0);
    {
        GameLogic run(nullptr);
        run.tryUpdateQuest("berries", 15, true);
        run.tryUpdateQuest("far_jump", 40, false);
        run.reorganizeQuests();
    }
    // The completed berries quest leaves slot 0 empty, while the open one stays in slot 1 with its
    // progress. It is the next construction that moves it up.
    EXPECT_EQ(GameState::getQuestType(0), "");
    EXPECT_EQ(GameState::getQuestType(1), "far_jump");
    EXPECT_EQ(GameState::getQuestProgress(1), 40);

    {
        // Only the open quest, moved to quest A; no new ones beside it.
        GameLogic run(nullptr);
        ASSERT_NE(run.getQuestA(), nullptr);
        EXPECT_EQ(run.getQuestA()->type, "far_jump");
        EXPECT_EQ(run.getQuestA()->progress, 40);
        EXPECT_EQ(run.getQuestB(), nullptr);
        EXPECT_EQ(GameState::getQuestType(0), "far_jump") << "construction writes the quests back";
        EXPECT_EQ(GameState::getQuestType(1), "");
        // The single open quest is completed by 70 against an amount of 65. With quest B null,
        // areAllQuestsCompleted has just quest A to look at.
        run.tryUpdateQuest("far_jump", 70, false);
        EXPECT_TRUE(run.areAllQuestsCompleted());
        run.reorganizeQuests();
    }
    EXPECT_EQ(GameState::getQuestType(0), "");
    EXPECT_EQ(GameState::getQuestAmount(0), 0);

    // Everything done: the next run makes two new quests and stores them.
    GameLogic next(nullptr);
    ASSERT_TRUE(next.getQuestA() && next.getQuestB());
    EXPECT_EQ(GameState::getQuestType(0), next.getQuestA()->type);
    EXPECT_EQ(GameState::getQuestType(1), next.getQuestB()->type);
    EXPECT_EQ(GameState::getQuestAmount(1), next.getQuestB()->amount);
}

TEST_F(QuestsTest, TheRewardGrowsWithTheCompletedQuests) {
    // Each reward is checked at the first and last count of its step: 3 and 4 give 20, 5 and 8
    // give 25. A limit shifted by one therefore fails at one of the pairs.
    const std::pair<int, int> ranges[] = {{0, 15},  {2, 15},  {3, 20},  {4, 20},  {5, 25},  {8, 25},  {9, 30},
                                          {12, 30}, {13, 35}, {18, 35}, {19, 40}, {24, 40}, {25, 45}, {30, 45}};
    for (auto [completed, reward] : ranges) {
        GameState::setNumCompletedQuests(completed);
        EXPECT_EQ(GameLogic::getQuestRewardedNumBerries(), reward) << completed << " completed";
    }
    GameState::setNumCompletedQuests(100);
    // Past the listed steps just a lower bound is checked: the reward must not stop growing at 45.
    EXPECT_GT(GameLogic::getQuestRewardedNumBerries(), 45);
}

} // namespace
