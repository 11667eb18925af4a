// A whole night with five fireflies: they leave spread over the night, and
// the HUD's slots empty when they fly out at dusk and fill again at dawn.

#include "run/RunFixture.h"

#include <vector>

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
