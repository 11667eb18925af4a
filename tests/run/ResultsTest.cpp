// The results of a run: the time line of the presentation on its own clock
// (stepped by hand), the decorations, the counting sounds, the highscore
// ring, the buttons and their layout, fast-forward, and the game-services
// answers the results wait for.

#include "run/EndOfRunFixture.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "game/GameLogic.h"
#include "kel/Button.h"
#include "menu/InfoMarker.h"
#include "menu/MenuScene.h"
#include "services/AdsPopup.h"
#include "sound/SoundEngineImpl.h"
#include "ui/FastLabel.h"

namespace {

// The tests reach the results in two ways: presentAlone with a made-up run, whose time line is
// moved by advanceTo, or startEndedRun with a real death, where frames move everything. The time
// line checks use advanceTo alone, because _clock does not count what frames add.
class ResultsTest : public EndOfRunTest {
protected:
    // A results popup of its own over a fresh run, presenting `run`; its
    // clock stands at 0 and moves only by advanceTo.
    ResultsPopup* presentAlone(const ResultsPopup::Run& run) {
        GameScene* scene = startRun(3);
        ResultsPopup* popup = ResultsPopup::create({});
        scene->getHudLayer()->addChild(popup, 5);
        popup->present(run);
        _clock = 0;
        // An action's first update only starts it and moves nothing. Spending that on a step of 0
        // keeps _clock equal to the time the actions have really run.
        popup->getPresentationActionManager()->update(0); // the actions' first step
        return popup;
    }
    // Steps the popup's presentation clock by hand to `seconds` after present().
    void advanceTo(ResultsPopup* popup, float seconds) {
        // The clock is a sum of 0.01 steps and carries rounding errors; the half step of slack
        // stops it from taking one step too many or too few. Time only goes forward: a target
        // already passed does nothing, so callers must ask for rising times.
        while (_clock + 0.005f < seconds) {
            popup->getPresentationActionManager()->update(0.01f);
            _clock += 0.01f;
        }
    }
    // The cast is unchecked: the name must belong to a label that exists on the popup.
    static FastLabel* label(ResultsPopup* popup, const std::string& name) {
        return static_cast<FastLabel*>(popup->getChildByName(name));
    }
    static int countNamed(ResultsPopup* popup, const std::string& prefix) {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a test for the prefix. Only direct children are counted.
        for (eng::Node* child : popup->getChildren()) n += child->getName().rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // The indices of the counting sounds started since the test began, in order.
    static std::vector<int> counterSounds() {
        std::vector<int> indices;
        for (const std::string& call : sounds().calls) {
            for (int i = 0; i < 4; ++i) {
                // The recorded calls hold file names, so each index is turned into its sound's
                // file before comparing. Other sounds match none of the four and are skipped.
                if (call == "playEffect " + SoundEngineImpl::fileFor("game_over_popup_counter_" + std::to_string(i)))
                    indices.push_back(i);
            }
        }
        return indices;
    }
    // A run that died without the berries tutorial: its results show.
    GameScene* startEndedRun() {
        // The 0 leaves the berries tutorial undone, and without it a death leads straight to the
        // results instead of the continue offer.
        setTutorials("11111011");
        GameScene* scene = startRun(60);
        die(scene);
        return scene;
    }

    // Seconds for which the latest popup from presentAlone has been advanced. There is one clock
    // for the fixture, so an earlier popup can no longer be advanced once a new one is presented.
    float _clock = 0;
};

// --- The time line ---------------------------------------------------------------------------------------

struct TimelineCase {
    const char* name;
    int berryBoostBonus;
    bool questsCompleted;
    // Seconds by which the bonus tags push back all that follows: 1.5 for one tag, and 2.5 rather
    // than 3 for both, as the second adds just one second.
    float bonusTime;
};

class ResultsTimelineTest : public ResultsTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(ResultsTimelineTest, HeaderRowsTotalAndEqualsSignComeAtTheirTimesAfterTheBonusTags) {
    ResultsPopup::Run run;
    run.score = 2260;
    run.distance = 1000;
    run.berryBoostBonus = GetParam().berryBoostBonus;
    run.questsCompleted = GetParam().questsCompleted;
    // The reward is set in every case, even without completed quests: with "NoBonus" the time
    // stays 0, so the amount alone brings no tag.
    run.questReward = 40;
    ResultsPopup* popup = presentAlone(run);
    const float t = GetParam().bonusTime;
    EXPECT_FLOAT_EQ(popup->getBonusTime(), t);

