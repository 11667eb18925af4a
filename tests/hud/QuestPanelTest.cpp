// The quest panel of the pause popup and the quests' floating text: headers,
// percentages, jump quests, completion with its floating text and tick, and
// the tutorial text before the layer switch is learnt.

#include "hud/HudFixture.h"

#include <string>
#include <vector>

#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/GameLogic.h"
#include "game/QuestPanel.h"
#include "game/World.h"
#include "kel/SceneGraph.h"
#include "ui/FastLabel.h"

namespace {

// Null both when no descendant has the name and when the one found is not a FastLabel. The tests
// dereference the result at once, so pass names of labels the panel is known to hold.
FastLabel* label(eng::Node* panel, const std::string& name) {
    return dynamic_cast<FastLabel*>(kel::getDescendantByName(panel, name));
}
// A node that does not exist counts as hidden, so an EXPECT_FALSE on this holds for an absent node
// as well as for an invisible one.
bool shows(eng::Node* panel, const std::string& name) {
    eng::Node* node = kel::getDescendantByName(panel, name);
    return node && node->isVisible();
}

// The floating quest texts in the world: the main label's text of each view.
std::vector<std::string> floatingTexts(GameScene* scene) {
    std::vector<std::string> texts;
    for (eng::Node* child : scene->getWorld()->getChildren()) {
        // A quest view is told from the world's other children by its shape: at least two
        // children, the first a FastLabel. The size check also keeps front() off an empty list.
        if (child->getChildren().size() < 2) continue;
        if (auto* main = dynamic_cast<FastLabel*>(child->getChildren().front())) texts.push_back(main->getText());
    }
    return texts;
}

// A panel on a card of its own, recording what it presents.
class QuestPanelTest : public HudTest {
protected:
    // The run is started before the panel is built, because the sheets and the locale texts the
    // panel shows come with it.
    void SetUp() override {
        HudTest::SetUp();
        startRun(3); // the sheets and the texts of a run
        _card = eng::Node::create();
        // The card has no parent to hold it, so the test keeps a reference of its own until
        // TearDown releases it.
        _card->retain();
        _card->setContentSize({600, 400});
        // The panel gets the reward of 25 that the reward line is expected to show, and a callback
        // that appends each presented list, so the size of _presented is the number of
        // presentations so far.
        _panel = std::make_unique<QuestPanel>(
            _card, 25, [this](const std::vector<Quest*>& quests) { _presented.push_back(quests); });
    }
    void TearDown() override {
        // The panel goes first, since it was built on the card, and the fixture's own teardown
        // comes last.
        _panel.reset();
        _card->release();
        HudTest::TearDown();
    }

    eng::Node* _card = nullptr;
    std::unique_ptr<QuestPanel> _panel;
    // The pointers lead to quests that are locals of the test body, so compare them only while
    // those are in scope.
    std::vector<std::vector<Quest*>> _presented;
};

// One parameter set: the quests handed to the panel and the texts expected in its two rows. With a
// single quest textB is expected empty and progressB is not compared.
struct Rows {
    std::vector<Quest> quests;
    const char* header;
    const char* textA;
    const char* progressA;
    const char* textB;
    const char* progressB;
};

class QuestRows : public QuestPanelTest, public ::testing::WithParamInterface<Rows> {};

} // namespace

