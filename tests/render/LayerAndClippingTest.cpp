// Colour and gradient layers, clipping rectangles and nine-patch sprites.

#include "support/RenderFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/ClippingRectangleNode.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/NinePatchSprite.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"

using namespace eng;
using namespace render_test;

namespace {

// Puts colour layers, clipped nodes and nine-patches into the scene, draws a frame and probes
// single pixels just inside and just outside the expected borders. Positions and pixels share one
// scale and count from the lower left, so the probes follow from a node's position and size by
// plain addition. A change to a node needs another drawFrame before it is probed. The white square
// that the clipping tests cut is a 4 × 4 texture scaled by size / 4, so 100 gives a factor of 25,
// and its position is its lower left corner.
Sprite* whiteSquare(float size, Vec2 lowerLeft) {
    Sprite* s = Sprite::createWithTexture(makeTexture(4, 4, [](int, int) { return Color4B(255, 255, 255, 255); }));
    s->setAnchorPoint({0, 0});
    s->setScale(size / 4);
    s->setPosition(lowerLeft);
    return s;
}
} // namespace

class Layers : public RenderTest {};

TEST_F(Layers, ColourLayerFillsItsContentBoxFromItsLowerLeftCorner) {
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 50, 30);
    layer->setPosition(10, 20);
    scene()->addChild(layer);
    drawFrame();
    // A 50 × 30 box at (10, 20) covers columns 10 to 59 and rows 20 to 49; the black probes lie
    // just past its edges.
    EXPECT_EQ(readPixel(10, 20), RED_PX);
    EXPECT_EQ(readPixel(59, 49), RED_PX);
    EXPECT_EQ(readPixel(60, 30), BLACK_PX);
    EXPECT_EQ(readPixel(30, 50), BLACK_PX);
    EXPECT_EQ(readPixel(9, 30), BLACK_PX);
}

TEST_F(Layers, ColourLayerDefaultsToTheDesignSizeAndItsAlphaIsItsOpacity) {
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 128));
    EXPECT_EQ(layer->getContentSize(), Size(FRAME, FRAME));
    EXPECT_EQ(layer->getOpacity(), 128);
    scene()->addChild(layer);
    drawFrame();
    // Over the black ground the green comes to 255 × 128 / 255 = 128, and the far corner shows
    // that the layer reaches across the frame.
    EXPECT_TRUE(readPixel(FRAME - 1, FRAME - 1).near({0, 128, 0, 255}, 2)) << readPixel(FRAME - 1, FRAME - 1);
}

TEST_F(Layers, GradientRunsFromTheStartColourAtTheTopToTheEndColourAtTheBottom) {
    LayerGradient* g = LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 0, 255, 255));
    g->setContentSize({100, 200});
    scene()->addChild(g);
    drawFrame();
    // Rows count upwards, so the top of a box 200 high is row 199. Half way, red and green have
    // fallen to about 127, while blue is 255 in both colours.
    const Rgba top = readPixel(50, 199), middle = readPixel(50, 100), bottom = readPixel(50, 0);
    EXPECT_TRUE(top.near(WHITE_PX, 3)) << top;
    EXPECT_TRUE(bottom.near(BLUE_PX, 3)) << bottom;
    EXPECT_TRUE(middle.near({127, 127, 255, 255}, 4)) << middle;
    EXPECT_EQ(readPixel(100, 100), BLACK_PX);
}

TEST_F(Layers, GradientEndAlphaFadesIntoWhatIsBehind) {
    scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    // Both ends are the same blue, so only the alpha changes and the red ground shows through
    // towards row 0.
    LayerGradient* g = LayerGradient::create(Color4B(0, 0, 255, 255), Color4B(0, 0, 255, 0));
    g->setContentSize({100, 100});
    scene()->addChild(g);
    drawFrame();
    EXPECT_TRUE(readPixel(50, 99).near(BLUE_PX, 4)) << readPixel(50, 99);
    EXPECT_TRUE(readPixel(50, 0).near(RED_PX, 4)) << readPixel(50, 0);
}

class Clipping : public RenderTest {};

TEST_F(Clipping, ChildrenAreCutToTheRectangleInNodeSpace) {
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(0, 0, 40, 40));
    clip->setPosition(60, 60);
    scene()->addChild(clip);
    clip->addChild(whiteSquare(100, {-10, -10})); // covers 50..150 in the scene
    drawFrame();
    // The rectangle keeps pixels 60 to 99 of the square; (55, 80) lies in the square but left of
    // the rectangle.
    EXPECT_EQ(readPixel(61, 61), WHITE_PX);
    EXPECT_EQ(readPixel(99, 99), WHITE_PX);
    EXPECT_EQ(readPixel(101, 80), BLACK_PX);
    EXPECT_EQ(readPixel(80, 101), BLACK_PX);
    EXPECT_EQ(readPixel(55, 80), BLACK_PX);

    clip->setClippingEnabled(false);
    drawFrame();
    EXPECT_EQ(readPixel(140, 140), WHITE_PX);
}

