// A fitted sprite leaves out the fully transparent parts of its frame and
// draws the same picture as its whole quad; where it cannot know or keep
// the picture, it draws its quad.

#include "support/RenderFixture.h"

#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {

// 160 × 80 texels: an opaque patch of colours in the left part, one lone
// opaque texel in the transparent middle (at the right edge of a run of
// columns, so that filtering carries it into the next), a translucent bar at
// the bottom right; the transparent texels are magenta, which shows
// wherever they are drawn other than under alpha 0.
Color4B fixtureTexel(int x, int y) {
    if (x < 40 && y < 40)
        return Color4B(static_cast<std::uint8_t>(40 + x * 5), static_cast<std::uint8_t>(30 + y * 5), 90, 255);
    if (x == 127 && y == 40) return Color4B(250, 250, 40, 255);
    if (x >= 100 && y >= 72) return Color4B(30, 200, 220, 128);
    return Color4B(255, 0, 255, 0);
}

// The quads' area in node space.
float areaOf(const std::vector<V3F_C4B_T2F>& quads) {
    float area = 0;
    for (std::size_t i = 0; i + 3 < quads.size(); i += 4) {
        area += std::abs((quads[i + 1].x - quads[i].x) * (quads[i + 2].y - quads[i].y));
    }
    return area;
}

} // namespace

class FittedSprite : public RenderTest {
protected:
    Sprite* makeSprite() {
        writePng(dir() + "fitted.png", 160, 80, fixtureTexel);
        Sprite* sprite = Sprite::create("fitted.png");
        if (!sprite) return nullptr;
        sprite->setAnchorPoint({0, 0});
        sprite->setPosition(10.3f, 20.6f);
        sprite->setScale(1.43f);
        scene()->addChild(sprite);
        return sprite;
    }

    // The frame, and the index count of its draw calls after the clear.
    std::vector<Rgba> draw(std::uint32_t& indices) {
        renderer().setDrawTimingEnabled(true);
        drawFrame();
        renderer().setDrawTimingEnabled(false);
        indices = 0;
        for (const Renderer::DrawTiming& t : renderer().getDrawTimings()) indices += t.indexCount;
        return readRect(0, 0, FRAME, FRAME);
    }

    // The frame with the sprite drawn as its whole quad, then fitted.
    struct Frames {
        std::vector<Rgba> whole, fitted;
        std::uint32_t wholeIndices = 0, fittedIndices = 0;
    };
    Frames drawWholeAndFitted(Sprite* sprite) {
        Frames frames;
        sprite->setFitted(false);
        frames.whole = draw(frames.wholeIndices);
        sprite->setFitted(true);
        frames.fitted = draw(frames.fittedIndices);
        return frames;
    }
};

TEST_F(FittedSprite, LeavesOutTheClearPartsAndDrawsTheSamePicture) {
    Sprite* sprite = makeSprite();
    ASSERT_NE(sprite, nullptr);
    const struct {
        const char* what;
        bool flipX, flipY;
        float scale;
    } cases[] = {
        {"as it is", false, false, 1.43f},
        {"flipped across", true, false, 1.43f},
        {"flipped upside down", false, true, 1.43f},
        {"both flips, shrunk", true, true, 0.77f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setScale(c.scale);
        const Frames frames = drawWholeAndFitted(sprite);
        EXPECT_EQ(frames.wholeIndices, 6u);
        EXPECT_GT(frames.fittedIndices, 6u) << "several quads";
        const std::vector<V3F_C4B_T2F>& quads = sprite->getFittedQuads();
        ASSERT_FALSE(quads.empty());
        const Size size = sprite->getContentSize();
        EXPECT_LT(areaOf(quads), 0.9f * size.width * size.height) << "a tenth or more left out";
        EXPECT_GT(areaOf(quads), 40.0f * 40.0f) << "the opaque patch at least";
        int apart = 0;
        for (std::size_t i = 0; i < frames.whole.size(); ++i) apart += frames.whole[i] != frames.fitted[i];
        EXPECT_EQ(apart, 0) << "pixels that differ from the whole quad's";
    }
}

TEST_F(FittedSprite, DrawsItsQuadWhereItCannotKeepThePicture) {
    // A white ground under it, which a blend may change under alpha 0.
    Sprite* ground = Sprite::createWithTexture(makeTexture(1, 1, [](int, int) { return Color4B(255, 255, 255, 255); }),
                                               Rect(0, 0, 1, 1));
    ASSERT_NE(ground, nullptr);
    ground->setAnchorPoint({0, 0});
    ground->setScale(FRAME);
    scene()->addChild(ground);
    Sprite* sprite = makeSprite();
    ASSERT_NE(sprite, nullptr);
    const struct {
        const char* what;
        float rotation;
        BlendFunc blend;
    } cases[] = {
        {"drawn rotated", 30, BlendFunc::ALPHA_NON_PREMULTIPLIED},
        {"blended as premultiplied (the magenta would add up)", 0, BlendFunc::ALPHA_PREMULTIPLIED},
        {"blended over nothing (the ground goes under alpha 0)", 0, BlendFunc{0x0302, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sprite->setRotation(c.rotation);
        sprite->setBlendFunc(c.blend);
        const Frames frames = drawWholeAndFitted(sprite);
        EXPECT_EQ(frames.fittedIndices, frames.wholeIndices) << "its one quad";
        EXPECT_TRUE(frames.fitted == frames.whole);
    }
}

TEST_F(FittedSprite, HasNothingToLeaveOutOfAnOpaqueImageOrATextureOfUnknownAlpha) {
    writePng(dir() + "opaque.png", 160, 80,
             [](int x, int y) { return Color4B(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255); });
    Sprite* opaque = Sprite::create("opaque.png");
    ASSERT_NE(opaque, nullptr);
    opaque->setFitted(true);
    EXPECT_TRUE(opaque->getFittedQuads().empty());

    // The same texels given as bytes: their alpha is not looked at.
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 160; ++x) {
            const Color4B c = fixtureTexel(x, y);
            bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
        }
    }
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGBA8888, 160, 80));
    texture->autorelease();
    EXPECT_FALSE(texture->isClear(100, 0, 32, 16));
    Sprite* fromBytes = Sprite::createWithTexture(texture, Rect(0, 0, 160, 80));
    ASSERT_NE(fromBytes, nullptr);
    fromBytes->setFitted(true);
    EXPECT_TRUE(fromBytes->getFittedQuads().empty());

    // An image's clear texels are known, the lone texel and its neighbours
    // are not clear.
    Sprite* image = makeSprite();
    ASSERT_NE(image, nullptr);
    Texture2D* known = image->getTexture();
    EXPECT_TRUE(known->isClear(112, 0, 32, 16));
    EXPECT_FALSE(known->isClear(127, 40, 1, 1));
    EXPECT_FALSE(known->isClear(128, 40, 1, 1)) << "next to the lone texel: filtering reaches it";
    EXPECT_FALSE(known->isClear(150, 68, 4, 4)) << "next to the translucent bar";
    EXPECT_FALSE(known->isClear(150, 70, 20, 4)) << "past the texture's edge";

    // Given other texels, larger, the image's clear cells are forgotten.
    std::vector<std::uint8_t> larger(320 * 160 * 4, 0);
    ASSERT_TRUE(known->initWithData(larger.data(), larger.size(), Texture2D::PixelFormat::RGBA8888, 320, 160));
    EXPECT_FALSE(known->isClear(112, 0, 32, 16));
    EXPECT_FALSE(known->isClear(288, 128, 32, 32));
}
