// The renderer's submission API as other drawn nodes use it: triangle lists,
// custom commands and scissors, and how they batch with quads.

#include "support/RenderFixture.h"

#include "engine/app/Application.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "shell/Screenshot.h"
#include "support/TestEnv.h"

using namespace eng;
using namespace render_test;

namespace {

// The texture coordinate is fixed at the middle of the texture. With the white texture used below,
// the vertex colour alone decides the result.
V3F_C4B_T2F vertex(float x, float y, Color4B c) { return {x, y, 0, c.r, c.g, c.b, c.a, 0.5f, 0.5f}; }

// A node that queues what a test gives it.
class Submitter : public Node {
public:
    static Submitter* create() { return createAutoreleased<Submitter>(); }
    // Runs inside draw(), so whatever it captures must live until the frame is drawn. Left empty,
    // the node draws nothing.
    std::function<void(Renderer&)> submit;
    // The matrix is ignored, so vertices reach the renderer exactly as the test wrote them and
    // moving the node has no effect.
    void draw(Renderer& renderer, const Mat4&, std::uint32_t) override {
        if (submit) submit(renderer);
    }
};

// Fills the renderer's own vertex storage in place, in the order lower left, lower right, upper
// left, upper right. For x = y = 10 and size 20 that is (10, 10), (30, 10), (10, 30), (30, 30).
// Another order would twist the quad.
void quad(Renderer& r, const RenderState& state, float x, float y, float size, Color4B c, float z = 0) {
    V3F_C4B_T2F* v = r.allocateQuads(z, state, 1);
    v[0] = vertex(x, y, c);
    v[1] = vertex(x + size, y, c);
    v[2] = vertex(x, y + size, c);
    v[3] = vertex(x + size, y + size, c);
}

} // namespace

class RendererApi : public RenderTest {};

