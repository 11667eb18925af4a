// The player's input in a run, through the real dispatcher: when it counts,
// the dive's own finger and the layer switch of a second one, the back key,
// the trip to the background, the pause button and the pause popup's
// buttons pressed by name, and a dying run that nothing pauses.

#include "hud/HudFixture.h"

#include "app/AppDelegate.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListener.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/GameLogic.h"
#include "game/World.h"
#include "kel/Button.h"
#include "menu/MenuScene.h"
#include "sound/SoundEngine.h"

namespace {

using Status = shell::UiAutomation::PressStatus;

// A trip to the background and back, as the application delegate reports
// it (the sound engine pauses and resumes everything on the way).
void tripToBackground() {
    // The two events follow each other with no step between them, so the run gets no update while
    // it is away. What a test checks right after the trip is the work of the listeners alone.
    eng::EventDispatcher& events = eng::Application::getInstance().getEventDispatcher();
    events.dispatchCustomEvent(AppDelegate::EVENT_DID_ENTER_BACKGROUND);
    events.dispatchCustomEvent(AppDelegate::EVENT_WILL_ENTER_FOREGROUND);
}

// Whether the creature flies above the other layer's ground, where a tap
// switches it over.
bool aboveOtherGround(GameScene* scene) {
    // The two layers have separate node spaces, so the creature's position goes from its own layer
    // to world space and from there into the other layer before it is compared with that layer's
    // ground.
    Character* character = scene->getCharacter();
    TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
    TerrainLayer* other = scene->getTerrainLayer(!character->isInForeground());
    const eng::Vec2 p = other->convertToNodeSpace(layer->convertToWorldSpace(character->getPosition()));
    // The creature's lower edge must clear the ground by more than 2 units. With a height of 40
    // and p.y = 100, the ground has to lie below 100 - 20 - 2 = 78.
    return other->getHeightAtPositionX(p.x) < p.y - character->getContentSize().height * 0.5f - 2.0f;
}

} // namespace

// The run is advanced one update at a time, and the same inputs are tried at each stage, so the
// test pins the exact update at which they begin to count.
TEST_F(HudTest, InputCountsFromTheThirdUpdateOn) {
    GameScene* scene = startRun(1);
    tripToBackground();
    EXPECT_FALSE(scene->isPaused()) << "the first update refuses to pause";

    step(1);
    fingerDown(FIRST, 0.25f, 0.5f);
    EXPECT_FALSE(scene->getCharacter()->isDiving()) << "the second update still ignores touches";
    // The finger is lifted although its touch was ignored, so that the press after the third
    // update is a new touch from the same source and not the old one still held.
    fingerUp(FIRST);
    back();
    EXPECT_FALSE(scene->isPaused()) << "and the back key";
    EXPECT_TRUE(scene->isInputBlocked());

    step(1);
    EXPECT_FALSE(scene->isInputBlocked());
    fingerDown(FIRST, 0.25f, 0.5f);
    EXPECT_TRUE(scene->getCharacter()->isDiving()) << "from the third update on a touch dives";
    fingerUp(FIRST);
    EXPECT_FALSE(scene->getCharacter()->isDiving());
    back();
    EXPECT_TRUE(scene->isPaused());
}

