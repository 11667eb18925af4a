// Render textures: drawing into them at once, with and without clearing,
// reading back, the RGB format and the sprite that shows them.

#include "support/RenderFixture.h"

#include "engine/app/Application.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {

// The image has its top row first while yUp counts from the bottom, so the row is turned over
// before indexing. For (10, 10) in a 64 × 64 image the row is 64 - 1 - 10 = 53 and i = (53 * 64 +
// 10) * 4 = 13608. There is no bounds check, so x and yUp must lie inside the image.
Rgba at(const std::vector<std::uint8_t>& image, int width, int height, int x, int yUp) {
    const std::size_t i =
        (static_cast<std::size_t>(height - 1 - yUp) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
        4;
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// The position is the lower-left corner: at 100 with size 20 the square covers 100 up to, but not
// including, 120.
LayerColor* square(Color4B color, float x, float y, float size) {
    LayerColor* l = LayerColor::create(color, size, size);
    l->setPosition(x, y);
    return l;
}

} // namespace

class RenderTextureTest : public RenderTest {};

TEST_F(RenderTextureTest, RoundTripWithAndWithoutClearing) {
    RenderTexture* rt = RenderTexture::create(64, 64, Texture2D::PixelFormat::RGBA8888);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 1, 1);
    // Visiting a node outside the scene draws it into whichever target is open, here the texture,
    // until end().
    square(Color4B(255, 0, 0, 255), 8, 8, 16)->visit();
    rt->end();
    auto image = rt->readPixels();
    ASSERT_EQ(image.size(), 64u * 64 * 4);
    // The square spans 8 to 24 on both axes. The next two points leave it along one axis each, so
    // a size or offset error in either direction shows.
    EXPECT_EQ(at(image, 64, 64, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 64, 64, 30, 10), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(image, 64, 64, 10, 30), (Rgba{0, 0, 255, 255}));

    rt->begin(); // keeps what is there
    square(Color4B(0, 255, 0, 255), 40, 40, 16)->visit();
    rt->end();
    image = rt->readPixels();
    // The new square spans 40 to 56. Red at (10, 10) and blue at (30, 30) survive from the first
    // pass, which a hidden clear would have wiped.
    EXPECT_EQ(at(image, 64, 64, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 64, 64, 45, 45), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(image, 64, 64, 30, 30), (Rgba{0, 0, 255, 255}));

    // Nothing is drawn in this pass, so the clear has to take effect by itself, alpha included.
    rt->beginWithClear(0, 0, 0, 0);
    rt->end();
    image = rt->readPixels();
    EXPECT_EQ(at(image, 64, 64, 10, 10), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(image, 64, 64, 45, 45), (Rgba{0, 0, 0, 0}));
}

TEST_F(RenderTextureTest, NewTexturesStartTransparent) {
    RenderTexture* rt = RenderTexture::create(8, 8);
    rt->begin();
    rt->end();
    for (std::uint8_t byte : rt->readPixels()) ASSERT_EQ(byte, 0);
}

TEST_F(RenderTextureTest, RgbTextureHasNoAlpha) {
    RenderTexture* rt = RenderTexture::create(16, 16, Texture2D::PixelFormat::RGB888);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getTexture()->getPixelFormat(), Texture2D::PixelFormat::RGB888);
    EXPECT_EQ(rt->getTexture()->getTexParameters().minFilter, static_cast<std::uint32_t>(TEX_LINEAR));
    // The format has no alpha channel to hold 0.25, yet the readback still has four bytes per
    // pixel and gives 255 for the fourth.
    rt->beginWithClear(1, 0, 0, 0.25f);
    rt->end();
    EXPECT_EQ(at(rt->readPixels(), 16, 16, 5, 5), (Rgba{255, 0, 0, 255}));
}

TEST_F(RenderTextureTest, ItsSpriteShowsTheTextureUprightAndTheFrameIsUndisturbed) {
    RenderTexture* rt = RenderTexture::create(64, 64);
    rt->getSprite()->setAnchorPoint({0, 0});
    scene()->addChild(rt);
    scene()->addChild(square(Color4B(0, 0, 255, 255), 100, 100, 20));
    // Red in the lower-left quarter of the texture, drawn while the frame's
    // own nodes are already queued.
    eng::Application& app = eng::Application::getInstance();
    // The frame is run by hand instead of through drawFrame(), so that the texture pass falls
    // between beginFrame and endFrame and the renderer has to return to the frame's target
    // afterwards.
    renderer().beginFrame(app.getView()->getFrameSize(), app.getView()->getViewport(), app.getDesignResolutionSize());
    rt->beginWithClear(0, 0, 0, 0);
    square(Color4B(255, 0, 0, 255), 0, 0, 32)->visit();
    rt->end();
    scene()->render(renderer());
    renderer().endFrame();
    // The sprite is unscaled at the origin, so texture and frame pixels coincide. Shown upside
    // down, the red would cover y 32 to 64 and turn (5, 50) red.
    EXPECT_EQ(readPixel(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(5, 50), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(readPixel(50, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(readPixel(110, 110), (Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(rt->getSprite()->isFlippedY());
}

TEST_F(RenderTextureTest, DrawingItsOwnTextureIntoItselfReadsThePreviousContents) {
    // A sprite of the texture, shifted right by 16, drawn into the texture:
    // the left stripe moves without smearing along.
    RenderTexture* rt = RenderTexture::create(64, 16);
    rt->beginWithClear(0, 0, 0, 1);
    square(Color4B(255, 0, 0, 255), 0, 0, 16)->visit();
    rt->end();
    Sprite* copy = Sprite::createWithTexture(rt->getTexture());
    copy->setFlippedY(true);
    copy->setAnchorPoint({0, 0});
    copy->setPosition(16, 0);
    // Without blending the copied pixels replace those below, so the result depends only on what
    // was sampled.
    copy->setBlendFunc(BlendFunc::DISABLE);
    rt->begin();
    copy->visit();
    rt->end();
    const auto image = rt->readPixels();
    EXPECT_EQ(at(image, 64, 16, 8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 64, 16, 24, 8), (Rgba{255, 0, 0, 255}));
    // Pixel 40 samples source pixel 40 - 16 = 24, which was black before this pass. Had the draw
    // seen its own output, 24 would already be red and the stripe would repeat here.
    EXPECT_EQ(at(image, 64, 16, 40, 8), (Rgba{0, 0, 0, 255}));
}