TEST_P(QuestRows, ShowTheHeaderTheTextsAndThePercentages) {
    // GetParam() is const but the panel takes Quest pointers, hence the copy. It must not grow
    // once the addresses are taken, or the pointers in the list would dangle.
    std::vector<Quest> quests = GetParam().quests;
    std::vector<Quest*> list;
    for (Quest& q : quests) list.push_back(&q);
    // The tests pass false when a list is first shown and true for a later refresh, the call in
    // which a newly completed quest gets presented.
    _panel->update(list, false);
    EXPECT_EQ(label(_card, "quests_header")->getText(), GetParam().header);
    EXPECT_EQ(label(_card, "quest_text_a")->getText(), GetParam().textA);
    EXPECT_EQ(label(_card, "quest_progress_a")->getText(), GetParam().progressA);
    EXPECT_TRUE(shows(_card, "quest_progress_a"));
    EXPECT_EQ(label(_card, "quest_text_b")->getText(), GetParam().textB);
    EXPECT_EQ(shows(_card, "quest_progress_b"), quests.size() > 1) << "row b only with a second quest";
    if (quests.size() > 1) {
        EXPECT_EQ(label(_card, "quest_progress_b")->getText(), GetParam().progressB);
    }
    EXPECT_FALSE(shows(_card, "quest_complete_a"));
    EXPECT_TRUE(shows(_card, "quests_reward"));
    EXPECT_TRUE(_presented.empty());
    // The percentage stands after its text.
    FastLabel* text = label(_card, "quest_text_a");
    // The content size is measured before scaling, so the drawn right edge of the text is its x
    // plus width times scale.
    EXPECT_GT(label(_card, "quest_progress_a")->getPositionX(),
              text->getPositionX() + text->getContentSize().width * text->getScale());
}

// The percentage is progress over amount: 150 of 300 gives 50%, 1 of 3 gives 33%, 2 of 15 gives
// 13%. The jump quests expect "-" even though 12 of 30 would be 40%, because a jump is a best
// single try and not a sum.
INSTANTIATE_TEST_SUITE_P(
    Quests, QuestRows,
    ::testing::Values(Rows{{{"distance", 300, 150, false}}, "Quest", "Travel 300 m", "50%", "", ""},
                      Rows{{{"distance", 300, 150, false}, {"lifes", 3, 1, false}},
                           "Quests",
                           "Travel 300 m",
                           "50%",
                           "Collect 3 lives",
                           "33%"},
                      Rows{{{"high_jump", 30, 12, false}, {"far_jump", 80, 70, false}},
                           "Quests",
                           "Jump 30 m high",
                           "-",
                           "Fly 80 m in one jump",
                           "-"},
                      Rows{{{"berries", 15, 2, false}}, "Quest", "Eat 15 berries", "13%", "", ""}));

