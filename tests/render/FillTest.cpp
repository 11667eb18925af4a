// What the renderer leaves out of a frame's fill, and what it keeps the same:
// opaque sprites drawn without blending, the frame cleared only around an
// opaque scene, kept world transforms that still follow every move, and the
// draw timing the fill benchmark reads.

#include "support/RenderFixture.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/GL.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {

// Checks that the shortcuts the renderer takes leave the picture right: blending switched off for
// opaque sprites, invisible sprites skipped, a covered viewport left uncleared and world
// transforms kept between frames. Most tests build a scene, draw it and compare pixels with quad
// counts or with the blend functions found in the draw timings. Such opaque sprites need a texture
// without an alpha channel, which rgbTexture makes from tightly packed three-byte pixels; it
// returns the texture autoreleased, so the caller does not own it. The last test checks node
// rotation by numbers alone.
Texture2D* rgbTexture(int w, int h, Color3B colour) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = colour.r;
        pixels[i + 1] = colour.g;
        pixels[i + 2] = colour.b;
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGB888, w, h);
    texture->autorelease();
    return texture;
}

} // namespace

class Fill : public RenderTest {
protected:
    // The blend functions of the last frame's draw calls, in order.
    std::vector<BlendFunc> drawnBlends() {
        std::vector<BlendFunc> blends;
        for (const Renderer::DrawTiming& t : renderer().getDrawTimings()) {
            // An entry without a program is the clear and not a draw call, so it has no blend
            // function to report.
            if (t.program) blends.push_back(t.blend);
        }
        return blends;
    }
    // Records a single frame. The timings stay readable after recording is switched off, until the
    // next frame is drawn and empties them.
    void drawTimedFrame() {
        renderer().setDrawTimingEnabled(true);
        drawFrame();
        renderer().setDrawTimingEnabled(false);
    }
};

TEST_F(Fill, ATextureWithoutAlphaAtFullOpacityIsDrawnWithoutBlending) {
    struct Case {
        const char* name;
        bool alpha;
        std::uint8_t opacity;
        bool ownProgram, ownBlend;
        bool unblended;
    };
    // Only the first case may drop blending; each of the others changes one thing about it. The
    // RGBA texture is opaque in every pixel and is still expected to blend, so the choice does not
    // depend on the pixel values.
    const Case cases[] = {
        {"RGB at full opacity", false, 255, false, false, true},
        {"RGB faded", false, 128, false, false, false},
        {"RGBA", true, 255, false, false, false},
        {"RGB with a program of its own", false, 255, true, false, false},
        {"RGB with a blend function set", false, 255, false, true, false},
    };
    // Built from the default fragment shader's source, so a sprite with its own program looks the
    // same and only the choice of blending can differ.
    GLProgram* program = GLProgram::createWithFragmentSource(GLProgram::DEFAULT_FRAGMENT_SHADER);
    ASSERT_NE(program, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene()->removeAllChildren();
        Texture2D* texture = c.alpha ? makeTexture(16, 16, [](int, int) { return Color4B(255, 0, 0, 255); })
                                     : rgbTexture(16, 16, {255, 0, 0});
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(128, 128);
        sprite->setOpacity(c.opacity);
        if (c.ownProgram) sprite->setGLProgramState(GLProgramState::create(program));
        // Setting a blend function counts as a choice of the sprite's own, even where the result
        // on screen is the same.
        if (c.ownBlend) sprite->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
        scene()->addChild(sprite);
        drawTimedFrame();
        const std::vector<BlendFunc> blends = drawnBlends();
        // Stops here if the sprite was not drawn in exactly one call, since the next line reads
        // the first entry.
        ASSERT_EQ(blends.size(), 1u);
        EXPECT_EQ(blends[0] == BlendFunc::DISABLE, c.unblended);
        // Either way the picture is the same: red over black.
        const Rgba centre = readPixel(128, 128);
        // Over black the red channel equals the opacity: 255 stays 255, and 128 gives about 128.
        EXPECT_TRUE(centre.near(Rgba{c.opacity, 0, 0, 255}, 2)) << centre;
    }
}