TEST_F(RendererApi, TriangleListsDrawAndBatchWithQuadsOfTheSameState) {
    Submitter* node = Submitter::create();
    scene()->addChild(node);
    node->submit = [](Renderer& r) {
        // The state is shared by all three submissions; a different texture or blend function
        // would be a reason to start a new draw call.
        const RenderState state{r.getWhiteTexture(), nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED};
        quad(r, state, 10, 10, 20, Color4B(255, 0, 0, 255));
        // A square from two triangles over four shared vertices.
        const Color4B green(0, 255, 0, 255);
        const V3F_C4B_T2F vertices[4] = {vertex(50, 10, green), vertex(70, 10, green), vertex(50, 30, green),
                                         vertex(70, 30, green)};
        // The triangles 0, 1, 2 and 2, 1, 3 share the diagonal from lower right to upper left, and
        // both run in the same direction.
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        r.addTriangles(0, state, vertices, 4, indices, 6);
        quad(r, state, 90, 10, 20, Color4B(0, 0, 255, 255));
    };
    drawFrame();
    EXPECT_EQ(readPixel(20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(60, 20), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(100, 20), (Rgba{0, 0, 255, 255}));
    // Quad, triangle list and quad go out in one draw call, but they are counted apart: two quads,
    // and 6 / 3 = 2 triangles from the index list.
    EXPECT_EQ(renderer().getDrawCalls(), 1u);
    EXPECT_EQ(renderer().getQuads(), 2u);
    EXPECT_EQ(renderer().getTriangles(), 2u);
}

TEST_F(RendererApi, GlobalZSortsTriangleListsWithEverythingElse) {
    Submitter* node = Submitter::create();
    scene()->addChild(node);
    node->submit = [](Renderer& r) {
        const RenderState state{r.getWhiteTexture(), nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED};
        const Color4B green(0, 255, 0, 255);
        // The point read below, (20, 20), lies in both shapes: 20 + 20 is under 100, inside the
        // slanted edge, and the quad spans 10 to 30. Only the order decides its colour.
        const V3F_C4B_T2F vertices[3] = {vertex(0, 0, green), vertex(100, 0, green), vertex(0, 100, green)};
        const std::uint16_t indices[3] = {0, 1, 2};
        r.addTriangles(2, state, vertices, 3, indices, 3); // on top, though submitted first
        quad(r, state, 10, 10, 20, Color4B(255, 0, 0, 255), 1);
    };
    drawFrame();
    EXPECT_EQ(readPixel(20, 20), (Rgba{0, 255, 0, 255}));
}

TEST_F(RendererApi, CustomCommandsRunInOrderAfterWhatPrecedesThem) {
    Submitter* node = Submitter::create();
    scene()->addChild(node);
    // A start value that the callback cannot plausibly produce, so a callback that is not run
    // fails the check for 1.
    std::uint32_t drawnBefore = 99;
    node->submit = [&](Renderer& r) {
        const RenderState state{r.getWhiteTexture(), nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED};
        quad(r, state, 10, 10, 20, Color4B(255, 0, 0, 255));
        // The callback runs when the renderer reaches it in the queue, not here. It writes to a
        // local of the test, which is still alive because drawFrame() returns before the test
        // ends.
        r.addCustom(0, [&] { drawnBefore = r.getCurrentDrawCalls(); });
        quad(r, state, 40, 10, 20, Color4B(255, 0, 0, 255));
    };
    drawFrame();
    // The first quad must already be flushed when the callback runs, otherwise the count would
    // still be 0.
    EXPECT_EQ(drawnBefore, 1u);
    EXPECT_EQ(renderer().getDrawCalls(), 2u) << "a custom command splits the batch";
    EXPECT_EQ(readPixel(50, 20), (Rgba{255, 0, 0, 255})) << "state is restored after the callback";
}

TEST_F(RendererApi, ScissorClipsWhatLiesBetweenPushAndPop) {
    Submitter* node = Submitter::create();
    scene()->addChild(node);
    node->submit = [](Renderer& r) {
        const RenderState state{r.getWhiteTexture(), nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED};
        // Push, pop and quads all use global z 0, so submission order decides what falls between
        // them. The first quad spans x 20 to 80 and is cut at 50: pixel 40 stays and pixel 60
        // goes. The second quad has the same x range and keeps pixel 60, which proves the pop.
        r.pushScissor(0, Rect(0, 0, 50, 256));
        quad(r, state, 20, 20, 60, Color4B(255, 255, 255, 255));
        r.popScissor(0);
        quad(r, state, 20, 120, 60, Color4B(255, 255, 255, 255));
    };
    drawFrame();
    EXPECT_EQ(readPixel(40, 40), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(readPixel(60, 40), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(readPixel(60, 140), (Rgba{255, 255, 255, 255}));
}

TEST_F(RendererApi, ScreenshotWritesTheFrameTopRowFirst) {
    Submitter* node = Submitter::create();
    scene()->addChild(node);
    node->submit = [](Renderer& r) {
        const RenderState state{r.getWhiteTexture(), nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED};
        quad(r, state, 0, 0, 64, Color4B(255, 0, 0, 255));     // lower left
        // Over the black background the blue becomes 255 * 128 / 255 = 128. The file must still
        // store alpha 255, not the 128 of the quad.
        quad(r, state, 192, 192, 64, Color4B(0, 0, 255, 128)); // upper right, translucent
    };
    drawFrame();
    const std::string file = dir() + "shots/frame.png";
    ASSERT_TRUE(shell::writeScreenshot(file, FRAME, FRAME));
    const auto image = testing_support::readPicture(file);
    // The lambda below dereferences the picture and uses its width, so these checks have to stop
    // the test first.
    ASSERT_TRUE(image) << "the screenshot reads back";
    ASSERT_EQ(image->width, FRAME);
    ASSERT_EQ(image->height, FRAME);
    // Here y counts down from the top row, unlike readPixel. Row FRAME - 10 is therefore the tenth
    // row from the bottom, inside the red square.
    auto pixel = [&](int x, int yDown) {
        const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(yDown) * image->width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(10, FRAME - 10), (Rgba{255, 0, 0, 255})) << "the lower left is at the bottom of the image";
    EXPECT_EQ(pixel(10, 10), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(pixel(FRAME - 10, 10).near({0, 0, 128, 255}, 2)) << "opaque: " << pixel(FRAME - 10, 10);
}