    FastLabel* header = label(popup, "header");
    FastLabel* distance = label(popup, "label_passed_distance");
    FastLabel* total = label(popup, "result");
    FastLabel* equals = label(popup, "result_equals");
    // Each event is caught between two times, one just before it and one just after. With both
    // tags T is 2.5 s, so the header is still hidden at 2.89 s and has begun to fade in at 2.92 s.
    advanceTo(popup, t + 0.39f);
    EXPECT_EQ(header->getOpacity(), 0);
    advanceTo(popup, t + 0.42f);
    EXPECT_GT(header->getOpacity(), 0) << "the header at T + 0.4 s";
    advanceTo(popup, t + 0.79f);
    EXPECT_EQ(distance->getText(), "");
    advanceTo(popup, t + 0.81f);
    // The text is typed letter by letter, so just after its start the label holds one character;
    // the whole text is checked at the end.
    EXPECT_EQ(distance->getText(), LOCALE.at("result_passed_distance").substr(0, 1)) << "typed from T + 0.8 s";
    advanceTo(popup, t + 5.09f);
    EXPECT_EQ(total->getText(), "");
    EXPECT_EQ(equals->getOpacity(), 0);
    advanceTo(popup, t + 5.11f);
    EXPECT_EQ(total->getText(), LOCALE.at("result_total_score").substr(0, 1)) << "the total typed from T + 5.1 s";
    advanceTo(popup, t + 5.50f);
    EXPECT_EQ(equals->getOpacity(), 0);
    advanceTo(popup, t + 5.55f);
    EXPECT_GT(equals->getOpacity(), 0) << "its equals sign at T + 5.52 s";
    // The total's label and equals sign are already there, but its value is still to be counted,
    // so the popup does not report itself done.
    EXPECT_FALSE(popup->hasCounted());
    advanceTo(popup, t + 7);
    EXPECT_EQ(total->getText(), LOCALE.at("result_total_score"));
    // The total is the score handed in with the run; the popup does not add it up from the rows,
    // which here hold only a distance.
    EXPECT_EQ(label(popup, "result_value")->getText(), "2260");
    EXPECT_EQ(label(popup, "value_passed_distance")->getText(), "1000 m") << "metres counted with their unit";
    EXPECT_TRUE(popup->hasCounted());
}

INSTANTIATE_TEST_SUITE_P(BonusTags, ResultsTimelineTest,
                         ::testing::Values(TimelineCase{"NoBonus", 0, false, 0},
                                           TimelineCase{"BerryBoost", 3, false, 1.5f},
                                           TimelineCase{"CompletedQuests", 0, true, 1.5f},
                                           TimelineCase{"Both", 3, true, 2.5f}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ResultsTest, EachMultiplierFadesInAfterItsRowsDelay) {
    ResultsPopup* popup = presentAlone({});
    for (std::size_t i = 0; i < ResultsPopup::ROWS.size(); ++i) {
        FastLabel* multiplier = label(popup, std::string("multiplier_") + ResultsPopup::ROWS[i]);
        // A run without bonuses has T = 0, so these are times from the start: a row with a delay
        // of 2 gets its multiplier at 4.9 s. As the clock cannot go back, the delays must rise
        // from row to row, by at least 0.25 to keep the checks of two rows apart.
        const float at = 4.5f + 0.2f * ResultsPopup::ROW_DELAYS[i];
        advanceTo(popup, at - 0.02f);
        EXPECT_EQ(multiplier->getOpacity(), 0) << ResultsPopup::ROWS[i];
        advanceTo(popup, at + 0.03f);
        EXPECT_GT(multiplier->getOpacity(), 0) << ResultsPopup::ROWS[i];
        EXPECT_EQ(multiplier->getText(),
                  std::to_string(GameLogic::getScoreMultiplier(ResultsPopup::ROWS[i])) + LOCALE.at("multiply_sign"));
    }
}

// --- Decorations -----------------------------------------------------------------------------------------

struct DecorationCase {
    const char* name;
    // The first three numbers are what the run collected; the rest is what the card should show.
    // Icons are capped: 7 berries give 5 and 10 fireflies give 4, while smaller numbers show one
    // each.
    int berries, obstacles, fireflies;
    int berryIcons;
    // In the order boar, bear, wolf, as the test collects them. Two obstacles bring the first two
    // and five bring all three.
    std::vector<std::string> animals;
    int fireflyIcons;
};

class ResultsDecorationTest : public ResultsTest, public ::testing::WithParamInterface<DecorationCase> {};

TEST_P(ResultsDecorationTest, TheRunsBerriesAnimalsAndFirefliesDecorateTheCard) {
    const DecorationCase& c = GetParam();
    ResultsPopup::Run run;
    run.berries = c.berries;
    run.obstacles = c.obstacles;
    run.fireflies = c.fireflies;
    ResultsPopup* popup = presentAlone(run);
    // Counted before the clock moves: the decorations are made by present() and only revealed
    // later.
    EXPECT_EQ(countNamed(popup, "decoration_berry_"), c.berryIcons);
    EXPECT_EQ(countNamed(popup, "decoration_firefly_"), c.fireflyIcons);
    std::vector<std::string> animals;
    for (const char* animal : {"boar", "bear", "wolf"}) {
        if (popup->getChildByName(std::string("decoration_") + animal)) animals.push_back(animal);
    }
    EXPECT_EQ(animals, c.animals);
    // They arrive after their rows; the animals pop out of their bushes with
    // their sound.
    advanceTo(popup, 6);
    for (int i = 0; i < c.berryIcons; ++i) {
        EXPECT_EQ(popup->getChildByName("decoration_berry_" + std::to_string(i))->getOpacity(), 255);
    }
    for (const std::string& animal : c.animals) {
        eng::Node* node = popup->getChildByName("decoration_" + animal);
        EXPECT_EQ(node->getOpacity(), 255) << animal;
        EXPECT_EQ(node->getLocalZOrder(), -1) << "behind the card";
        EXPECT_TRUE(played("game_over_popup_" + animal)) << animal;
        EXPECT_EQ(node->getChildByName("animal")->getPosition(), eng::Vec2(0, 0)) << animal << " out of its bush";
    }
    // The wolf is the last to join, so it is there only when all three are. This also catches its
    // sound being played on a card without a wolf.
    EXPECT_EQ(played("game_over_popup_wolf"), c.animals.size() == 3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResultsDecorationTest,
    ::testing::Values(DecorationCase{"SevenBerriesTwoObstaclesTenFireflies", 7, 2, 10, 5, {"boar", "bear"}, 4},
                      DecorationCase{"Nothing", 0, 0, 0, 0, {}, 0},
                      DecorationCase{"ThreeBerriesFiveObstaclesOneFirefly", 3, 5, 1, 3, {"boar", "bear", "wolf"}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Sounds ---------------------------------------------------------------------------------------------------

TEST_F(ResultsTest, TheCountingSoundsCycleThroughTheirFourAcrossRowsAndRuns) {
    // The index outlives popups and so also tests run earlier in the process; the test starts from
    // where it finds it instead of from 0.
    const int first = ResultsPopup::getCounterSoundIndex();
    ResultsPopup* popup = presentAlone({});
    EXPECT_TRUE(played("game_over_popup")) << "the results jingle";
    advanceTo(popup, 7);
    std::vector<int> expected;
    // If the first index is 2, the seven sounds are 2, 3, 0, 1, 2, 3, 0 and the next popup begins
    // with 1.
    for (int i = 0; i < 7; ++i) expected.push_back((first + i) % 4); // six rows and the total
    EXPECT_EQ(counterSounds(), expected);

    // The next run goes on where this one stopped.
    ResultsPopup* next = presentAlone({});
    _clock = 0;
    // One second is enough for the first row's sound but not for the second's. The earlier popup's
    // clock is left alone, so it adds nothing to the list.
    advanceTo(next, 1.0f);
    expected.push_back((first + 7) % 4);
    EXPECT_EQ(counterSounds(), expected);
}

// --- The highscore ring -----------------------------------------------------------------------------------------

TEST_F(ResultsTest, ANewHighscoreSendsItsLettersRoundTheCardBetweenFrontAndBack) {
    ResultsPopup::Run run;
    // The flag alone brings the ring; the popup does not compare the score with anything.
    run.newHighscore = true;
    ResultsPopup* popup = presentAlone(run);
    eng::Node* front = popup->getRingFront();
    eng::Node* back = popup->getRingBack();
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    // Children with a negative z order are drawn behind their parent, so the two halves of the
    // ring lie on either side of the card.
    EXPECT_GT(front->getLocalZOrder(), 0);
    EXPECT_LT(back->getLocalZOrder(), 0);
    advanceTo(popup, 5.45f);
    EXPECT_FALSE(played("game_over_popup_highscore"));
    advanceTo(popup, 5.6f);
    EXPECT_TRUE(played("game_over_popup_highscore"));
    advanceTo(popup, 7);
    EXPECT_EQ(front->getOpacity(), 255);

    // Each letter is a node with one label; the shadow stays in front.
    auto letters = [](eng::Node* side) {
        std::vector<eng::Node*> found;
        for (eng::Node* child : side->getChildren()) {
            // The shadow has no label as its first child and is left out by this test, or it would
            // be counted as a letter that never changes sides.
            if (!child->getChildren().empty() && dynamic_cast<FastLabel*>(child->getChildren().front()))
                found.push_back(child);
        }
        return found;
    };
    const std::size_t count = letters(front).size() + letters(back).size();
    EXPECT_EQ(count, LOCALE.at("result_new_highscore").size()) << "one letter per UTF-16 unit of an ASCII text";
    // Keyed by the node itself: a letter changes sides by moving to the other parent. If it were
    // made anew each time, the map would end up with more entries than there are letters.
    std::map<eng::Node*, std::set<eng::Node*>> sides;
    float lastRotation = popup->getRing()->getRotation();
    bool turned = false;
    // Twelve seconds of frames, long enough for every letter to be seen on both sides.
    for (int frame = 0; frame < 12 * 60; ++frame) {
        step(1);
        for (eng::Node* side : {front, back}) {
            for (eng::Node* letter : letters(side)) sides[letter].insert(side);
        }
        turned = turned || popup->getRing()->getRotation() != lastRotation;
        lastRotation = popup->getRing()->getRotation();
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(letters(front).size() + letters(back).size(), count);
    ASSERT_EQ(sides.size(), count);
    for (const auto& [letter, seen] : sides) EXPECT_EQ(seen.size(), 2u) << "every letter passes behind the card";
}

TEST_F(ResultsTest, ARunWithoutANewHighscoreHasNoRingAndNoHighscoreSound) {
    ResultsPopup* popup = presentAlone({});
    // Well past 5.6 s, by which time a new highscore would have been heard.
    advanceTo(popup, 8);
    EXPECT_EQ(popup->getRingFront(), nullptr);
    EXPECT_EQ(popup->getRingBack(), nullptr);
    EXPECT_FALSE(played("game_over_popup_highscore"));
}

// --- Buttons ------------------------------------------------------------------------------------------------------

TEST_F(ResultsTest, ThreeButtonsSitSideBySideUnderTheCardTwoWithoutTheHighscores) {
    ResultsPopup* popup = presentAlone({});
    const float w = popup->getContentSize().width, h = popup->getContentSize().height;
    const char* names[] = {"restart", "back_to_shop", "highscores"};
    for (int i = 0; i < 3; ++i) {
        kel::Button* button = popup->getButton(names[i]);
        EXPECT_EQ(button->getName(), std::string("button_") + names[i]);
        // Positions are measured from the card's centre: -0.45 w, 0 and 0.45 w. Vertically the
        // button's centre lies 0.65 of its height below the card's edge, which leaves a gap of
        // 0.15 of its height.
        EXPECT_NEAR(button->getPositionX(), (i - 1) * 0.45f * w, 1e-3f) << names[i];
        EXPECT_NEAR(button->getPositionY(), -0.5f * h - 0.65f * button->getContentSize().height, 1e-3f);
    }
    popup->setHighscoresButtonVisible(false);
    // The remaining two keep their distance of 0.45 w and are centred again, hence half of it to
    // either side.
    popup->relocateButtons();
    EXPECT_NEAR(popup->getButton("restart")->getPositionX(), -0.225f * w, 1e-3f);
    EXPECT_NEAR(popup->getButton("back_to_shop")->getPositionX(), 0.225f * w, 1e-3f);
}

TEST_F(ResultsTest, TheShopButtonsMarkerShowsWhenAnUpgradeIsAffordable) {
    for (const bool affordable : {false, true}) {
        ResultsPopup::Run run;
        run.upgradePurchasable = affordable;
        ResultsPopup* popup = presentAlone(run);
        // The marker is hidden at first in both cases and appears only as the presentation runs.
        EXPECT_FALSE(popup->getUpgradeMarker()->isShown());
        advanceTo(popup, 1);
        EXPECT_EQ(popup->getUpgradeMarker()->isShown(), affordable);
    }
}

// --- The end of a run in the scene ---------------------------------------------------------------------------------

TEST_F(ResultsTest, ARunEndsWithTheResultsAndALoginStateWhoseAnswerUploadsTheScores) {
    // With the old highscore at 0, any score above it is a new one, which the ring further down
    // depends on.
    GameState::setHighscore(0);
    GameScene* scene = startRun(60);
    setTutorials("11111011");
    // Entering the run already asks for the login state. Clearing here makes sure that the request
    // found below comes from the end of the run.
    sent().clear();
    die(scene);
    ASSERT_TRUE(scene->getResultsPopup()->isShowing()) << "no offer before the berries tutorial";
    EXPECT_FALSE(scene->getContinueOffer()->getPopup()->isShowing());
    EXPECT_EQ(scene->getEndedRuns(), 1);
    EXPECT_TRUE(wasSent("requestGameServicesLoginState "));
    const int highscore = GameState::getHighscore();
    ASSERT_GT(highscore, 0);
    EXPECT_EQ(scene->getLastScore(), highscore);
    ASSERT_NE(scene->getResultsPopup()->getRingFront(), nullptr) << "a new highscore";

    // Cleared again, so that the uploads can only be the reaction to the answer that follows.
    sent().clear();
    receive("onReceivedGameServicesLoginState", "{\"loggedIn\":true}");
    step(1);
    EXPECT_TRUE(wasSent("uploadGameServicesScore {\"list\":\"scores\",\"score\":" + std::to_string(highscore) + "}"));
    EXPECT_TRUE(wasSent("uploadGameServicesScore {\"list\":\"distance\",\"score\":" +
                        std::to_string(GameState::getTopDistance()) + "}"));
    EXPECT_TRUE(scene->getResultsPopup()->getButton("highscores")->isVisible());
    step(8 * 60);
    EXPECT_EQ(running(), scene) << "the results wait for the player";
}

TEST_F(ResultsTest, ATapOnceTheResultsAreOpaqueCountsTheRestTwentyTimesFaster) {
    GameScene* scene = startEndedRun();
    ResultsPopup* results = scene->getResultsPopup();
    ASSERT_TRUE(results->isShowing());
    // Kept because the popup forgets the number, setting it to -1, as soon as fast-forward begins,
    // while the sound itself is still fading out.
    const int jingle = results->getJingle();
    ASSERT_NE(jingle, -1);
    fingerDown(FIRST, 0.25f, 0.5f);
    fingerUp(FIRST);
    step(1);
    EXPECT_FALSE(results->isFastForward()) << "not before the card is opaque";
    // The card pops up on the engine's clock in half a second.
    int frames = 1;
    for (; frames < 60 && !results->isOpaque(); ++frames) step(1);
    EXPECT_NEAR(frames / 60.0f, 0.55f, 0.1f);
    // Makes sure that the counting is still under way, so that its end below is owed to
    // fast-forward.
    EXPECT_FALSE(results->hasCounted());
    back();
    EXPECT_TRUE(results->isFastForward()) << "the back key asks for it too";
    // Two probes moving for a second: one on the results' clock, one on the
    // engine's.
    eng::Node* fast = eng::Node::create();
    eng::Node* normal = eng::Node::create();
    scene->getHudLayer()->addChild(fast);
    scene->getHudLayer()->addChild(normal);
    // The manager has to be set before the action is started, so that the action runs on the
    // results' clock. Both probes move 100 units a second.
    fast->setActionManager(results->getPresentationActionManager());
    for (eng::Node* probe : {fast, normal}) probe->runAction(eng::MoveBy::create(10, {1000, 0}));
    step(1); // the probes' first step
    EXPECT_EQ(results->getJingle(), -1);
    // Six frames are a tenth of a second: 10 units for the normal probe and 200 for the fast one.
    step(6);
    EXPECT_NEAR(fast->getPositionX(), 100 * 20 * 6 / 60.0f, 1.0f) << "twenty times as fast";
    EXPECT_NEAR(normal->getPositionX(), 100 * 6 / 60.0f, 1.0f) << "everything else at its speed";
    step(34);
    EXPECT_FLOAT_EQ(sounds().effect(jingle).volume, 0) << "the jingle faded out";
    // About 0.6 s passed at normal speed, then 40 frames at twenty times:
    // the total (5.1 s) is long typed and counted.
    EXPECT_TRUE(results->hasCounted());
    EXPECT_EQ(label(results, "result_value")->getText(), std::to_string(scene->getLastScore()));
}

TEST_F(ResultsTest, RestartStartsANewRun) {
    GameScene* scene = startEndedRun();
    // The buttons are locked while the card pops up, so an immediate press would not be taken.
    ASSERT_EQ(pressWhenReady("results.restart"), Status::READY);
    EXPECT_TRUE(played("button_normal"));
    step(1);
    GameScene* next = running();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, scene);
    EXPECT_FALSE(next->isDying());
}

TEST_F(ResultsTest, TheShopButtonLeavesForTheMenusShop) {
    startEndedRun();
    ASSERT_EQ(pressWhenReady("results.shop"), Status::READY);
    EXPECT_TRUE(played("button_back"));
    // Gives the change of scene time to finish before the running scene is looked at.
    step(40);
    auto* menu = dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrentView(), "shop");
    // The shop is open for use: its back button answers (the ads popup of a
    // fresh menu closed first).
    if (menu->getAdsPopup()->isShowing()) {
        // The close button may take a while to become available, so up to ten seconds of frames
        // are allowed instead of one.
        ASSERT_EQ(pressWhenReady("ads.close", 600), Status::READY);
    }
    EXPECT_EQ(pressWhenReady("shop.back"), Status::READY);
}

TEST_F(ResultsTest, TheHighscoresButtonSignsInAndShowsTheLeaderboardsOnceSignedIn) {
    GameScene* scene = startEndedRun();
    step(60);
    sent().clear();
    ASSERT_EQ(pressWhenReady("results.highscores"), Status::READY);
    // The whole list is compared, so the order counts: the busy animation is shown before the
    // login is asked for, and nothing else is sent.
    EXPECT_EQ(sent(), (std::vector<std::string>{"setBusyAnimation {\"visible\":true}", "loginToGameServices "}));
    // Busy: a second press asks nothing.
    sent().clear();
    step(20);
    // The button itself still takes the press; it is the action behind it that does nothing while
    // the game is busy.
    ASSERT_EQ(press("results.highscores"), Status::READY);
    EXPECT_TRUE(sent().empty());

    receive("onReceivedGameServicesLoginState", "{\"loggedIn\":true}");
    step(1);
    EXPECT_TRUE(wasSent("requestGameServicesHighscores {\"list\":\"\"}"));
    EXPECT_TRUE(GameState::hasAutomaticGameServicesLogin());
    // The request was answered: the next answer shows nothing.
    PlatformBridge::setBusy(false);
    sent().clear();
    receive("onReceivedGameServicesLoginState", "{\"loggedIn\":true}");
    step(1);
    EXPECT_FALSE(wasSent("requestGameServicesHighscores {\"list\":\"\"}"));
    EXPECT_EQ(running(), scene);
}

TEST_F(ResultsTest, ARefusedSignInClearsTheHighscoresRequest) {
    startEndedRun();
    ASSERT_EQ(pressWhenReady("results.highscores"), Status::READY);
    receive("onReceivedGameServicesLoginState", "{\"loggedIn\":false}");
    step(1);
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_FALSE(GameState::hasAutomaticGameServicesLogin());
    // A later successful login must not open the leaderboards, because the refusal has dropped the
    // player's request.
    sent().clear();
    receive("onReceivedGameServicesLoginState", "{\"loggedIn\":true}");
    step(1);
    EXPECT_FALSE(wasSent("requestGameServicesHighscores {\"list\":\"\"}"));
}

struct FriendsCase {
    const char* name;
    const char* tutorials;
    bool showFriends;
    // Whether the first positive answer should bring the request; the second one never should.
    bool requested;
};

class FriendsRequestTest : public ResultsTest, public ::testing::WithParamInterface<FriendsCase> {};

TEST_P(FriendsRequestTest, TheFriendsDistancesAreAskedForOnceAfterSigningIn) {
    // Both settings are made before the run starts, so they hold from the moment it asks for the
    // login state.
    setTutorials(GetParam().tutorials);
    GameState::setShowFriendsOn(GetParam().showFriends);
    startRun(3);
    EXPECT_TRUE(wasSent("requestGameServicesLoginState ")) << "on entering";
    for (int answer = 0; answer < 2; ++answer) {
        // Cleared for each answer, so that the request sent after the first is not found again
        // after the second.
        sent().clear();
        receive("onReceivedGameServicesLoginState", "{\"loggedIn\":true}");
        step(1);
        EXPECT_EQ(wasSent("requestGameServicesFriendsDistanceHighscores {\"cachedImagesList\":\"\"}"),
                  GetParam().requested && answer == 0)
            << "answer " << answer;
    }
}

// The last two cases each fail one condition: the friends must be switched on and the berries
// tutorial must be done.
INSTANTIATE_TEST_SUITE_P(Settings, FriendsRequestTest,
                         ::testing::Values(FriendsCase{"Shown", "11111111", true, true},
                                           FriendsCase{"NotShown", "11111111", false, false},
                                           FriendsCase{"BeforeTheBerriesTutorial", "11111011", true, false}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
