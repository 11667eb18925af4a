// The tutorials on the real run, from a fresh installation: each freezes the
// run until the player taps as it asks, the dive and the layer switch go on
// with timed hints, and leaving during the hints brings the tutorial back.

#include "run/RunFixture.h"

#include "app/Locale.h"
#include "engine/render/RenderTexture.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/NinePatchSprite.h"
#include "engine/sprite/Sprite.h"
#include "game/Hud.h"
#include "game/PausePopup.h"
#include "game/Tutorial.h"
#include "game/TutorialOverlay.h"
#include "kel/Button.h"
#include "kel/SceneGraph.h"
#include "menu/MenuScene.h"
#include "ui/FastLabel.h"

namespace {

std::string text(const std::string& key) { return LOCALE.at(key); }

class Tutorials : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        Locale::load("en");
        learnt("00000000");
        eng::Application& app = eng::Application::getInstance();
        _input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
    }

    // The tutorials learnt so far, as the save keeps them ('1' learnt).
    static void learnt(const std::string& flags) {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, flags[i] == '1');
    }
    // The flags as stored, read back from the store.
    static std::string storedFlags() { return kel::Storage::read("tutorials", std::string()); }

    // A tap at (x, y), fractions of the screen, as a finger that goes down
    // and comes up again.
    void tap(float x, float y) {
        const eng::Vec2 at(x * static_cast<float>(SCREEN_WIDTH), y * static_cast<float>(SCREEN_HEIGHT));
        _input->fingerDown(shell::InputMapper::SOURCE_SCRIPT, at);
        _input->fingerUp(shell::InputMapper::SOURCE_SCRIPT);
    }
    void press(float x, float y) {
        _input->fingerDown(shell::InputMapper::SOURCE_SCRIPT,
                           {x * static_cast<float>(SCREEN_WIDTH), y * static_cast<float>(SCREEN_HEIGHT)});
    }
    void release() { _input->fingerUp(shell::InputMapper::SOURCE_SCRIPT); }

    // Steps until the tutorial shows (at most `seconds` of frames).
    bool stepUntilTutorial(GameScene* scene, int id, float seconds = 60) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            if (scene->getActiveTutorial() == id) return true;
            step(1);
        }
        return scene->getActiveTutorial() == id;
    }
    // Steps until "tap to continue" shows fully.
    bool stepUntilTapToContinue(GameScene* scene) {
        for (int frame = 0; frame < 5 * 60; ++frame) {
            if (scene->getTutorialOverlay()->isTapToContinueShown()) return true;
            step(1);
        }
        return false;
    }
    static std::string speech(GameScene* scene) {
        const TutorialOverlay* overlay = scene->getTutorialOverlay();
        return kel::isNodeVisibleInSceneGraph(overlay->getSpeechNode()) ? overlay->getSpeechLabel()->getText() : "";
    }
};

// --- The first run ---------------------------------------------------------------------------------

