// The renderer merges consecutive quads with the same texture, program state
// and blend function into one draw call, and keeps global z-order while doing so.

#include "support/RenderFixture.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"

using namespace eng;
using namespace render_test;

// Draws small scenes and compares the renderer's quad and draw call counters with the number of
// batches the scene should merge into. Each test makes its textures, adds sprites to the scene,
// calls drawFrame and then reads the counters, which describe the last frame drawn. The order of
// the sprites matters as much as their state, since only neighbours in draw order can merge.
class Batching : public RenderTest {};

TEST_F(Batching, ThousandSpritesFromOneSheetTakeAHandfulOfDrawCalls) {
    // One page, eight frames; sprites under a few parents with transforms.
    Texture2D* page = makeTexture(64, 64, [](int x, int y) { return Color4B(x * 4, y * 4, 128, 255); });
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(SpriteFrame::createWithTexture(page, Rect((i % 4) * 16.f, (i / 4) * 16.f, 16, 16)));
    // Four parents with 250 sprites each give the 1000 quads. Their positions, rotations, colours
    // and local z differ, and none of that may split a batch while all frames share one page.
    for (int p = 0; p < 4; ++p) {
        Node* parent = Node::create();
        parent->setPosition(p * 10.f, p * 5.f);
        parent->setRotation(p * 3.f);
        scene()->addChild(parent);
        for (int i = 0; i < 250; ++i) {
            Sprite* s = Sprite::createWithSpriteFrame(frames[static_cast<std::size_t>(i % 8)]);
            s->setPosition(static_cast<float>((i * 7) % 240), static_cast<float>((i * 13) % 240));
            s->setRotation(static_cast<float>(i));
            s->setColor({255, static_cast<std::uint8_t>(i), 255});
            parent->addChild(s, i % 3);
        }
    }
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 1000u);
    EXPECT_LE(renderer().getDrawCalls(), 3u);
    EXPECT_GE(renderer().getDrawCalls(), 1u);
}

TEST_F(Batching, ChangesOfTextureBlendOrProgramStateSplitBatches) {
    Texture2D* a = makeTexture(4, 4, [](int, int) { return Color4B(255, 0, 0, 255); });
    Texture2D* b = makeTexture(4, 4, [](int, int) { return Color4B(0, 255, 0, 255); });
    auto add = [&](Texture2D* t) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setPosition(50, 50);
        scene()->addChild(s);
        return s;
    };
    // The order a b a b a b leaves no two neighbours alike, so six quads need six draw calls.
    for (int i = 0; i < 6; ++i) add(i % 2 ? b : a);
    drawFrame();
    EXPECT_EQ(renderer().getDrawCalls(), 6u) << "alternating textures cannot merge";

    // Empties the scene so that the next count covers only the second group.
    scene()->removeAllChildren();
    for (int i = 0; i < 3; ++i) add(a);
    add(a)->setBlendFunc(BlendFunc::ADDITIVE);
    // The new state uses the same GLProgram as the default one, so the split comes from the state
    // object and not from the shader.
    add(a)->setGLProgramState(GLProgramState::create(renderer().getDefaultProgramState()->getGLProgram()));
    add(a);
    drawFrame();
    EXPECT_EQ(renderer().getDrawCalls(), 4u) << "3 alike, additive, other program state, back to the default";
}

TEST_F(Batching, GlobalZReordersAcrossTheTreeAndMergesWhatBecomesAdjacent) {
    Texture2D* a = makeTexture(4, 4, [](int, int) { return Color4B(255, 0, 0, 255); });
    Texture2D* b = makeTexture(4, 4, [](int, int) { return Color4B(0, 255, 0, 255); });
    // Tree order a b a b; global z puts both a's first.
    for (int i = 0; i < 4; ++i) {
        Sprite* s = Sprite::createWithTexture(i % 2 ? b : a);
        // The a sprites (0 and 2) get -5 and the b sprites (1 and 3) get 5, which turns the draw
        // order into a a b b: two batches instead of four.
        s->setGlobalZOrder(i % 2 ? 5.f : -5.f);
        scene()->addChild(s);
    }
    drawFrame();
    EXPECT_EQ(renderer().getDrawCalls(), 2u);
}

TEST_F(Batching, MoreQuadsThanOneBatchHoldsAreSplitAndAllDrawn) {
    Texture2D* t = makeTexture(2, 2, [](int, int) { return Color4B(255, 255, 255, 255); });
    // A quad takes four vertices, so this is ten quads more than a full batch: one full draw call
    // and one with the remaining ten.
    const std::size_t quads = Renderer::MAX_BATCH_VERTICES / 4 + 10;
    for (std::size_t i = 0; i < quads; ++i) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setAnchorPoint({0, 0});
        s->setPosition(static_cast<float>(i % 250), 10);
        scene()->addChild(s);
    }
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), quads);
    EXPECT_EQ(renderer().getDrawCalls(), 2u);
    // Sprites whose index modulo 250 is 249 start at this column, and their anchor at the lower
    // left corner makes them cover this pixel.
    EXPECT_EQ(readPixel(249, 10), (Rgba{255, 255, 255, 255}));
}
