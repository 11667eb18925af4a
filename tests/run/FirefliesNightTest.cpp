// A whole night with five fireflies: they leave spread over the night, and
// the HUD's slots empty when they fly out at dusk and fill again at dawn.
// Their light on the night's backdrop never shows it darker than the night
// around it, not even around midnight, when the sky turns black.

#include "run/RunFixture.h"

#include <algorithm>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/Sprite.h"
#include "game/GameLogic.h"
#include "game/Hud.h"

namespace {

std::vector<int> slotOpacities(GameScene* scene) {
    std::vector<int> opacities;
    for (eng::Sprite* view : scene->getHud()->getFireflyViews()) opacities.push_back(view->getOpacity());
    return opacities;
}

} // namespace

TEST_F(RunTest, FiveFirefliesLeaveSpreadOverTheNightAndTheSlotsFollowTheUnattachedOnes) {
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    ASSERT_EQ(GameLogic::getMaxNumFireflies(false), 5);
    for (int i = 0; i < 4; ++i) collect(scene, "firefly");
    ASSERT_EQ(character->getNumFireflies(false), 5);
    step(120); // the new slots fade in after 1.5 s
    EXPECT_EQ(slotOpacities(scene), (std::vector<int>{255, 255, 255, 255, 255})) << "by day all five wait in the HUD";

    scene->getWorld()->setTimeOfDay(17.95f);
    const int max = GameLogic::getMaxHealth(false);
    struct Leave {
        float hour;
        int left;
    };
    std::vector<Leave> leaves;
    bool slotsEmptiedAtNight = false;
    int owned = character->getNumFireflies(false);
    // 17:57 to 6:50 (90 s days at 60 frames a second): past the slot's
    // fade-in after dawn.
    for (int frame = 0; frame < 2900; ++frame) {
        character->setHealth(max); // a night without dying
        step(1);
        const float hour = scene->getWorld()->getTimeOfDay();
        if (character->getNumFireflies(false) < owned) leaves.push_back({hour, character->getNumFireflies(false)});
        owned = character->getNumFireflies(false);
        if (hour > 19 && hour < 20 && slotOpacities(scene) == std::vector<int>(5, 0)) slotsEmptiedAtNight = true;
    }
    EXPECT_TRUE(slotsEmptiedAtNight) << "at dusk every firefly flies out of its slot";

    const std::vector<Leave> expected = {{20.4f, 4}, {22.8f, 3}, {1.2f, 2}, {3.6f, 1}};
    ASSERT_EQ(leaves.size(), expected.size()) << "one leaves at each time set when the fifth came";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(leaves[i].hour, expected[i].hour, 0.01f) << "firefly #" << i;
        EXPECT_EQ(leaves[i].left, expected[i].left) << "firefly #" << i;
    }
    // At 6:00 the last one leaves and a new one comes, waiting in the HUD.
    EXPECT_EQ(character->getNumFireflies(false), 1);
    EXPECT_EQ(character->getNumFireflies(true), 1);
    EXPECT_EQ(character->getDismissTimes(), std::vector<float>{6});
    EXPECT_EQ(slotOpacities(scene), (std::vector<int>{255, 0, 0, 0, 0})) << "slot 0 is lit again after its fade";
}

TEST_F(RunTest, TheFirefliesLightNeverShowsTheBackdropDarkerThanTheNightAroundIt) {
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    World* world = scene->getWorld();
    for (int i = 0; i < 4; ++i) collect(scene, "firefly");
    // The fireflies come out at dusk and light the creature's surroundings.
    world->setTimeOfDay(17.95f);
    const int max = GameLogic::getMaxHealth(false);
    for (int frame = 0; frame < 480; ++frame) {
        character->setHealth(max);
        step(1);
    }
    ASSERT_GT(character->getFirefliesIntensity(), 0.1f) << "the fireflies shine";

    // The canvas shows only the sky (the world's first child; a vertical
    // gradient) and the night overlay over it, so that its rows are even but
    // for the fireflies' light.
    const eng::Texture2D* overlay = eng::TextureCache::getInstance()->getTextureForKey(
        "graphics/q" + std::to_string(scene->getGfxSet()) + "/darkening.png");
    ASSERT_NE(overlay, nullptr);
    for (eng::Node* child : scene->getCanvasContent()->getChildren()) child->setVisible(child == world);
    for (eng::Node* child : world->getChildren()) {
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        if (child == world->getChildren().front() || (sprite && sprite->getTexture() == overlay)) continue;
        child->setVisible(false);
        child->setOpacity(0); // the sun and the moon are shown again by the clock
    }
    eng::RenderTexture* canvas = nullptr;
    for (eng::Node* child : scene->getChildren()) {
        if (auto* texture = dynamic_cast<eng::RenderTexture*>(child)) canvas = texture;
    }
    ASSERT_NE(canvas, nullptr);
    const int w = scene->getCanvasWidth(), h = scene->getCanvasHeight();

    // A night hour, and the minutes before and after midnight (the midnight
    // factor from 0.25 to 0.75 and down again).
    for (const float hour : {22.0f, 23.85f, 23.9f, 23.95f, 0.05f, 0.1f}) {
        world->setTimeOfDay(hour);
        character->setHealth(max);
        step(1);
        const std::vector<std::uint8_t> pixels = canvas->readPixels();
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w * h * 4));
        // The light's centre (the creature), on a row where the overlay is
        // well opaque, against the same row half a canvas away, past the
        // light's reach.
        const eng::Vec2 p = world->convertToNodeSpace(character->convertToWorldSpace({0, 0}));
        const int x = std::clamp(static_cast<int>(p.x), 2, w - 3);
        const int y = std::clamp(static_cast<int>(p.y), h * 3 / 10, h * 6 / 10);
        const int far = x < w / 2 ? x + w / 2 : x - w / 2;
        auto at = [&](int px, int channel) {
            const std::size_t row = static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w);
            return static_cast<int>(
                pixels[(row + static_cast<std::size_t>(px)) * 4 + static_cast<std::size_t>(channel)]);
        };
        // The night's overlay is a little bluer than the night's sky: a few
        // levels apart where the light shows the sky through it.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_GE(at(x, channel), at(far, channel) - 6)
                << hour << " h, channel " << channel << ": the light is darker than the night " << w / 2
                << " pixels away (row " << y << ")";
        }
    }
}