TEST_F(Tutorials, AFreshInstallationLearnsToDiveInItsFirstRun) {
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    EXPECT_FALSE(scene->getHud()->getPortrait()->isVisible()) << "the portrait comes with the dive";
    ASSERT_TRUE(stepUntilTutorial(scene, Tutorial::DIVE)) << "the ground fell away after the first 9 m";
    EXPECT_GT(character->getPassedDistanceInMeters(), 9);
    EXPECT_TRUE(scene->isRunningTutorialSequence());
    EXPECT_EQ(speech(scene), text("tutorial_dive"));
    EXPECT_TRUE(scene->getHud()->getPortrait()->isVisible());

    // Frozen: neither the creature nor the clock moves, and taps before
    // "tap to continue" shows do nothing.
    const eng::Vec2 position = character->getPhysicsNode()->getPosition();
    const float time = scene->getWorld()->getTimeOfDay();
    tap(0.25f, 0.5f);
    step(30);
    EXPECT_EQ(scene->getActiveTutorial(), Tutorial::DIVE) << "too early to count";
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    EXPECT_EQ(character->getPhysicsNode()->getPosition(), position);
    EXPECT_EQ(scene->getWorld()->getTimeOfDay(), time);

    // The right half is not the dive's.
    tap(0.75f, 0.5f);
    step(5);
    EXPECT_EQ(scene->getActiveTutorial(), Tutorial::DIVE);
    EXPECT_FALSE(GameState::isTutorialCompleted(Tutorial::DIVE));
    EXPECT_EQ(character->getPhysicsNode()->getPosition(), position);

    // The left half completes it and dives at once, with the same finger.
    press(0.25f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), -1);
    EXPECT_TRUE(character->isDiving());
    EXPECT_EQ(storedFlags(), "10000000") << "stored at once";
    step(2);
    EXPECT_NE(character->getPhysicsNode()->getPosition(), position) << "the run moves again";
    release();
    EXPECT_FALSE(character->isDiving());

    // The hints follow on the run's clock while the run goes on; a speech
    // shows its time after its fade-in, then fades out.
    struct Hint {
        float seconds; // after the tutorial was completed
        std::string speech;
    };
    const Hint hints[] = {{0.3f, ""},
                          {0.7f, text("tutorial_dive_release")},
                          {4.3f, text("tutorial_dive_release")},
                          {5.1f, ""},
                          {5.7f, text("tutorial_dive_2")},
                          {9.2f, text("tutorial_dive_2")},
                          {9.7f, text("tutorial_dive_release_2")},
                          {16.7f, text("tutorial_dive_jump")},
                          {22.2f, ""}};
    float elapsed = 2.0f / 60;
    for (const Hint& hint : hints) {
        while (elapsed < hint.seconds) {
            step(1);
            elapsed += DT;
        }
        EXPECT_EQ(speech(scene), hint.speech) << hint.seconds << " s after the dive";
        EXPECT_TRUE(scene->isRunningTutorialSequence()) << hint.seconds << " s after the dive";
        EXPECT_EQ(scene->getActiveTutorial(), -1);
    }
    step(40);
    EXPECT_FALSE(scene->isRunningTutorialSequence()) << "the sequence is over 22.4 s after the dive";
}

TEST_F(Tutorials, TheLayerSwitchFollowsAndTheRealRunStartsAtZeroMetres) {
    learnt("10000000");
    // The automatic player dives until the creature flies above the hills
    // behind; the tutorial's tap is left to the test.
    enableAutoplay();
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    ASSERT_TRUE(stepUntilTutorial(scene, Tutorial::SWITCH_LAYER));
    _autoplay.reset();
    if (_input->isFingerDown(shell::InputMapper::SOURCE_AUTOPLAY))
        _input->fingerUp(shell::InputMapper::SOURCE_AUTOPLAY);
    EXPECT_EQ(speech(scene), text("tutorial_switch_layer"));
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    const bool foreground = character->isInForeground();

    // Tutorial 1 completes on the right half, which switches the layer too.
    tap(0.75f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), -1);
    EXPECT_EQ(storedFlags(), "11000000");
    EXPECT_NE(character->isInForeground(), foreground);

    step(static_cast<int>(2.3f * 60));
    EXPECT_EQ(speech(scene), text("tutorial_switch_layer_2"));
    EXPECT_TRUE(scene->isRunningTutorialSequence());
    step(static_cast<int>(7.6f * 60));
    EXPECT_TRUE(scene->isRunningTutorialSequence());
    const float before = character->getPassedDistanceInMeters();
    EXPECT_GT(before, 20);
    step(static_cast<int>(0.2f * 60));
    EXPECT_FALSE(scene->isRunningTutorialSequence()) << "over 10 s after the switch";
    EXPECT_LT(character->getPassedDistanceInMeters(), 5) << "the distance starts again at 0";
    const auto* quest = dynamic_cast<FastLabel*>(kel::getDescendantByName(scene->getPausePopup(), "quest_text_a"));
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->getText(), text("quest_tutorial_second"));
}

struct Leaving {
    const char* what;
    float secondsAfterTheDive;
    bool diveStaysLearnt;
};

class LeavingDuringTheHints : public Tutorials, public ::testing::WithParamInterface<Leaving> {};

