// The splash drawn by the loading layer: a white screen, a grey gradient at the
// bottom and the logo in the middle, never enlarged.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppDelegate.h"
#include "app/PreloadScene.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/LayerColor.h"
#include "engine/text/FontFace.h"
#include "kel/Globals.h"
#include "support/RenderFixture.h"
#include "ui/FastLabel.h"

using render_test::readPixel;
using render_test::Rgba;

namespace {

class SplashTest : public render_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        SCREEN_WIDTH = render_test::FRAME;
        SCREEN_HEIGHT = render_test::FRAME;
        std::filesystem::create_directories(dir() + "graphics");
    }
};

} // namespace

TEST_F(SplashTest, WhiteScreenGreyGradientAndTheLogoShrunkToFit) {
    // A 400 × 100 logo is shrunk to 0.4 of the screen's width: 102 × 25.
    render_test::writePng(dir() + "graphics/splash_logo.png", 400, 100,
                          [](int, int) { return eng::Color4B(200, 30, 30, 255); });
    scene()->addChild(PreloadScene::createLoadingLayer());
    drawFrame();
    EXPECT_TRUE(readPixel(10, 240).near({255, 255, 255, 255})) << readPixel(10, 240);
    EXPECT_TRUE(readPixel(10, 0).near({152, 152, 152, 255}, 4)) << readPixel(10, 0);
    const Rgba midGradient = readPixel(10, 42); // halfway up the gradient's 84 pixels
    EXPECT_GT(midGradient.r, 180);
    EXPECT_LT(midGradient.r, 230);
    EXPECT_TRUE(readPixel(128, 128).near({200, 30, 30, 255})) << readPixel(128, 128);
    EXPECT_TRUE(readPixel(128 + 49, 128).near({200, 30, 30, 255}));
    EXPECT_TRUE(readPixel(128 + 55, 128).near({255, 255, 255, 255})) << readPixel(128 + 55, 128);
    EXPECT_TRUE(readPixel(128, 128 + 16).near({255, 255, 255, 255}));
}

TEST_F(SplashTest, SmallLogoKeepsItsSize) {
    render_test::writePng(dir() + "graphics/splash_logo.png", 40, 20,
                          [](int, int) { return eng::Color4B(30, 30, 200, 255); });
    scene()->addChild(PreloadScene::createLoadingLayer());
    drawFrame();
    EXPECT_TRUE(readPixel(128 + 18, 128).near({30, 30, 200, 255}));
    EXPECT_TRUE(readPixel(128 + 24, 128).near({255, 255, 255, 255})) << readPixel(128 + 24, 128);
}

TEST_F(SplashTest, SplashCoversWhatTheSceneDrawsLater) {
    render_test::writePng(dir() + "graphics/splash_logo.png", 40, 20,
                          [](int, int) { return eng::Color4B(30, 30, 200, 255); });
    scene()->addChild(PreloadScene::createLoadingLayer());
    // Added after the splash, drawn before it: its global z-orders win.
    auto* late = eng::LayerColor::create(eng::Color4B(0, 255, 0, 255), 256, 256);
    scene()->addChild(late);
    drawFrame();
    EXPECT_TRUE(readPixel(10, 240).near({255, 255, 255, 255})) << readPixel(10, 240);
}

// The end of the process lets go of the glyph atlas, whose pages hold GL
// textures that must not outlive the context.
TEST_F(SplashTest, TheEndOfTheProcessFreesTheGlyphAtlas) {
    const std::string font = eng::FontFace::findSystemFontFile("sans-serif");
    ASSERT_FALSE(font.empty());
    scene()->addChild(FastLabel::create("Velmora", font, FastLabel::LOW, FastLabel::NONE));
    drawFrame();
    ASSERT_GT(FastLabel::getGlyphCacheFrameCount(), 0u);
    { AppDelegate delegate; }
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 0u);
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 0u);
}
