// Sprites in pixels: placement by position and anchor, colour and opacity,
// texture rectangles that repeat, flips, and drawing order.

#include "support/RenderFixture.h"

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {

const Color4B WHITE(255, 255, 255, 255);

// White multiplied by a sprite colour gives that colour unchanged, so tests can tint one kind of
// texture to any colour they need.
Texture2D* whiteTexture(int w, int h) {
    return makeTexture(w, h, [](int, int) { return WHITE; });
}

// 2 × 2: top row red, green; bottom row blue, white (as an image: top first).
Texture2D* quadrantTexture() {
    Texture2D* t = makeTexture(2, 2, [](int x, int y) {
        if (y == 0) return x == 0 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255);
        return x == 0 ? Color4B(0, 0, 255, 255) : Color4B(255, 255, 255, 255);
    });
    // Linear filtering would blend the four texels when they are enlarged; nearest keeps four flat
    // areas.
    t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    return t;
}

} // namespace

class SpritePlacement : public RenderTest {};

TEST_F(SpritePlacement, AnchorDecidesWhichPointLandsOnThePosition) {
    struct Case {
        Vec2 anchor;
        int minX, minY; // expected lower-left pixel of a 20 × 10 sprite at (100, 50)
    };
    // The lower-left corner is the position minus anchor times size. For (0.5, 0.5) that is 100 -
    // 0.5 * 20 = 90 and 50 - 0.5 * 10 = 45. The last case has different x and y anchors, so
    // swapping them would show.
    const Case cases[] = {{{0, 0}, 100, 50}, {{0.5f, 0.5f}, 90, 45}, {{1, 1}, 80, 40}, {{1, 0}, 80, 50}};
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithTexture(whiteTexture(20, 10));
        sprite->setAnchorPoint(c.anchor);
        sprite->setPosition(100, 50);
        // The sprite of the previous case would otherwise stay and cover points that must be
        // black.
        scene()->removeAllChildren();
        scene()->addChild(sprite);
        drawFrame();
        SCOPED_TRACE(::testing::Message() << "anchor " << c.anchor.x << ", " << c.anchor.y);
        EXPECT_EQ(readPixel(c.minX, c.minY), WHITE_PX);
        // The first and last pixel inside, then one pixel beyond each of the four edges: together
        // they fix place and size to the exact pixel.
        EXPECT_EQ(readPixel(c.minX + 19, c.minY + 9), WHITE_PX);
        EXPECT_EQ(readPixel(c.minX - 1, c.minY + 5), BLACK_PX);
        EXPECT_EQ(readPixel(c.minX + 20, c.minY + 5), BLACK_PX);
        EXPECT_EQ(readPixel(c.minX + 10, c.minY - 1), BLACK_PX);
        EXPECT_EQ(readPixel(c.minX + 10, c.minY + 10), BLACK_PX);
    }
}

TEST_F(SpritePlacement, ColourTintsAndOpacityBlendsOverWhatIsBehind) {
    Sprite* back = Sprite::createWithTexture(whiteTexture(64, 64));
    back->setAnchorPoint({0, 0});
    back->setColor({0, 0, 255});
    scene()->addChild(back);
    Sprite* front = Sprite::createWithTexture(whiteTexture(32, 32));
    front->setAnchorPoint({0, 0});
    front->setColor({255, 0, 0});
    front->setOpacity(128);
    scene()->addChild(front);
    drawFrame();
    // The opacity is 128 / 255, so red keeps 128 and the blue behind keeps 255 - 128 = 127. The
    // tolerance allows for rounding in the blend.
    EXPECT_TRUE(readPixel(10, 10).near({128, 0, 127, 255}, 2)) << readPixel(10, 10);
    // (40, 40) is beyond the front sprite's 32 pixels but inside the back one's 64, so it has to
    // stay pure blue.
    EXPECT_EQ(readPixel(40, 40), BLUE_PX);
}

TEST_F(SpritePlacement, ScaleAndRotationTransformAboutTheAnchor) {
    // A 40 × 10 bar rotated 90° clockwise about its centre becomes 10 × 40.
    Sprite* bar = Sprite::createWithTexture(whiteTexture(40, 10));
    // No anchor is set, so the default applies, which is the centre; the bar turns and grows
    // evenly around (128, 128).
    bar->setPosition(128, 128);
    bar->setRotation(90);
    scene()->addChild(bar);
    drawFrame();
    // Upright, the bar covers y 108 to 148 and x 123 to 133. The points at 18 above and below are
    // inside, the one at 18 to the right is not.
    EXPECT_EQ(readPixel(128, 128 + 18), WHITE_PX);
    EXPECT_EQ(readPixel(128, 128 - 18), WHITE_PX);
    EXPECT_EQ(readPixel(128 + 18, 128), BLACK_PX);

    bar->setRotation(0);
    // The size becomes 80 × 30, that is x 88 to 168 and y 113 to 143. 166 and 141 are inside, 170
    // and 145 outside. Rotation is back at zero first, so the two effects are checked apart.
    bar->setScale(2, 3);
    drawFrame();
    EXPECT_EQ(readPixel(128 + 38, 128 + 13), WHITE_PX);
    EXPECT_EQ(readPixel(128 + 42, 128), BLACK_PX);
    EXPECT_EQ(readPixel(128, 128 + 17), BLACK_PX);
}

