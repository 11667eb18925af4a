// What the HUD shows: the elements each tutorial introduces, the health
// bar's animation, the firefly slots, the creature's pin above the screen,
// the portrait's talking and the reveal the tutorials use.

#include "hud/HudFixture.h"

#include <vector>

#include "engine/sprite/Animation.h"
#include "engine/sprite/ClippingRectangleNode.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/GameLogic.h"
#include "game/World.h"
#include "kel/Button.h"
#include "ui/FastLabel.h"

namespace {

// One row of the table: the save's flags, one character per tutorial from index 0, and what the
// HUD must then show. A lone flag at index 3 brings the health bar, at 5 the berry counter, at 6
// the firefly slots.
struct Shown {
    const char* tutorials;
    bool portrait, health, fireflies, berries;
    bool pauseAtRest; // else in the berry counter's place
};

// HudTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class HudElements : public HudTest, public ::testing::WithParamInterface<Shown> {};

} // namespace

TEST_P(HudElements, StartHiddenUntilTheirTutorialIsCompleted) {
    const Shown& c = GetParam();
    // The flags must be set before the run starts, because the test checks the state in which the
    // HUD comes up, not a later reveal.
    setTutorials(c.tutorials);
    GameScene* scene = startRun(3);
    Hud* hud = scene->getHud();
    EXPECT_EQ(hud->getPortrait()->isVisible(), c.portrait);
    EXPECT_EQ(hud->getHealthBack()->isVisible(), c.health);
    EXPECT_EQ(hud->getHealthFill()->isVisible(), c.health);
    EXPECT_EQ(hud->getFireflySlots()->isVisible(), c.fireflies);
    EXPECT_EQ(hud->getBerryGroup()->isVisible(), c.berries);
    EXPECT_TRUE(hud->getPauseButton()->isVisible()) << "the pause button always shows";
    kel::Button* pause = hud->getPauseButton();
    const float y = pause->getPositionY();
    if (c.pauseAtRest) {
        EXPECT_FLOAT_EQ(y, hud->getPauseButtonRestingY()) << "below the berry counter";
    } else {
        // In the counter's place, but never cut off by the top edge.
        EXPECT_GT(y, hud->getPauseButtonRestingY());
        EXPECT_LE(y, hud->getBerryGroup()->getPositionY());
        EXPECT_LE(y + pause->getContentSize().height * 0.5f, static_cast<float>(SCREEN_HEIGHT) + 1) << "on screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Tutorials, HudElements,
                         ::testing::Values(Shown{"00000000", false, false, false, false, false},
                                           Shown{"11111111", true, true, true, true, true},
                                           Shown{"10100000", true, true, false, false, false},
                                           Shown{"00010000", false, true, false, false, false},
                                           Shown{"00000010", false, false, true, false, false},
                                           Shown{"00000100", false, false, false, true, true}));

TEST_F(HudTest, HealthRisingFromTwoToFourFifthsWidensTheBarFrom40To80PercentIn0_25s) {
    GameScene* scene = startRun(30);
    // Paused, the run stands still and cannot change the health; the HUD goes on.
    GameSceneTestSeam::setPaused(scene, true);
    Character* character = scene->getCharacter();
    Hud* hud = scene->getHud();
    // The clip's width is measured against the fill's drawn width, its content size times its
    // scale, so shown() is the visible share of the bar from 0 to 1.
    const float full = hud->getHealthFill()->getContentSize().width * hud->getHealthFill()->getScaleX();
    auto shown = [&] { return hud->getHealthClip()->getClippingRegion().size.width / full; };
    const int max = GameLogic::getMaxHealth(false);
    // Health is a whole number, so the maximum must divide by 5 for the shares to be exact: a
    // maximum of 100 gives 40 and 80.
    ASSERT_EQ(max % 5, 0);
    EXPECT_FLOAT_EQ(shown(), 1) << "a run starts with a full bar";

    character->setHealth(max * 2 / 5);
    step(30);
    EXPECT_NEAR(shown(), 0.4f, 1e-4f);
    // The region is centred on the bar, so its left edge must stay at minus half the full width
    // while only the width shrinks.
    EXPECT_FLOAT_EQ(hud->getHealthClip()->getClippingRegion().origin.x, -full / 2) << "cut at the right end";

    // The bar's width follows the holder's scale in the frame after each
    // step of its animation.
    character->setHealth(max * 4 / 5);
    step(3);
    EXPECT_GT(shown(), 0.4f);
    step(7); // half-way through the 0.25 s
    // 0.7 is three quarters of the way from 0.4 to 0.8. At constant speed, ten of the fifteen
    // frames would reach only about 0.67.
    EXPECT_GT(shown(), 0.7f) << "an ease-out covers most of the way in the first half";
    EXPECT_LT(shown(), 0.8f);
    step(7);
    EXPECT_NEAR(shown(), 0.8f, 1e-4f) << "0.25 s later the bar shows 80 %";
    // The finished action must be gone from the holder, so that a lookup by its tag finds only an
    // animation still running.
    EXPECT_EQ(hud->getHealthScaleHolder()->getActionByTag(Hud::HEALTH_ACTION_TAG), nullptr);
}

TEST_F(HudTest, TheFireflySlotsFollowTheUnattachedFirefliesAndALossCancelsAFadeIn) {
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    const std::vector<eng::Sprite*>& views = scene->getHud()->getFireflyViews();
    ASSERT_EQ(static_cast<int>(views.size()), GameLogic::getMaxNumFireflies(false));
    EXPECT_EQ(views[0]->getOpacity(), 255) << "the run's first firefly waits in slot 0";
    EXPECT_EQ(views[1]->getOpacity(), 0);

    collect(scene, "firefly");
    ASSERT_EQ(character->getNumFireflies(true), 2);
    step(30);
    EXPECT_EQ(views[1]->getOpacity(), 0) << "the new slot waits 1.5 s before it fades in";
    EXPECT_NE(views[1]->getActionByTag(Hud::SLOT_ACTION_TAG), nullptr);

    // Dawn sends every firefly away and leaves one new one.
    scene->getWorld()->setTimeOfDay(5.99f);
    // The clock stands just before dawn, so the change comes within a few updates. The loop stops
    // as soon as the count is down to one.
    for (int frame = 0; frame < 10 && character->getNumFireflies(true) != 1; ++frame) step(1);
    ASSERT_EQ(character->getNumFireflies(true), 1);
    // With the 30 steps before, this makes about 2.5 s, well past the 1.5 s delay. Had the old
    // fade-in survived, slot 1 would be visible by now.
    step(120);
    EXPECT_EQ(views[1]->getOpacity(), 0) << "the loss replaced the fade-in";
    EXPECT_FLOAT_EQ(views[1]->getScale(), 0);
    EXPECT_EQ(views[0]->getOpacity(), 255);
}

TEST_F(HudTest, ThePinMarksTheCreatureAboveTheScreenAndShrinksToAThird) {
    GameScene* scene = startRun(30);
    GameSceneTestSeam::setPaused(scene, true); // the creature stays where the test puts it
    Character* character = scene->getCharacter();
    eng::Node* pin = scene->getHud()->getCharacterPin();
    const float sw = static_cast<float>(SCREEN_WIDTH), sh = static_cast<float>(SCREEN_HEIGHT);
    // Canvas units per screen pixel, so that putAt() can take screen points while the creature
    // lives in the canvas.
    const float toCanvas = static_cast<float>(scene->getCanvasWidth()) / sw;
    // Puts the creature at a screen point.
    auto putAt = [&](float x, float y) {
        character->setPosition(character->getParent()->convertToNodeSpace({x * toCanvas, y * toCanvas}));
        // The 20 steps give the pin time to finish fading in or out before its opacity is checked.
        step(20);
    };
    const float half = character->getContentSize().height * 0.5f;

    putAt(0.3f * sw, sh - 1);
    EXPECT_EQ(pin->getOpacity(), 0) << "on screen there is no pin";
    EXPECT_FALSE(scene->getHud()->isCharacterPinShown());

    putAt(0.4f * sw, sh + half + 1);
    EXPECT_EQ(pin->getOpacity(), 255) << "just above the top edge the pin fades in";
    EXPECT_NEAR(pin->getPositionX(), 0.4f * sw, 0.5f);
    EXPECT_FLOAT_EQ(pin->getPositionY(), sh) << "at the top edge";
    // By the formula below the scale would exceed 1 while v is under 0.33, so it is capped at full
    // size this close to the edge.
    EXPECT_FLOAT_EQ(pin->getScale(), 1);

    // v = (y - SH + 0.1 SH) / (0.5 SW): 0.66 gives 1.33 - 0.66.
    putAt(0.4f * sw, sh - 0.1f * sh + 0.66f * 0.5f * sw);
    EXPECT_NEAR(pin->getScale(), 0.67f, 1e-3f) << "higher, smaller";
    // Here v is above 6 and 1.33 - v is negative, so this checks the lower limit of the scale.
    putAt(0.5f * sw, sh + 3 * sw);
    EXPECT_FLOAT_EQ(pin->getScale(), 0.33f) << "far above, a third";
    EXPECT_FLOAT_EQ(pin->getPositionY(), sh);
    EXPECT_EQ(pin->getOpacity(), 255);

    // Together with the point at half + 1 this brackets the threshold to two pixels, once from
    // each side.
    putAt(0.5f * sw, sh + half - 1);
    EXPECT_EQ(pin->getOpacity(), 0) << "back within half its height of the edge it fades out";
}

TEST_F(HudTest, ThePortraitTalksInFourteenFramesOf0_15sAndARevealSpringsIn) {
    GameScene* scene = startRun(3);
    Hud* hud = scene->getHud();
    eng::Animation* speak = hud->getAnimation("speak");
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(hud->getAnimation("sing"), nullptr);
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    // Each entry is the number at the end of a frame's name, so three pictures make up all
    // fourteen frames. At 0.15 s each, the talk lasts 2.1 s.
    const int order[] = {0, 1, 2, 1, 0, 1, 2, 1, 2, 1, 0, 1, 2, 1};
    ASSERT_EQ(speak->getFrames().size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(speak->getFrames()[i].frame,
                  cache->getSpriteFrameByName("hud_character_f" + std::to_string(order[i])))
            << i;
    }
    EXPECT_FLOAT_EQ(speak->getDelayPerUnit(), 0.15f);
    EXPECT_EQ(speak->getLoops(), 1u);

    eng::Node* berries = hud->getBerryGroup();
    // The scale is read before reveal() halves it, since the spring has to end at the node's own
    // scale and not at 1.
    const float scale = berries->getScale();
    berries->setVisible(false);
    Hud::reveal(berries, 0.5f);
    EXPECT_TRUE(berries->isVisible());
    EXPECT_EQ(berries->getOpacity(), 0);
    EXPECT_FLOAT_EQ(berries->getScale(), scale * 0.5f);
    // 29 steps are about 0.48 s, just short of the 0.5 s delay. The 20 that follow reach about
    // 0.82 s, by which time the spring must be over.
    step(29);
    EXPECT_EQ(berries->getOpacity(), 0) << "it waits for its delay";
    step(20);
    EXPECT_EQ(berries->getOpacity(), 255);
    EXPECT_FLOAT_EQ(berries->getScale(), scale);
}

TEST_F(HudTest, TheBerryCounterShowsThePlayersBerries) {
    GameState::setNumBerries(41);
    GameScene* scene = startRun(3);
    EXPECT_EQ(scene->getHud()->getBerryLabel()->getText(), "41");
    // The number changes in the game state only and nothing tells the HUD, so the label has to
    // pick it up within one update.
    GameState::setNumBerries(1234);
    step(1);
    EXPECT_EQ(scene->getHud()->getBerryLabel()->getText(), "1234");
}