TEST_P(LeavingDuringTheHints, BringsTheDiveTutorialBackInTheNextRun) {
    GameScene* scene = startRun();
    ASSERT_TRUE(stepUntilTutorial(scene, Tutorial::DIVE));
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.25f, 0.5f);
    ASSERT_TRUE(GameState::isTutorialCompleted(Tutorial::DIVE));
    step(static_cast<int>(GetParam().secondsAfterTheDive * 60));

    // Leaving from the pause popup, as a player does.
    scene->getHud()->getPauseButton()->trigger();
    ASSERT_TRUE(scene->isPaused());
    scene->getPausePopup()->getButton("to_menu")->trigger();
    step(90);
    ASSERT_NE(dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene()), nullptr)
        << "back in the menu";
    GameScene* next = startRun();
    ASSERT_NE(next, nullptr) << "the next run";
    EXPECT_EQ(GameState::isTutorialCompleted(Tutorial::DIVE), GetParam().diveStaysLearnt);
    EXPECT_EQ(storedFlags(), GetParam().diveStaysLearnt ? "10000000" : "00000000");
    if (!GetParam().diveStaysLearnt) {
        EXPECT_TRUE(stepUntilTutorial(next, Tutorial::DIVE)) << "shown again";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, LeavingDuringTheHints,
                         ::testing::Values(Leaving{"during the hints", 3, false}, Leaving{"after the hints", 23, true}),
                         [](const ::testing::TestParamInfo<Leaving>& param) {
                             return param.index == 0 ? "DuringTheHints" : "AfterTheHints";
                         });

TEST_F(Tutorials, APauseDuringATutorialDoesNotBlurAndResumingLeavesItFrozen) {
    GameScene* scene = startRun();
    ASSERT_TRUE(stepUntilTutorial(scene, Tutorial::DIVE));
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    const float time = scene->getWorld()->getTimeOfDay();
    const int tutorialSound = scene->getTutorialSound();
    ASSERT_NE(tutorialSound, -1) << "the tutorial plays its loop";
    EXPECT_EQ(sounds().effect(tutorialSound).file, SoundEngineImpl::fileFor("jingle_pause"));
    EXPECT_NEAR(sounds().effect(tutorialSound).volume, 0.33f, 1e-4f);
    GameSceneTestSeam::setPaused(scene, true);
    // The blur works through a scratch texture of its own beside the canvas.
    std::size_t textures = 0;
    for (eng::Node* child : scene->getChildren()) textures += dynamic_cast<eng::RenderTexture*>(child) != nullptr;
    EXPECT_EQ(textures, 1u) << "only the canvas: nothing blurs it";
    step(30);
    EXPECT_TRUE(scene->getPausePopup()->isVisible());
    EXPECT_EQ(scene->getPauseJingle(), -1) << "the tutorial's loop goes on instead";

    tap(0.25f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), Tutorial::DIVE) << "a paused run takes no tutorial tap";
    GameSceneTestSeam::setPaused(scene, false);
    step(60);
    EXPECT_EQ(scene->getActiveTutorial(), Tutorial::DIVE);
    EXPECT_EQ(scene->getWorld()->getTimeOfDay(), time) << "still frozen";
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.25f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), -1);
    EXPECT_EQ(scene->getTutorialSound(), -1);
    step(40);
    EXPECT_FALSE(SoundEngine::isRunning(tutorialSound)) << "its loop fades out with it";
}

// --- The tutorials of the HUD ----------------------------------------------------------------------------

struct HudTutorial {
    int id;
    const char* flags; // learnt before
    const char* speech;
};

class HudTutorials : public Tutorials, public ::testing::WithParamInterface<HudTutorial> {
protected:
    // The element the tutorial frames, and its world position.
    static eng::Node* framed(const Hud& hud, int id) {
        switch (id) {
        case Tutorial::BERRIES: return hud.getBerryGroup();
        case Tutorial::FIREFLIES:
        case Tutorial::NIGHT: return hud.getFireflySlots();
        default: return hud.getHealthBack();
        }
    }
};