TEST_F(HudTest, ASecondFingerSwitchesTheLayerWhileTheFirstHoldsTheDive) {
    GameScene* scene = startRun(3);
    Character* character = scene->getCharacter();
    // A leap high into the air, above both layers' hills.
    const float w = static_cast<float>(scene->getCanvasWidth());
    // The velocity is given in canvas widths, so the leap keeps its proportions whatever the
    // canvas size.
    character->getBody()->setVelocity({0.4f * w, 1.2f * w});
    // The loop stops at the first frame in which a switch is possible, and gives up after 120 so
    // that a leap that falls short ends in the assertion below and not in an endless wait.
    for (int frame = 0; frame < 120 && !aboveOtherGround(scene); ++frame) step(1);
    ASSERT_TRUE(aboveOtherGround(scene)) << "the creature never flew above the other layer";

    fingerDown(FIRST, 0.25f, 0.5f);
    ASSERT_TRUE(character->isDiving());
    // The id is kept because isDiving() alone could not tell whether the second finger had taken
    // the dive over. -1 means that no touch holds it.
    const int diveTouch = scene->getDiveTouchId();
    ASSERT_NE(diveTouch, -1);
    const bool wasInForeground = character->isInForeground();
    fingerDown(SECOND, 0.75f, 0.5f);
    EXPECT_NE(character->isInForeground(), wasInForeground) << "the second finger switches the layer";
    EXPECT_TRUE(character->isDiving()) << "while the first still dives";
    EXPECT_EQ(scene->getDiveTouchId(), diveTouch);
    fingerUp(SECOND);
    EXPECT_TRUE(character->isDiving()) << "lifting the second finger does not stop the dive";
    fingerUp(FIRST);
    EXPECT_FALSE(character->isDiving());
}

TEST_F(HudTest, TheRightHalfBeginsExactlyAtHalfTheScreenAndTheDiveKeepsItsFinger) {
    GameScene* scene = startRun(3);
    Character* character = scene->getCharacter();
    // fingerDown() takes fractions and multiplies them by the width again, so the integer half is
    // divided by the width here. For a width of 1000 the two presses land on pixel 500, which is
    // right, and pixel 499, which is left.
    const float half = static_cast<float>(SCREEN_WIDTH / 2) / static_cast<float>(SCREEN_WIDTH);
    const float pixel = 1.0f / static_cast<float>(SCREEN_WIDTH);

    fingerDown(FIRST, half, 0.5f);
    EXPECT_FALSE(character->isDiving()) << "x = SCREEN_WIDTH / 2 is the right half";
    fingerUp(FIRST);
    fingerDown(FIRST, half - pixel, 0.5f);
    EXPECT_TRUE(character->isDiving()) << "a pixel left of it dives";
    const int diveTouch = scene->getDiveTouchId();
    fingerDown(SECOND, 0.1f, 0.5f);
    EXPECT_EQ(scene->getDiveTouchId(), diveTouch) << "a second finger on the left does not take the dive over";
    // Lifting a finger that never got the dive must not end it: the release has to be matched with
    // the touch that started the dive, not with the half of the screen it happens on.
    fingerUp(SECOND);
    EXPECT_TRUE(character->isDiving());
    fingerUp(FIRST);
    EXPECT_FALSE(character->isDiving());
}

TEST_F(HudTest, TheBackKeyPausesAndResumesAndNoOtherListenerHearsIt) {
    GameScene* scene = startRun(30);
    int heardBack = 0;
    auto* later = eng::EventListenerKeyboard::create();
    // back() sends a press and a release, and only the release is counted here. The count stays 0
    // only if the run stops the event before this listener's turn.
    later->onKeyReleased = [&](eng::KeyCode key, eng::Event*) {
        if (key == eng::KeyCode::BACK) ++heardBack;
    };
    eng::EventDispatcher& events = eng::Application::getInstance().getEventDispatcher();
    events.addEventListenerWithFixedPriority(later, 5);

    // The dive is under way when the pause comes, so the checks below can see the pause end it
    // while the finger is still down.
    fingerDown(FIRST, 0.25f, 0.5f);
    ASSERT_TRUE(scene->getCharacter()->isDiving());
    back();
    EXPECT_TRUE(scene->isPaused());
    EXPECT_FALSE(scene->getCharacter()->isDiving()) << "pausing lets go of the dive";
    EXPECT_EQ(scene->getDiveTouchId(), -1);
    fingerUp(FIRST);
    PausePopup* popup = scene->getPausePopup();
    EXPECT_TRUE(popup->isShowing());
    // The id is copied because the scene resets its own to -1 on resuming, while the sound itself
    // still has to be followed until its fade-out is over.
    const int jingle = scene->getPauseJingle();
    ASSERT_NE(jingle, -1);
    EXPECT_EQ(sounds().effect(jingle).file, SoundEngineImpl::fileFor("jingle_pause"));
    EXPECT_TRUE(sounds().effect(jingle).loop);
    step(40);
    EXPECT_EQ(popup->getOpacity(), 255);
    EXPECT_NEAR(sounds().effect(jingle).volume, 0.33f, 1e-4f) << "the jingle fades in to a third";

    fingerDown(FIRST, 0.25f, 0.5f);
    EXPECT_FALSE(scene->getCharacter()->isDiving()) << "a paused run takes no touch";
    fingerUp(FIRST);

    back();
    EXPECT_FALSE(scene->isPaused());
    // isShowing() turns false as soon as the run resumes, but the popup may stay visible while it
    // animates away, so isVisible() is checked only after the wait.
    EXPECT_FALSE(popup->isShowing());
    EXPECT_EQ(scene->getPauseJingle(), -1);
    step(40);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(SoundEngine::isRunning(jingle)) << "the jingle faded out and stopped";
    EXPECT_EQ(heardBack, 0) << "the run stops the back key's event";
    // The callback writes to heardBack, a local of this test, so the listener must leave the
    // application's dispatcher before the test returns.
    events.removeEventListener(later);
}

