// The loading scene: the splash, the loading step after 0.2 s and the hand
// over no sooner than two seconds after the splash appeared.

#include <gtest/gtest.h>

#include "app/AppViews.h"
#include "app/PreloadScene.h"
#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Settings.h"

namespace {

// A loading scene on a clock of the test's: the wall clock reads `start`
// when the scene is made and `start + loadEnd` when the loading step ends.
class TimedPreloadScene : public PreloadScene {
public:
    static double start, loadEnd;
    static TimedPreloadScene* create() { return eng::createAutoreleased<TimedPreloadScene>(); }

private:
    double _now() const override { return _calls++ == 0 ? start : start + loadEnd; }

    mutable int _calls = 0;
};
double TimedPreloadScene::start = 1000;
double TimedPreloadScene::loadEnd = 0.2;

class PreloadSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        eng::Application::destroyInstance();
        sandbox.restart(); // an empty store: the player state holds its defaults
        StorageSandbox::writeBytes(sandbox.storagePath(), StorageSandbox::encrypt("num_berries=42\n"));
        kel::Storage::init(StorageSandbox::PACKAGE);
        auto view = std::make_unique<FixedView>(eng::Size(1280, 720));
        frame = view.get();
        eng::Application::getInstance().setView(std::move(view));
        kel::resetScreenAttributes();
    }
    void TearDown() override {
        eng::Application::destroyInstance();
        eng::setLogEnabled(true);
    }
    StorageSandbox sandbox{"preload"};
    FixedView* frame = nullptr;
};

TEST_F(PreloadSceneTest, ShowsTheSplashAndLoadsThePlayerStateAfterAFifthOfASecond) {
    eng::Application& app = eng::Application::getInstance();
    PreloadScene* scene = PreloadScene::create();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0]->getContentSize(), eng::Size(1280, 720));
    app.runWithScene(scene);

    frame->frame = eng::Size(2560, 1080); // the loading step reads the screen again
    double time = 0;
    while (time < 0.18) {
        app.mainLoop(0.02f);
        time += 0.02;
        ASSERT_EQ(GameState::getNumBerries(), 0) << "loaded too early, at " << time << " s";
    }
    for (int i = 0; i < 3; ++i) app.mainLoop(0.02f);
    EXPECT_EQ(GameState::getNumBerries(), 42);
    EXPECT_EQ(SCREEN_WIDTH, 1920);
    EXPECT_EQ(app.getRunningScene(), scene);
}

struct HandOver {
    double loadEnd;  // wall-clock seconds from the splash to the end of loading
    double gameTime; // frame time from the splash to the next scene
};

class PreloadHandOver : public PreloadSceneTest, public ::testing::WithParamInterface<HandOver> {};

TEST_P(PreloadHandOver, KeepsTheSplashUpForTwoSecondsOfWallClock) {
    eng::Application& app = eng::Application::getInstance();
    TimedPreloadScene::loadEnd = GetParam().loadEnd;
    PreloadScene* scene = TimedPreloadScene::create();
    app.runWithScene(scene);
    const float dt = 1.0f / 120;
    double time = 0;
    while (app.getRunningScene() == scene && time < 5) {
        app.mainLoop(dt);
        time += dt;
    }
    ASSERT_NE(app.getRunningScene(), scene) << "no hand-over";
    // Never early; late by the few frames that starting the actions and
    // switching the scene take.
    EXPECT_GE(time, GetParam().gameTime);
    EXPECT_LE(time, GetParam().gameTime + 5 * dt);
}

INSTANTIATE_TEST_SUITE_P(LoadingTimes, PreloadHandOver,
                         ::testing::Values(HandOver{0.2, 2.0},   // a quick load: the splash waits
                                           HandOver{1.5, 0.7},   // a slow load used up most of the time
                                           HandOver{3.0, 0.2})); // a very slow one: at once

// Fixed-step runs count the splash's two seconds in frame steps, however
// long the loading took on the wall clock, so they reach the menu on the
// same frame every time.
TEST_F(PreloadSceneTest, OnTheGameTimeClockTheSplashCountsFrameSteps) {
    kel::Settings::setGameTimeClock(true);
    eng::Application& app = eng::Application::getInstance();
    PreloadScene* scene = PreloadScene::create();
    app.runWithScene(scene);
    const float dt = 1.0f / 60;
    int frames = 0;
    while (app.getRunningScene() == scene && frames < 600) {
        app.mainLoop(dt);
        ++frames;
    }
    kel::Settings::setGameTimeClock(false);
    ASSERT_NE(app.getRunningScene(), scene) << "no hand-over";
    EXPECT_GE(frames, 120);
    EXPECT_LE(frames, 124);
}

} // namespace