TEST_F(Fill, ASpriteAtOpacityZeroIsLeftOutUnlessItsShaderOrBlendCanShowIt) {
    struct Case {
        const char* name;
        BlendFunc blend;
        bool ownProgram;
        bool drawn;
    };
    // At opacity 0 the usual blend keeps the colour below and the additive one adds nothing, so
    // both can be skipped. Premultiplied blending adds the source colour without scaling it by
    // alpha, and DST_COLOR with ZERO multiplies what lies below by the source, so those two can
    // still change the picture. A custom program may output anything, so its sprite is drawn too.
    const Case cases[] = {
        {"the usual blend", BlendFunc::ALPHA_NON_PREMULTIPLIED, false, false},
        {"added", BlendFunc::ADDITIVE, false, false},
        {"with a program of its own", BlendFunc::ALPHA_NON_PREMULTIPLIED, true, true},
        {"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, false, true},
        {"multiplying what lies under it", BlendFunc{0x0306, 0}, false, true}, // DST_COLOR, ZERO
    };
    GLProgram* program = GLProgram::createWithFragmentSource(GLProgram::DEFAULT_FRAGMENT_SHADER);
    ASSERT_NE(program, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene()->removeAllChildren();
        Sprite* below = Sprite::createWithTexture(rgbTexture(64, 64, {0, 0, 255}));
        below->setPosition(128, 128);
        scene()->addChild(below);
        Sprite* faded = Sprite::createWithTexture(makeTexture(16, 16, [](int, int) { return Color4B(255, 0, 0, 255); }));
        faded->setPosition(128, 128);
        faded->setOpacity(0);
        faded->setBlendFunc(c.blend);
        if (c.ownProgram) faded->setGLProgramState(GLProgramState::create(program));
        scene()->addChild(faded);
        drawFrame();
        // The blue sprite below always counts as one quad; the faded one makes it two when it is
        // drawn.
        EXPECT_EQ(renderer().getQuads(), c.drawn ? 2u : 1u);
        if (!c.drawn) {
            EXPECT_EQ(readPixel(128, 128), BLUE_PX) << "left out, it changes nothing";
        }
    }
    // Faded in again, it shows.
    scene()->removeAllChildren();
    Sprite* sprite = Sprite::createWithTexture(makeTexture(16, 16, [](int, int) { return Color4B(255, 0, 0, 255); }));
    sprite->setPosition(128, 128);
    sprite->setOpacity(0);
    scene()->addChild(sprite);
    // This frame is drawn while the sprite is invisible, so the next one shows that being skipped
    // does not stick.
    drawFrame();
    sprite->setOpacity(255);
    drawFrame();
    EXPECT_EQ(readPixel(128, 128), RED_PX);
}

TEST_F(Fill, BlendingComesBackAfterAnOpaqueDraw) {
    // An opaque quad, then a half-transparent one over it in the same pass.
    Sprite* below = Sprite::createWithTexture(rgbTexture(64, 64, {0, 0, 255}));
    below->setPosition(128, 128);
    scene()->addChild(below);
    Sprite* above = Sprite::createWithTexture(makeTexture(16, 16, [](int, int) { return Color4B(255, 0, 0, 128); }));
    above->setPosition(128, 128);
    scene()->addChild(above);
    drawFrame();
    const Rgba mixed = readPixel(128, 128);
    // Red at alpha 128 over blue gives 255 * 128 / 255 = 128 red and 255 * 127 / 255 = 127 blue.
    // If blending had stayed off after the opaque quad, this would be pure red.
    EXPECT_TRUE(mixed.near(Rgba{128, 0, 127, 255}, 3)) << mixed;
    // The blue sprite spans x 96 to 160 and the red one only 120 to 136, so x = 152 shows blue
    // alone.
    EXPECT_EQ(readPixel(128 + 24, 128), BLUE_PX);
}

TEST_F(Fill, ACoveredViewportIsNotClearedButItsLetterboxBarsAre) {
    const Size frame(FRAME, FRAME);
    // Leaves bars 16 pixels wide at the left and right and 32 pixels high at the bottom and top.
    const Rect viewport(16, 32, FRAME - 32, FRAME - 64);
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "not covered");
        GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GL.Viewport(0, 0, FRAME, FRAME);
        // Paints the whole framebuffer red first, so that a pixel the frame does not clear can be
        // recognised.
        GL.ClearColor(1, 0, 0, 1);
        GL.Clear(GL_COLOR_BUFFER_BIT);
        renderer().beginFrame(frame, viewport, viewport.size, covered);
        // Nothing is drawn between beginFrame and endFrame, so every change of colour comes from
        // the clear.
        renderer().endFrame();
        // Binds the framebuffer painted above again, so that the probes read from it.
        GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(readPixel(128, 128), covered ? RED_PX : BLACK_PX) << "inside the viewport";
        EXPECT_EQ(readPixel(16, 32), covered ? RED_PX : BLACK_PX) << "its lower left pixel";
        EXPECT_EQ(readPixel(FRAME - 17, FRAME - 33), covered ? RED_PX : BLACK_PX) << "its upper right pixel";
        // The first four probes lie one pixel outside each edge of the viewport and the last in a
        // corner. The bars must be black in both cases, because a covering scene does not reach
        // them.
        for (const auto& [x, y] : {std::pair{128, 31}, {128, FRAME - 32}, {15, 128}, {FRAME - 16, 128}, {0, 0}}) {
            EXPECT_EQ(readPixel(x, y), BLACK_PX) << "bar pixel " << x << ", " << y;
        }
    }
}