TEST_F(QuestPanelTest, TheRewardLineNamesTheRunsRewardFollowedByABerry) {
    eng::Node* reward = kel::getDescendantByName(_card, "quests_reward");
    // The children are read by index below, label first and berry second, so a wrong count has to
    // end the test here.
    ASSERT_EQ(reward->getChildren().size(), 2u);
    auto* text = dynamic_cast<FastLabel*>(reward->getChildren()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "Reward: 25");
    auto* berry = dynamic_cast<eng::Sprite*>(reward->getChildren()[1]);
    ASSERT_NE(berry, nullptr);
    EXPECT_TRUE(berry->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_berry")));
    // The berry begins exactly where the scaled text ends, so a longer reward text pushes it to
    // the right.
    EXPECT_FLOAT_EQ(berry->getPositionX(), text->getContentSize().width * text->getScale());
}

TEST_F(QuestPanelTest, ACompletedQuestIsPresentedOnceAndThenTicked) {
    Quest a{"high_jump", 30, 12, false}, b{"distance", 300, 200, false};
    _panel->update({&a, &b}, false);
    // The panel reads the quests through the pointers it is given, so changing the fields here and
    // refreshing stands in for the game logic completing the quest.
    a.progress = 30;
    a.completed = true;
    _panel->update({&a, &b}, true);
    ASSERT_EQ(_presented.size(), 1u);
    EXPECT_EQ(_presented[0], std::vector<Quest*>{&a}) << "the completed quest alone";
    EXPECT_TRUE(shows(_card, "quest_complete_a")) << "the tick replaces the progress";
    EXPECT_FALSE(shows(_card, "quest_progress_a"));
    EXPECT_EQ(label(_card, "quest_text_a")->getText(), "Jumped 30 m high");
    // 200 of 300 is 66.67%, so 67% shows that the percentage is rounded to the nearest whole
    // number and not cut off.
    EXPECT_EQ(label(_card, "quest_progress_b")->getText(), "67%");

    // Nothing has changed since the last refresh, so this call would add a second entry if the
    // panel went by the completed flag alone.
    _panel->update({&a, &b}, true);
    EXPECT_EQ(_presented.size(), 1u) << "a ticked quest is not presented again";

    b.progress = 300;
    b.completed = true;
    _panel->update({&a, &b}, true);
    ASSERT_EQ(_presented.size(), 2u);
    EXPECT_EQ(_presented[1], std::vector<Quest*>{&b});
    EXPECT_TRUE(shows(_card, "quest_complete_b"));
    EXPECT_EQ(label(_card, "quest_text_b")->getText(), "Travelled 300 m");
}

TEST_F(QuestPanelTest, ATutorialListShowsItsTextWithoutProgressTicksOrReward) {
    // The amount is 0, so there is no percentage to compute for such a quest, and its row is
    // reduced to the text.
    Quest tutorial{"tutorial_first", 0, 0, false};
    _panel->update({&tutorial}, false);
    EXPECT_EQ(label(_card, "quests_header")->getText(), "Quest");
    EXPECT_EQ(label(_card, "quest_text_a")->getText(), "Learn to dive and to switch between the hills");
    for (const char* name :
         {"quest_progress_a", "quest_complete_a", "quest_progress_b", "quest_complete_b", "quests_reward"}) {
        EXPECT_FALSE(shows(_card, name)) << name;
    }
    _panel->update({&tutorial}, true);
    EXPECT_EQ(label(_card, "quest_progress_a")->getText(), "-") << "a tutorial list has nothing to refresh";
}

// The card is 600 wide: its texts start at −0.41 w and must end by +0.41 w.
TEST_F(QuestPanelTest, ATextTooWideForThePanelIsDrawnSmallerToFitItsMargins) {
    const float w = _card->getContentSize().width;
    // Positions are relative to the middle of the card, so on a width of 600 the right margin lies
    // at 0.41 × 600 = 246.
    auto right = [](eng::Node* node) { return node->getPositionX() + kel::scaledSize(node).width; };
    FastLabel* textA = label(_card, "quest_text_a");
    FastLabel* textB = label(_card, "quest_text_b");
    // Taken before the first update, so it is the scale the panel itself chose and the measure for
    // "not shrunk" below.
    const float panelScale = textA->getScale();

    // The first tutorial text is wider than the panel at its font size.
    Quest tutorial{"tutorial_first", 0, 0, false};
    _panel->update({&tutorial}, false);
    EXPECT_LT(textA->getScale(), panelScale);
    EXPECT_NEAR(right(textA), 0.41f * w, 0.5f);

    // A long quest text leaves room for its percentage (at most "99%": a
    // completed quest shows its tick); a short one keeps the panel's font
    // size, also after a long text in the same row.
    LOCALE["quest_test"] = "Bump into * sleeping animals while flying over three hills at night in the snow";
    // 99 of 100 gives the widest percentage an open quest can show. The type "test" finds its text
    // under the key "quest_test" set above.
    Quest longQuest{"test", 100, 99, false}, shortQuest{"distance", 300, 150, false};
    _panel->update({&longQuest, &shortQuest}, false);
    // LOCALE is shared by the whole program, so the entry is removed as soon as the label holds
    // its text.
    LOCALE.erase("quest_test");
    EXPECT_LT(textA->getScale(), panelScale);
    EXPECT_LE(right(label(_card, "quest_progress_a")), 0.41f * w);
    EXPECT_FLOAT_EQ(textB->getScale(), panelScale);
    // Row a now gets a short text after the long one, and its scale has to return to the panel's
    // instead of staying reduced.
    _panel->update({&shortQuest, &shortQuest}, false);
    EXPECT_FLOAT_EQ(textA->getScale(), panelScale);
}

TEST(QuestTexts, TheFirstStarIsTheAmountAndATutorialListNeedsATutorialType) {
    // Two stars in the text show that just the first is replaced: amount 12 turns "* of *" into
    // "12 of *".
    LOCALE["quest_test"] = "* of *";
    LOCALE["quest_test_completed"] = "done *";
    EXPECT_EQ(QuestPanel::questText({"test", 12, 0, false}), "12 of *");
    // The completed flag picks the "_completed" text; the number put in is still the amount.
    EXPECT_EQ(QuestPanel::questText({"test", 12, 12, true}), "done 12");
    EXPECT_EQ(QuestPanel::questText({"nothing", 1, 0, false}), "") << "a missing text is empty";
    LOCALE.erase("quest_test");
    LOCALE.erase("quest_test_completed");

    // "tutoria" is one letter shorter than the prefix "tutorial", which covers a type that ends
    // before the comparison does.
    Quest tutorial{"tutorial_second", 0, 0, false}, shortType{"tutoria", 0, 0, false}, real{"distance", 300, 0, false};
    EXPECT_TRUE(QuestPanel::isTutorialList({&tutorial, &real}));
    EXPECT_FALSE(QuestPanel::isTutorialList({&real, &tutorial})) << "the first quest decides";
    EXPECT_FALSE(QuestPanel::isTutorialList({&shortType}));
    // An empty list has no first quest to decide, and counts as an ordinary list.
    EXPECT_FALSE(QuestPanel::isTutorialList({}));
}

// --- In a run --------------------------------------------------------------------------------------

TEST_F(HudTest, ARunPresentsItsQuestsOnceSettledAndACompletedOneWithItsTick) {
    GameScene* scene = startRun(3);
    Quest* a = scene->getLogic()->getQuestA();
    Quest* b = scene->getLogic()->getQuestB();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(floatingTexts(scene).empty());
    step(60);
    // Both quests share one floating view, their texts joined by a line break in a single label,
    // so one entry is expected and not two.
    const std::string both = QuestPanel::questText(*a) + "\n" + QuestPanel::questText(*b);
    EXPECT_EQ(floatingTexts(scene), std::vector<std::string>{both}) << "once the frame ring is full";

    // Jump quests are reported with the height or distance of one jump, the others with an amount
    // to add, which the last argument of tryUpdateQuest tells apart.
    const bool jump = a->type == "high_jump" || a->type == "far_jump";
    // One short of the goal, so that adding 1 completes a counting quest, for example 299 + 1 of
    // 300. A jump quest gets the full amount in one report instead.
    a->progress = a->amount - 1;
    ASSERT_TRUE(scene->getLogic()->tryUpdateQuest(a->type, jump ? a->amount : 1, !jump));
    ASSERT_TRUE(a->completed);
    // Carries the completion from the logic to the floating texts and the pause popup, which are
    // checked next.
    scene->updateLogicQuests();
    const std::vector<std::string> texts = floatingTexts(scene);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.back(), QuestPanel::questText(*a)) << "the completed text glides past";
    // The newest view is the world's last child and the tick is the last child of that view, so
    // both lookups depend on the order in which they are added.
    eng::Node* view = scene->getWorld()->getChildren().back();
    auto* tick = dynamic_cast<eng::Sprite*>(view->getChildren().back());
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_complete")));
    EXPECT_TRUE(shows(scene->getPausePopup(), "quest_complete_a")) << "and the pause popup ticks it";
    EXPECT_FALSE(shows(scene->getPausePopup(), "quest_progress_a"));

    // The floating text crosses the canvas on the game clock, then leaves.
    const float start = view->getPositionX();
    step(60);
    EXPECT_LT(view->getPositionX(), start);
}