TEST_F(Clipping, NestedRectanglesIntersectAndSiblingsAfterwardsAreNotCut) {
    ClippingRectangleNode* outer = ClippingRectangleNode::create(Rect(0, 0, 100, 100));
    outer->setPosition(20, 20);
    scene()->addChild(outer);
    // In the scene the outer rectangle spans 20 to 119 and the inner one, shifted by the outer's
    // position, 70 to 169, so they share 70 to 119.
    ClippingRectangleNode* inner = ClippingRectangleNode::create(Rect(50, 50, 100, 100));
    outer->addChild(inner);
    inner->addChild(whiteSquare(200, {-20, -20}));
    // Lies outside both rectangles, so it would vanish if their clipping outlasted the outer node.
    scene()->addChild(whiteSquare(20, {200, 200}));
    drawFrame();
    EXPECT_EQ(readPixel(90, 90), WHITE_PX);   // inside both
    EXPECT_EQ(readPixel(30, 30), BLACK_PX);   // inside outer only
    EXPECT_EQ(readPixel(125, 125), BLACK_PX); // inside inner only
    EXPECT_EQ(readPixel(210, 210), WHITE_PX); // drawn after the clipping ended
}

class NinePatch : public RenderTest {
protected:
    // 12 × 12: red 4 × 4 corners, green edges, blue centre.
    SpriteFrame* frame() {
        Texture2D* t = makeTexture(12, 12, [](int x, int y) {
            const bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
            if (edgeX && edgeY) return Color4B(255, 0, 0, 255);
            if (edgeX || edgeY) return Color4B(0, 255, 0, 255);
            return Color4B(0, 0, 255, 255);
        });
        // Linear filtering would blend the colours where the parts meet, and the probes compare
        // exactly.
        t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
        return SpriteFrame::createWithTexture(t, Rect(0, 0, 12, 12));
    }
};

TEST_F(NinePatch, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    NinePatchSprite* patch = NinePatchSprite::createWithSpriteFrame(frame(), Rect(4, 4, 4, 4));
    EXPECT_EQ(patch->getContentSize(), Size(12, 12));
    patch->setContentSize({100, 60});
    patch->setAnchorPoint({0, 0});
    patch->setPosition(20, 20);
    scene()->addChild(patch);
    drawFrame();
    struct Probe {
        int x, y;
        Rgba expected;
    };
    // The upper right corner begins at 100 - 4 = 96 and 60 - 4 = 56, so (94, 57) is still edge and
    // (94, 54) centre.
    const Probe probes[] = {
        {1, 1, RED_PX},      {3, 3, RED_PX},     {96, 56, RED_PX},   {1, 58, RED_PX},
        {98, 2, RED_PX},                                                                 // corners 4 × 4
        {5, 2, GREEN_PX},    {2, 5, GREEN_PX},   {94, 57, GREEN_PX}, {97, 30, GREEN_PX}, // edges
        {5, 5, BLUE_PX},     {50, 30, BLUE_PX},  {94, 54, BLUE_PX},                      // centre
        {101, 30, BLACK_PX}, {50, 61, BLACK_PX},
    };
    for (const Probe& p : probes) EXPECT_EQ(readPixel(20 + p.x, 20 + p.y), p.expected) << "at " << p.x << ", " << p.y;
}

TEST_F(NinePatch, CornersShrinkInProportionWhenTheSizeIsSmallerThanBothCorners) {
    // Two corners need 4 + 4 = 8 but get 6, so each shrinks to 3 and no middle is left. Scaled by
    // 10, red fills 60 × 60 pixels: (35, 35) is already past the seam at 30, and column 61 is
    // outside the patch.
    NinePatchSprite* patch = NinePatchSprite::createWithSpriteFrame(frame(), Rect(4, 4, 4, 4));
    patch->setContentSize({6, 6});
    patch->setAnchorPoint({0, 0});
    patch->setPosition(20, 20);
    patch->setScale(10);
    scene()->addChild(patch);
    drawFrame();
    EXPECT_EQ(readPixel(20 + 5, 20 + 5), RED_PX);
    EXPECT_EQ(readPixel(20 + 55, 20 + 25), RED_PX);
    EXPECT_EQ(readPixel(20 + 35, 20 + 35), RED_PX);
    EXPECT_EQ(readPixel(20 + 61, 20 + 30), BLACK_PX);
}

TEST_F(NinePatch, FromAFileOrAMissingFrameName) {
    writePng(dir() + "panel.png", 12, 12, [](int x, int y) {
        const bool corner = (x < 4 || x >= 8) && (y < 4 || y >= 8);
        return corner ? Color4B(255, 0, 0, 255) : Color4B(0, 0, 255, 255);
    });
    NinePatchSprite* patch = NinePatchSprite::create("panel.png", Rect(4, 4, 4, 4));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->getOriginalSize(), Size(12, 12));
    patch->getTexture()->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    patch->setContentSize({80, 80});
    patch->setAnchorPoint({0, 0});
    scene()->addChild(patch);
    ::testing::internal::CaptureStderr();
    // Stays out of the scene; a name that is not found still gives a patch, with the placeholder
    // as its texture.
    NinePatchSprite* missing = NinePatchSprite::createWithSpriteFrameName("no_such_patch_frame", Rect(8, 8, 16, 16));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(TextureCache::getInstance()->isPlaceholder(missing->getTexture()));
    drawFrame();
    EXPECT_EQ(readPixel(2, 2), RED_PX);
    EXPECT_EQ(readPixel(77, 77), RED_PX);
    EXPECT_EQ(readPixel(40, 40), BLUE_PX);
}
