// The backdrop is drawn only where the hills' opaque ground does not cover
// it, band by band across the canvas: the canvas shows the same picture as
// with the whole backdrop drawn.

#include "RunFixture.h"

#include "engine/render/RenderTexture.h"
#include "game/GameLogic.h"

namespace {

// The canvas's content drawn into a texture of its own.
std::vector<std::uint8_t> drawCanvasContent(GameScene* scene, eng::RenderTexture* target) {
    eng::Node* content = scene->getCanvasContent();
    target->beginWithClear(0, 0, 0, 1);
    content->setVisible(true);
    content->visit();
    content->setVisible(false);
    target->end();
    return target->readPixels();
}

} // namespace

TEST_F(RunTest, TheBackdropClippedBehindTheHillsShowsTheSameCanvas) {
    enableAutoplay();
    GameScene* scene = startRun(10);
    World* world = scene->getWorld();
    Character* character = scene->getCharacter();
    const int w = scene->getCanvasWidth(), h = scene->getCanvasHeight();
    eng::RenderTexture* target = eng::RenderTexture::create(w, h);
    ASSERT_NE(target, nullptr);
    target->retain();
    const int max = GameLogic::getMaxHealth(false);
    // Day, dusk and night, each a few seconds on, so that the hills differ.
    int frames = 0, clipped = 0;
    for (const float hour : {10.0f, 18.5f, 22.0f}) {
        world->setTimeOfDay(hour);
        for (int second = 0; second < 4; ++second) {
            for (int i = 0; i < 60; ++i) {
                character->setHealth(max);
                step(1);
            }
            ASSERT_EQ(running(), scene);
            world->setClipsBehindHills(true);
            const std::vector<std::uint8_t> withClip = drawCanvasContent(scene, target);
            clipped += world->getClippedBands() > 0;
            world->setClipsBehindHills(false);
            const std::vector<std::uint8_t> whole = drawCanvasContent(scene, target);
            world->setClipsBehindHills(true);
            ASSERT_EQ(withClip.size(), static_cast<std::size_t>(w * h * 4));
            std::size_t apart = 0;
            for (std::size_t p = 0; p < whole.size(); ++p) apart += whole[p] != withClip[p];
            EXPECT_EQ(apart, 0u) << hour << " h, second " << second;
            ++frames;
        }
    }
    EXPECT_EQ(clipped, frames) << "the hills hide some of the backdrop in every frame";
    target->release();
}