// Going to the background keeps the open quests' progress in the save; once
// every quest is completed (the reward is paid at the run's end) the slots
// are left as they were, so an app ended in the background loses no reward.
TEST_F(HudTest, GoingToTheBackgroundKeepsTheQuestsUntilTheirRewardIsPaid) {
    GameScene* scene = startRun(3);
    GameLogic* logic = scene->getLogic();
    Quest* a = logic->getQuestA();
    Quest* b = logic->getQuestB();
    ASSERT_TRUE(a && b);
    // A jump quest gets its current progress plus the value as a new best, other quests add the
    // value, so both kinds advance by the same step. The ASSERT inside leaves just the lambda, not
    // the test.
    auto report = [logic](Quest* quest, int value) {
        const bool jump = quest->type == "high_jump" || quest->type == "far_jump";
        ASSERT_TRUE(logic->tryUpdateQuest(quest->type, jump ? quest->progress + value : value, !jump));
    };
    report(a, a->amount);
    report(b, 1);
    // The rest needs one quest done and one open, so b must have an amount above 1.
    ASSERT_TRUE(a->completed && !b->completed);
    scene->onEnterBackground();
    EXPECT_EQ(GameState::getQuestType(0), "") << "the completed quest counts already";
    EXPECT_EQ(GameState::getQuestType(1), b->type);
    EXPECT_EQ(GameState::getQuestProgress(1), 1);

    report(b, b->amount);
    ASSERT_TRUE(logic->areAllQuestsCompleted());
    scene->onEnterBackground();
    EXPECT_EQ(GameState::getQuestType(1), b->type) << "left for the reward";
    // Still the 1 saved the first time although b has since reached its amount, which shows that
    // the second call did not write the slot.
    EXPECT_EQ(GameState::getQuestProgress(1), 1);
}