TEST_P(HudTutorials, FrameTheirElementDimTheRestAndCompleteOnAnyTap) {
    const HudTutorial& c = GetParam();
    learnt(c.flags);
    GameScene* scene = startRun();
    const Hud& hud = *scene->getHud();
    const TutorialOverlay& overlay = *scene->getTutorialOverlay();
    eng::Node* element = framed(hud, c.id);
    EXPECT_FALSE(element->isVisible()) << "hidden until its tutorial";
    scene->startTutorial(c.id);
    ASSERT_EQ(scene->getActiveTutorial(), c.id);
    step(90);
    EXPECT_TRUE(element->isVisible());
    EXPECT_EQ(element->getOpacity(), 255) << "revealed";
    EXPECT_EQ(speech(scene), text(c.speech));
    if (c.id == Tutorial::BERRIES) {
        EXPECT_FLOAT_EQ(hud.getPauseButton()->getPositionY(), hud.getPauseButtonRestingY()) << "moved down";
    }

    // The frame lies around the element; the four black layers cover
    // everything else at half opacity and leave the inside of the frame
    // clear.
    const eng::NinePatchSprite* frame = overlay.getFrame();
    const eng::Vec2 centre = frame->getPosition();
    const eng::Size size = frame->getContentSize();
    if (c.id == Tutorial::FIREFLIES || c.id == Tutorial::NIGHT) {
        const eng::Vec2 first = hud.getFireflyViewPosition(0);
        EXPECT_NEAR(centre.y, first.y, 0.5f);
        EXPECT_LT(centre.x - size.width / 2, first.x);
    } else {
        const eng::Vec2 at = element->getParent()->convertToWorldSpace(element->getPosition());
        EXPECT_NEAR(centre.x, at.x, 0.5f);
        EXPECT_NEAR(centre.y, at.y, 0.5f);
        EXPECT_GT(size.width, element->getContentSize().width * element->getScaleX());
    }
    const float P = frame->getOriginalSize().width * 0.024f;
    const eng::Rect inside(centre.x - size.width / 2 + P, centre.y - size.height / 2 + P, size.width - 2 * P,
                           size.height - 2 * P);
    for (float x = 0.5f; x < static_cast<float>(SCREEN_WIDTH); x += 7) {
        for (float y = 0.5f; y < static_cast<float>(SCREEN_HEIGHT); y += 7) {
            int covering = 0;
            for (int i = 0; i < 4; ++i) {
                const eng::LayerColor* dim = overlay.getDimmingLayer(i);
                covering += eng::Rect(dim->getPosition(), dim->getContentSize()).containsPoint({x, y});
            }
            const bool strictlyInside =
                x > inside.getMinX() && x < inside.getMaxX() && y > inside.getMinY() && y < inside.getMaxY();
            if (strictlyInside) {
                ASSERT_EQ(covering, 0) << x << ", " << y;
            } else if (!inside.containsPoint({x, y})) {
                ASSERT_GE(covering, 1) << x << ", " << y;
            }
        }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(overlay.getDimmingLayer(i)->getOpacity(), 128);

    // Any tap, even on the left half, completes it; its sequence ends there.
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.25f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), -1);
    EXPECT_TRUE(GameState::isTutorialCompleted(c.id));
    EXPECT_FALSE(scene->isRunningTutorialSequence());
    EXPECT_FALSE(scene->getCharacter()->isDiving()) << "the tap was the tutorial's";
    step(30);
    EXPECT_FALSE(frame->isVisible());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(overlay.getDimmingLayer(i)->isVisible());
    EXPECT_FALSE(overlay.getTapToContinueLabel()->isVisible());
    EXPECT_EQ(speech(scene), "");
}

INSTANTIATE_TEST_SUITE_P(Ids, HudTutorials,
                         ::testing::Values(HudTutorial{Tutorial::CRASHES, "11000000", "tutorial_crashes"},
                                           HudTutorial{Tutorial::OBSTACLES, "11000000", "tutorial_obstacles"},
                                           HudTutorial{Tutorial::LIVES, "11000000", "tutorial_lifes"},
                                           HudTutorial{Tutorial::BERRIES, "11111000", "tutorial_berries"},
                                           HudTutorial{Tutorial::FIREFLIES, "11111000", "tutorial_fireflies"},
                                           HudTutorial{Tutorial::NIGHT, "11111000", "tutorial_night"}),
                         [](const ::testing::TestParamInfo<HudTutorial>& param) {
                             return std::string(param.param.speech).substr(9);
                         });