class SpriteTextureRect : public RenderTest {};

TEST_F(SpriteTextureRect, RectWiderThanTheTextureRepeatsWithRepeatWrap) {
    // 4 × 1 texels: red, red, green, green. A 16-texel rectangle shows it 4×.
    Texture2D* t =
        makeTexture(4, 1, [](int x, int) { return x < 2 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255); });
    t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_REPEAT, TEX_REPEAT});
    // The rectangle is in texels and may be larger than the texture. Its right edge lies at 16 / 4
    // = 4 in texture coordinates, and the wrap mode decides what is shown beyond 1.
    Sprite* sprite = Sprite::createWithTexture(t, Rect(0, 0, 16, 1));
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(4, 8);
    scene()->addChild(sprite);
    drawFrame();
    EXPECT_EQ(sprite->getContentSize(), Size(16, 1));
    for (int texel = 0; texel < 16; ++texel) {
        SCOPED_TRACE(texel);
        // Each texel is 4 pixels wide and is read in its middle. Texel 6 is at pixel 26, and 6 % 4
        // = 2 makes it green.
        EXPECT_EQ(readPixel(texel * 4 + 2, 4), (texel % 4) < 2 ? RED_PX : GREEN_PX);
    }
    EXPECT_EQ(readPixel(16 * 4 + 2, 4), BLACK_PX);
}

TEST_F(SpriteTextureRect, RectWiderThanTheTextureStretchesTheEdgeWithClamp) {
    Texture2D* t =
        makeTexture(4, 1, [](int x, int) { return x < 2 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255); });
    t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    Sprite* sprite = Sprite::createWithTexture(t, Rect(0, 0, 16, 1));
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(4, 8);
    scene()->addChild(sprite);
    drawFrame();
    EXPECT_EQ(readPixel(1 * 4 + 2, 4), RED_PX);
    // With repeat, texel 5 would be 5 % 4 = 1 and red, and so would texel 13. Clamping holds the
    // last texel, green, so these points tell the two wrap modes apart.
    EXPECT_EQ(readPixel(5 * 4 + 2, 4), GREEN_PX);
    EXPECT_EQ(readPixel(13 * 4 + 2, 4), GREEN_PX);
}

TEST_F(SpriteTextureRect, SubRectangleShowsOnlyThatPartWithTheTopRowOnTop) {
    // The rectangle takes the right column in full height. Its y runs from the top of the image,
    // although positions on screen run upwards.
    Sprite* sprite = Sprite::createWithTexture(quadrantTexture(), Rect(1, 0, 1, 2));
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(16);
    scene()->addChild(sprite);
    drawFrame();
    EXPECT_EQ(sprite->getContentSize(), Size(1, 2));
    EXPECT_EQ(readPixel(8, 24), GREEN_PX); // top texel of column 1
    EXPECT_EQ(readPixel(8, 8), WHITE_PX);  // bottom texel of column 1
    // The part is 16 pixels wide at this scale. Pixel 20 would be covered if the whole texture
    // were drawn.
    EXPECT_EQ(readPixel(20, 8), BLACK_PX);
}

class SpriteFlip : public RenderTest {};

TEST_F(SpriteFlip, FlipsMirrorTheImageInPlace) {
    // The corners are named as seen on screen. Flipping x swaps left and right, flipping y swaps
    // top and bottom, and both together turn the image by half.
    struct Case {
        bool x, y;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {false, false, RED_PX, GREEN_PX, BLUE_PX, WHITE_PX},
        {true, false, GREEN_PX, RED_PX, WHITE_PX, BLUE_PX},
        {false, true, BLUE_PX, WHITE_PX, RED_PX, GREEN_PX},
        {true, true, WHITE_PX, BLUE_PX, GREEN_PX, RED_PX},
    };
    Sprite* sprite = Sprite::createWithTexture(quadrantTexture());
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(64, 64);
    sprite->setScale(32);
    scene()->addChild(sprite);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flipX " << c.x << " flipY " << c.y);
        // The sprite is reused, so both flags are set in each pass and nothing is left over from
        // the case before.
        sprite->setFlippedX(c.x);
        sprite->setFlippedY(c.y);
        drawFrame();
        // The sprite fills 64 to 128, each texel 32 pixels, so 16 and 48 are the middles of the
        // quadrants. y counts upwards, which puts the top ones at 48.
        EXPECT_EQ(readPixel(64 + 16, 64 + 48), c.topLeft);
        EXPECT_EQ(readPixel(64 + 48, 64 + 48), c.topRight);
        EXPECT_EQ(readPixel(64 + 16, 64 + 16), c.bottomLeft);
        EXPECT_EQ(readPixel(64 + 48, 64 + 16), c.bottomRight);
        EXPECT_EQ(readPixel(64 + 70, 64 + 16), BLACK_PX) << "the sprite stays in its box";
    }
}

class DrawOrder : public RenderTest {};