TEST_F(HudTest, GoingToTheBackgroundPausesTheRun) {
    GameScene* scene = startRun(30);
    tripToBackground();
    EXPECT_TRUE(scene->isPaused());
    EXPECT_TRUE(scene->getPausePopup()->isShowing());
    // The run is already paused here, so this trip would resume it if the handler toggled the
    // pause instead of setting it.
    tripToBackground();
    EXPECT_TRUE(scene->isPaused()) << "a second trip keeps it paused";
}

TEST_F(HudTest, ThePauseButtonAndThePopupsButtonsPauseResumeAndSwitchTheSound) {
    GameScene* scene = startRun(30);
    EXPECT_EQ(press("pause.resume"), Status::HIDDEN) << "the popup's buttons are hidden while the run plays";
    ASSERT_EQ(press("hud.pause"), Status::READY);
    EXPECT_TRUE(scene->isPaused());
    // The press on the pause button ran a single frame, so the popup is still in motion. Only "not
    // READY" is required, as the exact reason is not what matters; the 20 steps below let it
    // settle.
    EXPECT_NE(press("pause.resume"), Status::READY) << "not while the popup pops up";
    EXPECT_TRUE(scene->isPaused());
    step(20);

    // The pause button stays usable over the popup, and resumes.
    EXPECT_FALSE(scene->getHud()->getPauseButton()->isLocked());
    ASSERT_EQ(press("hud.pause"), Status::READY);
    EXPECT_FALSE(scene->isPaused());
    // The sound tells the two ways of resuming apart: the pause button plays button_back, the
    // popup's own button plays button_normal. Each count is 1 because each way has been used once
    // so far.
    EXPECT_EQ(timesPlayed("button_back"), 1u);
    step(20);

    press("hud.pause");
    step(20);
    ASSERT_EQ(press("pause.resume"), Status::READY);
    EXPECT_FALSE(scene->isPaused());
    EXPECT_EQ(timesPlayed("button_normal"), 1u);
    step(20);

    press("hud.pause");
    step(20);
    kel::Button* sound = scene->getPausePopup()->getButton("sound");
    // The picture is the first child of the button's content. The pointer is fetched once and used
    // after both presses, so the button has to swap the frame on this same sprite.
    auto* picture = dynamic_cast<eng::Sprite*>(sound->getContent()->getChildren().front());
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();
    ASSERT_EQ(press("pause.sound"), Status::READY);
    EXPECT_FALSE(GameState::areSoundsOn());
    EXPECT_TRUE(SoundEngine::areSoundsMuted());
    EXPECT_TRUE(SoundEngine::isMusicMuted());
    EXPECT_TRUE(picture->isFrameDisplayed(frames->getSpriteFrameByName("button_sound_off")));
    // The second press must undo all of the first: the saved setting, the effects, the music and
    // the picture.
    ASSERT_EQ(press("pause.sound"), Status::READY);
    EXPECT_TRUE(GameState::areSoundsOn());
    EXPECT_FALSE(SoundEngine::areSoundsMuted());
    EXPECT_FALSE(SoundEngine::isMusicMuted());
    EXPECT_TRUE(picture->isFrameDisplayed(frames->getSpriteFrameByName("button_sound_on")));
    EXPECT_TRUE(scene->isPaused()) << "switching the sound keeps the pause";

    ASSERT_EQ(press("pause.close"), Status::READY);
    EXPECT_FALSE(scene->isPaused());
    step(20);
    EXPECT_FALSE(scene->getHud()->getPauseButton()->isLocked()) << "a hidden popup leaves no lock behind";
}