TEST_F(Fill, DrawTimingRecordsTheClearAndEveryDrawCallOnlyWhileOn) {
    Texture2D* red = makeTexture(8, 8, [](int, int) { return Color4B(255, 0, 0, 255); });
    Texture2D* green = makeTexture(8, 8, [](int, int) { return Color4B(0, 255, 0, 255); });
    // Two textures keep the sprites from merging, so the frame has two draw calls in scene order.
    for (Texture2D* t : {red, green}) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setPosition(t == red ? 40.f : 80.f, 40);
        scene()->addChild(s);
    }
    drawFrame();
    EXPECT_TRUE(renderer().getDrawTimings().empty());

    drawTimedFrame();
    // This is a reference to the renderer's own list, so it has to be checked before the next
    // drawFrame empties it.
    const std::vector<Renderer::DrawTiming>& timings = renderer().getDrawTimings();
    // The clear has a timing entry but is not counted as a draw call, hence the extra one: 1 + 2 =
    // 3.
    ASSERT_EQ(timings.size(), 1u + renderer().getDrawCalls());
    EXPECT_EQ(timings[0].program, nullptr) << "the clear comes first";
    ASSERT_EQ(timings.size(), 3u);
    EXPECT_EQ(timings[1].texture, red);
    EXPECT_EQ(timings[2].texture, green);
    for (std::size_t i = 1; i < timings.size(); ++i) {
        EXPECT_EQ(timings[i].program, renderer().getDefaultProgramState()->getGLProgram());
        EXPECT_EQ(timings[i].framebuffer, 0u);
        // One quad is two triangles of three indices each.
        EXPECT_EQ(timings[i].indexCount, 6u);
        // Durations vary from run to run, so only their sign is checked.
        EXPECT_GE(timings[i].cpuSeconds, 0);
        EXPECT_GE(timings[i].wallSeconds, 0);
    }

    drawFrame();
    EXPECT_TRUE(renderer().getDrawTimings().empty()) << "off again";
}