TEST_F(DrawOrder, GlobalZOrderBeatsTreeOrder) {
    Sprite* red = Sprite::createWithTexture(whiteTexture(40, 40));
    red->setColor({255, 0, 0});
    red->setPosition(100, 100);
    // Red covers 80 to 120 and green 90 to 130, so (110, 110) lies in both and shows which one was
    // drawn last.
    red->setGlobalZOrder(1);
    Node* group = Node::create();
    scene()->addChild(red);
    scene()->addChild(group);
    Sprite* green = Sprite::createWithTexture(whiteTexture(40, 40));
    green->setColor({0, 255, 0});
    green->setPosition(110, 110);
    group->addChild(green); // later in the tree, but lower global z
    drawFrame();
    EXPECT_EQ(readPixel(110, 110), RED_PX);
    // With equal global z the tree order decides again, and green comes later in it.
    red->setGlobalZOrder(0);
    drawFrame();
    EXPECT_EQ(readPixel(110, 110), GREEN_PX);
}

TEST_F(DrawOrder, NegativeLocalZDrawsBehindTheParentAndEqualZKeepsArrival) {
    Sprite* parent = Sprite::createWithTexture(whiteTexture(40, 40));
    parent->setColor({255, 0, 0});
    parent->setPosition(100, 100);
    scene()->addChild(parent);
    Sprite* behind = Sprite::createWithTexture(whiteTexture(40, 40));
    behind->setColor({0, 255, 0});
    // Children are placed from the parent's lower-left corner, so this one covers exactly the same
    // 40 × 40 pixels. Any mistake in the order turns the parent's middle green.
    behind->setAnchorPoint({0, 0});
    parent->addChild(behind, -1);
    Sprite* first = Sprite::createWithTexture(whiteTexture(10, 10));
    first->setColor({0, 0, 255});
    first->setAnchorPoint({0, 0});
    first->setPosition(30, 30);
    Sprite* second = Sprite::createWithTexture(whiteTexture(10, 10));
    second->setAnchorPoint({0, 0});
    second->setPosition(35, 35);
    // Both have local z 2, so the order of these two calls decides. They overlap from 35 to 40 in
    // the parent's coordinates: 37 is in both, 32 only in the first. The parent's corner is at 100
    // - 20 = 80, hence the offsets below.
    parent->addChild(first, 2);
    parent->addChild(second, 2);
    drawFrame();
    EXPECT_EQ(readPixel(100, 100), RED_PX) << "child with local z -1 is behind its parent";
    EXPECT_EQ(readPixel(80 + 37, 80 + 37), WHITE_PX) << "same local z: later child on top";
    EXPECT_EQ(readPixel(80 + 32, 80 + 32), BLUE_PX);
}

TEST_F(DrawOrder, InvisibleNodesHideTheirWholeSubtree) {
    Node* group = Node::create();
    scene()->addChild(group);
    Sprite* sprite = Sprite::createWithTexture(whiteTexture(20, 20));
    sprite->setPosition(50, 50);
    group->addChild(sprite);
    // Only the group is hidden; the sprite's own flag stays visible, so the black pixel has to
    // come from the parent.
    group->setVisible(false);
    drawFrame();
    EXPECT_EQ(readPixel(50, 50), BLACK_PX);
    // No quad is even submitted, so the subtree is left out before drawing and not merely painted
    // invisibly.
    EXPECT_EQ(renderer().getQuads(), 0u);
}

class SpriteFromFile : public RenderTest {};

TEST_F(SpriteFromFile, ShowsTheImageAtItsSizeAndAMissingOneAsThePlaceholder) {
    // The two halves differ, so a mirrored or wrongly sized image fails the checks at pixels 10
    // and 50.
    writePng(dir() + "tile.png", 8, 4,
             [](int x, int) { return x < 4 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255); });
    Sprite* sprite = Sprite::create("tile.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(8, 4));
    sprite->getTexture()->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(8);
    scene()->addChild(sprite);

    ::testing::internal::CaptureStderr();
    // A missing image gives a usable sprite and a message naming the file, not a null pointer.
    Sprite* missing = Sprite::create("no_such_sprite_image.png");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(err.find("no_such_sprite_image.png"), std::string::npos);
    EXPECT_EQ(missing->getContentSize(), Size(32, 32));
    missing->setAnchorPoint({0, 0});
    // The tile reaches 8 * 8 = 64 pixels to the right, so the placeholder at 150 does not overlap
    // it.
    missing->setPosition(150, 150);
    scene()->addChild(missing);
    drawFrame();
    EXPECT_EQ(readPixel(10, 10), RED_PX);
    EXPECT_EQ(readPixel(50, 10), GREEN_PX);
    // Checkerboard of 8-pixel squares, magenta in the image's top-left corner.
    EXPECT_EQ(readPixel(150 + 2, 150 + 30), (Rgba{255, 0, 255, 255}));
    // x = 10 is in the second square from the left and y = 30 in the top row of squares, 24 to 32,
    // so the colour has changed once from the corner.
    EXPECT_EQ(readPixel(150 + 10, 150 + 30), WHITE_PX);
}