// A tutorial may follow the last one while its frame and its "tap to
// continue" still fade out: an animal hit just after a crash landing starts
// the obstacles tutorial a few frames after the crash tutorial was tapped
// away. It shows its frame and is tapped away like any other.
class TutorialsInQuickSuccession : public Tutorials, public ::testing::WithParamInterface<int> {};

TEST_P(TutorialsInQuickSuccession, TheNextOneShowsItsFrameAndCanBeTappedAway) {
    learnt("11000000");
    GameScene* scene = startRun();
    const TutorialOverlay& overlay = *scene->getTutorialOverlay();
    scene->startTutorial(Tutorial::CRASHES);
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.5f, 0.5f);
    ASSERT_EQ(scene->getActiveTutorial(), -1);
    step(GetParam());
    scene->startTutorial(Tutorial::OBSTACLES);
    ASSERT_EQ(scene->getActiveTutorial(), Tutorial::OBSTACLES);
    ASSERT_TRUE(stepUntilTapToContinue(scene)) << "its tap to continue shows";
    step(30);
    EXPECT_TRUE(overlay.isTapToContinueShown()) << "and stays";
    EXPECT_TRUE(overlay.getFrame()->isVisible());
    EXPECT_EQ(overlay.getFrame()->getOpacity(), 255) << "the frame around the health bar";
    tap(0.5f, 0.5f);
    EXPECT_EQ(scene->getActiveTutorial(), -1) << "the run goes on";
    EXPECT_TRUE(GameState::isTutorialCompleted(Tutorial::OBSTACLES));
}

INSTANTIATE_TEST_SUITE_P(FramesBetween, TutorialsInQuickSuccession, ::testing::Values(0, 1, 3, 8, 30));

TEST_F(Tutorials, TheSpeechSitsOneUnitLowerOnceTheFireflySlotsShow) {
    learnt("11111101");
    GameScene* scene = startRun();
    const float m = static_cast<float>(SCREEN_WIDTH) * 0.015f;
    const float top = static_cast<float>(SCREEN_HEIGHT) - m, unit = static_cast<float>(UI_UNIT);
    const eng::Node* bubble = scene->getTutorialOverlay()->getSpeechNode();
    scene->startTutorial(Tutorial::LIVES);
    EXPECT_FLOAT_EQ(bubble->getPositionY(), top - 2.2f * unit) << "no firefly slots yet";
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.5f, 0.5f);
    scene->startTutorial(Tutorial::FIREFLIES);
    EXPECT_FLOAT_EQ(bubble->getPositionY(), top - 3.2f * unit) << "the slots show with their tutorial";
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.5f, 0.5f);
    scene->startTutorial(Tutorial::NIGHT);
    EXPECT_FLOAT_EQ(bubble->getPositionY(), top - 3.2f * unit) << "and after it";
}

TEST_F(Tutorials, OneTutorialAtATime) {
    learnt("11000000");
    GameScene* scene = startRun();
    scene->startTutorial(Tutorial::LIVES);
    // A second trigger in the same step (two items at once) waits for its
    // own event again.
    scene->startTutorial(Tutorial::CRASHES);
    EXPECT_EQ(scene->getActiveTutorial(), Tutorial::LIVES);
    EXPECT_EQ(scene->getTutorialOverlay()->getSpeechLabel()->getText(), text("tutorial_lifes"));
    ASSERT_TRUE(stepUntilTapToContinue(scene));
    tap(0.5f, 0.5f);
    EXPECT_TRUE(GameState::isTutorialCompleted(Tutorial::LIVES));
    EXPECT_FALSE(GameState::isTutorialCompleted(Tutorial::CRASHES));
}

} // namespace