// A kept world transform must follow whatever moves above the node: each
// case draws a white square (20 units right of its parent), changes the
// tree, draws again (and once more with every node shown) and looks where
// the square went.
TEST_F(Fill, KeptWorldTransformsFollowEveryChangeAboveTheNode) {
    struct Case {
        const char* name;
        std::function<void(Node* grandparent, Node* parent, Sprite* square)> change;
        Vec2 expected;
    };
    // The square starts at (80 + 20, 100) = (100, 100). Doubling the grandparent at the origin
    // gives (200, 200). A clockwise quarter turn of the parent swings the offset (20, 0) to (0,
    // -20), which gives (80, 80).
    const Case cases[] = {
        {"the parent moves", [](Node*, Node* p, Sprite*) { p->setPosition(140, 100); }, {160, 100}},
        {"the grandparent moves", [](Node* g, Node*, Sprite*) { g->setPosition(0, 50); }, {100, 150}},
        {"the grandparent scales", [](Node* g, Node*, Sprite*) { g->setScale(2); }, {200, 200}},
        {"the parent turns a quarter clockwise", [](Node*, Node* p, Sprite*) { p->setRotation(90); }, {80, 80}},
        {"the grandparent moves while the parent is hidden",
         [](Node* g, Node* p, Sprite*) {
             // The frame drawn after this change skips the hidden branch. The grandparent's move
             // must still reach the square once the parent is shown again, or it would appear at
             // its old place.
             p->setVisible(false);
             g->setPosition(40, 40);
         },
         {140, 140}},
        {"the square moves to another parent",
         [](Node* g, Node* p, Sprite* s) {
             // Holds a reference while the square has no parent; removeChild could otherwise drop
             // the last one before addChild takes it.
             RefPtr<Sprite> keep(s);
             p->removeChild(s);
             Node* other = Node::create();
             other->setPosition(20, 10);
             g->addChild(other);
             other->addChild(s);
         },
         {40, 10}},
    };
    Texture2D* white = makeTexture(8, 8, [](int, int) { return Color4B(255, 255, 255, 255); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene()->removeAllChildren();
        Node* grandparent = Node::create();
        scene()->addChild(grandparent);
        Node* parent = Node::create();
        parent->setPosition(80, 100);
        grandparent->addChild(parent);
        Sprite* square = Sprite::createWithTexture(white);
        square->setPosition(20, 0);
        parent->addChild(square);
        // This first frame gives the nodes a world transform to keep, and the check after it
        // proves that the square starts where the cases assume.
        drawFrame();
        ASSERT_EQ(readPixel(100, 100), WHITE_PX);
        c.change(grandparent, parent, square);
        drawFrame();
        // Matters for the case that hides the parent: its square can only appear in the second
        // frame.
        parent->setVisible(true);
        drawFrame();
        EXPECT_EQ(readPixel(static_cast<int>(c.expected.x), static_cast<int>(c.expected.y)), WHITE_PX);
        EXPECT_EQ(readPixel(100, 100), BLACK_PX) << "nothing stays behind";
    }
}

// Needs no fixture, since the transform is computed without drawing anything.
TEST(NodeRotation, SineAndCosineMatchTheLibraryAndAreExactAtQuarterTurns) {
    // The node's transform against glm's rotation over many turns both ways.
    for (float degrees = -1440.0f; degrees <= 1440.0f; degrees += 7.3f) {
        RefPtr<Node> node = Node::create();
        node->setRotation(degrees);
        const Mat4& m = node->getNodeToParentTransform();
        // Positive rotation is clockwise while the mathematical angle runs counter-clockwise,
        // hence the minus sign.
        const double radians = -static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
        // glm matrices are indexed by column first, so m[0] holds (cos, sin) and m[1] holds (-sin,
        // cos).
        EXPECT_NEAR(m[0][0], std::cos(radians), 2e-6) << degrees;
        EXPECT_NEAR(m[0][1], std::sin(radians), 2e-6) << degrees;
        EXPECT_NEAR(m[1][0], -std::sin(radians), 2e-6) << degrees;
        EXPECT_NEAR(m[1][1], std::cos(radians), 2e-6) << degrees;
    }
    // Far from zero, where the angle's float still holds whole degrees.
    for (float degrees : {360030.0f, -7200045.0f, 100000000.0f + 60.0f}) {
        RefPtr<Node> node = Node::create();
        node->setRotation(degrees);
        const Mat4& m = node->getNodeToParentTransform();
        // Whole turns are removed in double first: 360030 becomes 30 and -7200045 becomes -45.
        const double radians = -std::fmod(static_cast<double>(degrees), 360.0) * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(m[0][0], std::cos(radians), 2e-6) << degrees;
        EXPECT_NEAR(m[0][1], std::sin(radians), 2e-6) << degrees;
    }
    // The table holds the sine of the negated angle, so 90 gives -1 and 270 gives 1. Angles beyond
    // one turn repeat these: 450 and -630 both equal 90.
    const struct {
        float degrees, cos, sin;
    } quarters[] = {{0, 1, 0},     {90, 0, -1},  {180, -1, 0},  {270, 0, 1}, {-90, 0, 1},
                    {-180, -1, 0}, {450, 0, -1}, {-630, 0, -1}, {3600, 1, 0}};
    for (const auto& q : quarters) {
        RefPtr<Node> node = Node::create();
        node->setRotation(q.degrees);
        const Mat4& m = node->getNodeToParentTransform();
        // Compared without a tolerance, because quarter turns must be exact; adding 0.0f turns a
        // negative zero into a plain one.
        EXPECT_EQ(m[0][0] + 0.0f, q.cos + 0.0f) << q.degrees;
        EXPECT_EQ(m[0][1] + 0.0f, q.sin + 0.0f) << q.degrees;
    }
}