TEST_F(HudTest, BeforeTheLayerSwitchIsLearntThePausePopupShowsTheTutorialText) {
    // Comes before startRun, so that the run begins with the layer switch not yet learnt.
    setTutorials("10000000");
    GameScene* scene = startRun(3);
    PausePopup* popup = scene->getPausePopup();
    EXPECT_EQ(label(popup, "quest_text_a")->getText(), "Learn to dive and to switch between the hills");
    EXPECT_EQ(label(popup, "quests_header")->getText(), "Quest");
    // A refresh must not bring back the parts hidden for a tutorial text.
    scene->updateLogicQuests();
    for (const char* name : {"quest_progress_a", "quest_complete_a", "quests_reward"}) {
        EXPECT_FALSE(shows(popup, name)) << name;
    }
    // Longer than the 60 steps after which an ordinary run has presented its quests, so an empty
    // list does not just mean that it is too early.
    step(70);
    EXPECT_TRUE(floatingTexts(scene).empty()) << "a fresh player has no quests to present";
}

TEST_F(HudTest, TheOpenQuestsComeBackAtFourAfterEverySecondNight) {
    // Long enough for the opening text to be in the world already, which gives the count of one
    // that later counts are compared with.
    GameScene* scene = startRun(70);
    World* world = scene->getWorld();
    Quest* a = scene->getLogic()->getQuestA();
    Quest* b = scene->getLogic()->getQuestB();
    ASSERT_TRUE(a && b);
    // Set directly and without a refresh, so no completion text is added and b is the one quest
    // left open.
    a->completed = true;
    const std::size_t settled = floatingTexts(scene).size();
    ASSERT_EQ(settled, 1u);
    // The world counts nights at noon: 0 after the first, 1 after the second.
    auto passFour = [&] {
        // Just before four, so the few steps that follow carry the clock past it.
        world->setTimeOfDay(3.99f);
        step(5);
        return floatingTexts(scene);
    };
    // Just before noon, so the steps that follow cross it and the count of nights goes up by one.
    world->setTimeOfDay(11.99f);
    step(5);
    ASSERT_EQ(world->getCountNights(), 0);
    EXPECT_EQ(passFour().size(), settled) << "not after an even count";
    world->setTimeOfDay(11.99f);
    step(5);
    ASSERT_EQ(world->getCountNights(), 1);
    const std::vector<std::string> texts = passFour();
    // Exactly one view more than before: the count of 1 brings the text back where the count of 0
    // did not.
    ASSERT_EQ(texts.size(), settled + 1);
    EXPECT_EQ(texts.back(), QuestPanel::questText(*b)) << "only the quest still open";
}