TEST_F(HudTest, LeavingFromThePausePopupGrantsOnlyTheRewardOfAllQuestsAndOpensTheMenu) {
    for (bool allDone : {false, true}) {
        SCOPED_TRACE(allDone ? "both quests done" : "one quest open");
        GameState::setNumBerries(100);
        GameState::setTopDistance(7);
        GameState::setHighscore(9);
        // Both rounds share the saved state, so the slots are rewritten before each run; otherwise
        // the second round could start with the quests the first one completed.
        for (int slot = 0; slot < GameState::NUM_QUEST_SLOTS; ++slot) GameState::setQuestData(slot, "", 0, 0);
        GameScene* scene = startRun(120);
        Quest* a = scene->getLogic()->getQuestA();
        Quest* b = scene->getLogic()->getQuestB();
        ASSERT_TRUE(a && b);
        // Progress and the completed flag are set together to keep the quest consistent, as
        // nothing here plays it to its end. Quest A is done in both rounds, so quest B alone
        // decides about the reward.
        a->progress = a->amount;
        a->completed = true;
        if (allDone) {
            b->progress = b->amount;
            b->completed = true;
        }
        press("hud.pause");
        step(20);
        ASSERT_EQ(press("pause.menu"), Status::READY);
        // No step lies between the press and this check, so the reward must be granted at once and
        // not when the menu opens. The first round stays at 100, as one finished quest earns
        // nothing here.
        EXPECT_EQ(GameState::getNumBerries(), 100 + (allDone ? GameLogic::getQuestRewardedNumBerries() : 0));
        EXPECT_TRUE(scene->getHud()->getPauseButton()->isLocked()) << "nothing answers any more";
        back();
        EXPECT_TRUE(scene->isPaused()) << "not even the back key";
        EXPECT_EQ(GameState::getTopDistance(), 7) << "leaving stores no distance";
        EXPECT_EQ(GameState::getHighscore(), 9) << "and no score";
        step(70);
        EXPECT_NE(dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene()), nullptr)
            << "the menu takes its place";
    }
}

TEST_F(HudTest, NothingThePlayerDoesPausesADyingRun) {
    GameScene* scene = startRun(30);
    scene->getCharacter()->setHealth(0);
    // Setting the health does not end the run by itself; the next update has to notice it.
    step(1);
    ASSERT_TRUE(scene->isDying());
    kel::Button* pause = scene->getHud()->getPauseButton();
    EXPECT_TRUE(pause->isLocked());
    // The whole list is compared, so the dying run must be the only one holding a lock on the
    // button.
    EXPECT_EQ(pause->getLockIds(), std::vector<std::int32_t>{GameScene::DYING_LOCK});
    EXPECT_EQ(press("hud.pause"), Status::LOCKED);
    back();
    tripToBackground();
    // This call goes past buttons, keys and events, so it checks that the scene itself refuses to
    // pause, not merely that the input is cut off.
    GameSceneTestSeam::setPaused(scene, true);
    EXPECT_FALSE(scene->isPaused());
    // At 60 steps a second the 0.5 s fade takes 30 steps; one more lets it finish. The refused
    // press above ran no step of its own.
    step(31);
    EXPECT_EQ(pause->getOpacity(), 0) << "the pause button faded away in 0.5 s";
    EXPECT_FALSE(scene->isPaused());
}
