// The ways from a run to the menu: leaving a run (the pause popup's and the
// results' buttons) and the end of the graphics-quality test run.

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/sprite/Sprite.h"
#include "game/GameScene.h"
#include "kel/Button.h"
#include "kel/SceneGraph.h"
#include "kel/Settings.h"
#include "kel/TweenNode.h"
#include "services/AdsPopup.h"
#include "support/RunTestSeams.h"

namespace menu_test {
namespace {

class MenuFromRun : public MenuTest {
protected:
    // The three frames give the run time to become the running scene; the cast gives null if
    // something else runs by then.
    GameScene* startRun() {
        eng::Application& app = eng::Application::getInstance();
        GameScene* scene = GameScene::create(false, 0);
        app.replaceScene(scene);
        step(3);
        return dynamic_cast<GameScene*>(app.getRunningScene());
    }
};

// `name` becomes the end of the test's name, `openShop` is what the run is told on leaving, and
// `view` is the view the menu must then report.
struct Leaving {
    const char* name;
    bool openShop;
    const char* view;
};

class LeavingARun : public MenuFromRun, public ::testing::WithParamInterface<Leaving> {};

TEST_P(LeavingARun, LocksTheRunFadesTheMenuInAndOpensTheMenu) {
    GameState::setGraphicsQuality(0.3f); // a small canvas keeps the test quick
    // With both popups stamped as shown just now, neither is due when the menu opens, and the view
    // can be checked without one in front.
    MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
    GameScene* run = startRun();
    ASSERT_NE(run, nullptr);
    // A button of the run, as the HUD has them.
    kel::Button* pause = kel::Button::create([] {}, kel::TweenNode::create(), {}, 1);
    run->getHudLayer()->addChild(pause);

    GameSceneTestSeam::gotoMenuScene(run, GetParam().openShop);
    EXPECT_TRUE(pause->isLocked()) << "every button of the run, at once";
    eng::Sprite* cover = nullptr;
    // The cover has no accessor here, so it is recognised among the run's direct children as a
    // sprite with a global z order of 1.
    for (eng::Node* child : run->getChildren()) {
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        if (sprite && sprite->getGlobalZOrder() == 1) cover = sprite;
    }
    ASSERT_NE(cover, nullptr) << "the menu's blurred background";
    EXPECT_TRUE(cover->isVisible());
    // 0.35 s comes to 21 frames of 1/60 s, just past the end of the fade but short of the 0.43 s
    // at which the menu takes over.
    stepSeconds(0.35f); // faded in over 0.33 s
    EXPECT_EQ(cover->getOpacity(), 255);
    EXPECT_EQ(running(), nullptr) << "the run stays a tenth of a second more";
    // 0.12 s is rounded to 7 frames, which makes 28 in all or about 0.467 s, past the fade and the
    // extra tenth of a second.
    stepSeconds(0.12f);
    MenuScene* menu = running();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrentView(), GetParam().view);
    EXPECT_FALSE(menu->getAdsPopup()->isShowing()) << "shown less than three minutes ago";
}

INSTANTIATE_TEST_SUITE_P(Buttons, LeavingARun,
                         ::testing::Values(Leaving{"ToTheMenu", false, "menu"}, Leaving{"ToTheShop", true, "shop"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(MenuFromRun, TheGraphicsQualityTestRunEndsInTheMenu) {
    // At 0.4 the test always ends, storing 0.3.
    eng::Application& app = eng::Application::getInstance();
    app.replaceScene(GameScene::create(true, 0.4f));
    step(1);
    int frames = 0;
    // The limit of 200 frames turns a test run that never ends into a failed check instead of a
    // hang.
    while (!running() && frames < 200) {
        step(1);
        ++frames;
    }
    ASSERT_NE(running(), nullptr) << "no menu after " << frames << " frames";
    // The lower bound catches a test run that gives up early: leaving before 60 counted frames
    // would mean that it decided on too few measurements.
    EXPECT_GE(frames, 60) << "once the 60 frame times were measured";
    EXPECT_NEAR(GameState::getGraphicsQuality(), 0.3f, 1e-6f);
    EXPECT_EQ(running()->getCurrentView(), "menu");
}

} // namespace
} // namespace menu_test
