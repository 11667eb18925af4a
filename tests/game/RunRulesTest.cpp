// The rules of a run that need no scene: health, fireflies' dismiss times,
// the world's clock and darkness, the canvas and graphics sets, the camera
// and the score.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/Character.h"
#include "game/GameScene.h"
#include "game/Item.h"
#include "game/Obstacle.h"
#include "game/TerrainLayer.h"
#include "game/World.h"
#include "kel/Globals.h"

namespace {

// --- Distance markers and the radar ---------------------------------------------------------------

TEST(DistanceMarkers, AStructureShowsTheHighestHundredItSpansAboveTheLastMarker) {
    struct Case {
        float start, end;
        int last, marker;
    };
    const Case cases[] = {
        {150, 320, 0, 300},                          // two hundreds spanned: only the higher shows
        {90, 110, 0, 100},       {110, 199, 100, 0}, // inside one hundred
        {0, 99.9f, 0, 0},        {250, 320, 300, 0}, // never the same marker twice
        {180, 220, 300, 0},                          // nor a lower one
        {199.9f, 200, 100, 200}, {1950, 2230, 1900, 2200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerrainLayer::distanceMarkerFor(c.start, c.end, c.last), c.marker)
            << c.start << "–" << c.end << " after " << c.last;
    }
}

TEST(Radar, ThePinShrinksToAThirdAsTheAnimalLiesFurtherBeyondTheRightEdge) {
    struct Case {
        float u, scale;
    };
    const Case cases[] = {{-1, 1}, {0, 1}, {0.33f, 1}, {0.5f, 0.83f}, {0.9f, 0.43f}, {1, 0.33f}, {3, 0.33f}};
    for (const Case& c : cases) EXPECT_NEAR(Obstacle::pinScale(c.u), c.scale, 1e-5f) << c.u;
}

// --- Health ---------------------------------------------------------------------------------------

struct DamageCase {
    float distance, armor;
    int damage;
};

TEST(Health, ObstacleDamageGrowsWithTheSquareOfTheDistanceLessArmour) {
    const DamageCase cases[] = {
        {0, 0, 15},     {3460, 0, 16}, {6920, 0, 19}, // 15 + (d / 3460)²
        {0, 50, 8},                                   // 7.5 rounds away from zero
        {6920, 25, 14},                               // 0.75 × 19 = 14.25
        {0, 100, 0},
    };
    for (const DamageCase& c : cases) {
        EXPECT_EQ(Character::obstacleDamage(c.distance, c.armor), c.damage) << c.distance << " m, " << c.armor << " %";
    }
}

TEST(Health, CrashesCostTenLessArmourAndNothingLeavesLessThanOne) {
    EXPECT_EQ(Character::crashDamage(0), 10);
    EXPECT_EQ(Character::crashDamage(25), 8) << "7.5 rounds up";
    EXPECT_EQ(Character::crashDamage(40), 6);
    EXPECT_EQ(Character::applyDamage(50, 15), 35);
    EXPECT_EQ(Character::applyDamage(11, 10), 1);
    EXPECT_EQ(Character::applyDamage(10, 10), 0);
    EXPECT_EQ(Character::applyDamage(4, 10), 0) << "the floor is 0, never negative";
}

// --- Fireflies -------------------------------------------------------------------------------------

TEST(Fireflies, DismissTimesSpreadOverTheNightForUpToFive) {
    const std::vector<std::vector<float>> expected = {
        {},
        {6},
        {6, 0}, // 24 h wraps to midnight
        {6, 2, 22},
        {6, 3, 0, 21},
        {6, 3.6f, 1.2f, 22.8f, 20.4f},
        {6, 3.6f, 1.2f, 22.8f, 20.4f}, // beyond five, the rest leave at 6:00
    };
    for (int owned = 0; owned < static_cast<int>(expected.size()); ++owned) {
        const auto times = Character::dismissTimesFor(owned);
        ASSERT_EQ(times.size(), expected[static_cast<std::size_t>(owned)].size()) << owned;
        for (std::size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i], expected[static_cast<std::size_t>(owned)][i], 1e-4f) << owned << " fireflies, #" << i;
        }
    }
}

TEST(Items, TheFasterTheCreatureTheShorterTheSwallow) {
    const int w = 1000;
    EXPECT_FLOAT_EQ(Item::swallowTime(0, w), 0.5f);
    EXPECT_FLOAT_EQ(Item::swallowTime(0.1f * w, w), 0.5f);
    EXPECT_NEAR(Item::swallowTime(0.2f * w, w), 0.25f, 1e-5f);
    EXPECT_NEAR(Item::swallowTime(1.0f * w, w), 0.05f, 1e-5f);
}

// --- The clock -----------------------------------------------------------------------------------------

struct DarknessCase {
    float hour;
    bool tutorialPending;
    float darkness, overlay;
};

TEST(WorldClock, DarknessAndOverlayAtGivenHours) {
    const DarknessCase cases[] = {
        {12, false, 0, 0},
        {8.5f, false, 0.4375f, 0.15625f},
        {9.3333f, false, 1.0f / 3, 0},
        {4, false, 1, 1},
        {20, false, 1, 1},
        {2, false, 1, 1},
        {16, false, 0.5f, 0.25f},
        {0, false, 1, 1},
        // While the night tutorial is pending nights reach 0.85, except at
        // midnight.
        {2, true, 0.85f, 0.775f},
        {23.9f, true, 0.85f, 0.775f},
        {0, true, 1, 1},
    };
    for (const DarknessCase& c : cases) {
        const float d = World::darknessAt(c.hour, c.tutorialPending);
        EXPECT_NEAR(d, c.darkness, 1e-3f) << c.hour << " h";
        EXPECT_NEAR(World::darkeningIntensityFor(d), c.overlay, 1e-3f) << c.hour << " h";
    }
}

TEST(WorldClock, MidnightFactorRisesAndFallsAroundMidnight) {
    EXPECT_FLOAT_EQ(World::midnightFactor(23.7f), 0);
    EXPECT_NEAR(World::midnightFactor(23.9f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(World::midnightFactor(0), 1);
    EXPECT_NEAR(World::midnightFactor(0.1f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(World::midnightFactor(0.2f), 0);
}

struct PassCase {
    float previous, now, hour;
    bool passed;
};

TEST(WorldClock, PassingAnHourInThisFrame) {
    const PassCase cases[] = {
        {17.99f, 18.0f, 18, true}, // the hour itself counts
        {18.0f, 18.01f, 18, false}, {17.9f, 17.95f, 18, false},
        {23.99f, 0.01f, 0, true},                                    // midnight: the clock wrapped
        {0.01f, 0.02f, 0, false},   {23.99f, 0.01f, 23.995f, false}, // other hours never across the wrap
        {5.99f, 6.01f, 6, true},
    };
    for (const PassCase& c : cases) {
        EXPECT_EQ(World::hasPassed(c.previous, c.now, c.hour), c.passed)
            << c.previous << " → " << c.now << " past " << c.hour;
    }
}

TEST(WorldClock, EighteenPassesInExactlyOneFramePerDayAtSixtyFramesASecond) {
    float t = World::START_TIME;
    int passes = 0;
    for (int frame = 0; frame < 60 * 90; ++frame) {
        const float previous = t;
        t = std::fmod(t + (1.0f / 60) * 24.0f / World::DAY_LENGTH, 24.0f);
        if (World::hasPassed(previous, t, 18)) ++passes;
    }
    EXPECT_EQ(passes, 1);
}

TEST(WorldClock, TheSunRisesLeftStandsHighAtNoonAndSetsRight) {
    const eng::Vec2 dawn = World::sunPositionAt(6, 1000, 500), noon = World::sunPositionAt(12, 1000, 500),
                    dusk = World::sunPositionAt(18, 1000, 500);
    EXPECT_NEAR(dawn.x, -100, 0.01f);
    EXPECT_NEAR(dawn.y, 200, 0.01f);
    EXPECT_NEAR(noon.x, 500, 0.01f);
    EXPECT_NEAR(noon.y, 450, 0.01f);
    EXPECT_NEAR(dusk.x, 1100, 0.01f);
}

TEST(WorldClock, DuskIsWarmNightsCoolAndWinterStaysGrey) {
    auto near = [](eng::Color3B c, int r, int g, int b) {
        return std::abs(c.r - r) <= 1 && std::abs(c.g - g) <= 1 && std::abs(c.b - b) <= 1;
    };
    // Mornings (and all of winter): the factors (0.9, 0.9, 0.8).
    EXPECT_TRUE(near(World::darkeningColorFor(5, 1, 0, false, false), 25, 25, 51));
    // Evenings: (1.3 D − 0.4, 0.6 + 0.3 D, 1.5 − 0.7 D): at D = 0.5 the blue
    // goes first (a warm dusk), at full darkness the night is the grey-blue.
    EXPECT_TRUE(near(World::darkeningColorFor(17, 0.5f, 0, false, false), 223, 159, 108));
    EXPECT_TRUE(near(World::darkeningColorFor(21, 1, 0, false, false), 25, 25, 51));
    EXPECT_TRUE(near(World::darkeningColorFor(17, 0.5f, 0, true, false), 140, 140, 153)) << "winter: grey";
    EXPECT_TRUE(near(World::darkeningColorFor(17, 0.5f, 0, false, true), 140, 140, 153))
        << "night tutorial pending: grey";
    EXPECT_EQ(World::darkeningColorFor(12, 0, 0, false, false), (eng::Color3B{255, 255, 255}));
    EXPECT_EQ(World::darkeningColorFor(0, 1, 1, false, false), (eng::Color3B{0, 0, 0})) << "midnight is black";
}

// --- Canvas and graphics sets -----------------------------------------------------------------------------

struct CanvasCase {
    int screenWidth, screenHeight;
    const char* defaultSet;
    float quality;
    int width, height, set;
};

// Keeps the screen's size and the default set as they were before the test.
class SavedScreen : public ::testing::Test {
protected:
    void SetUp() override { saved = {SCREEN_WIDTH, SCREEN_HEIGHT}, savedSet = GFX_DEFAULT_SET; }
    void TearDown() override {
        SCREEN_WIDTH = saved.first;
        SCREEN_HEIGHT = saved.second;
        GFX_DEFAULT_SET = savedSet;
    }
    std::pair<int, int> saved;
    std::string savedSet;
};

class CanvasSizes : public SavedScreen, public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasSizes, FollowTheQualityAndPickTheSet) {
    const CanvasCase& c = GetParam();
    SCREEN_WIDTH = c.screenWidth;
    SCREEN_HEIGHT = c.screenHeight;
    GFX_DEFAULT_SET = c.defaultSet;
    int w = 0, h = 0;
    GameScene::getCanvasSizeForGraphicsQuality(c.quality, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(GameScene::getGfxSetForGraphicsQuality(c.quality), c.set);
    EXPECT_GE(static_cast<float>(h) * static_cast<float>(c.screenWidth) / static_cast<float>(w),
              static_cast<float>(c.screenHeight))
        << "the canvas scaled to the screen's width leaves rows at the top uncovered";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasSizes,
    ::testing::Values(CanvasCase{1280, 720, "q3", 0.5f, 640, 360, 3}, CanvasCase{1280, 720, "q3", 0.4f, 512, 288, 2},
                      CanvasCase{1280, 720, "q3", 0.7f, 896, 504, 3}, CanvasCase{1920, 1080, "q4", 0.9f, 1728, 972, 4},
                      CanvasCase{1920, 1080, "q3", 0.9f, 1728, 972, 3},
                      // Odd sizes rise to the next even number.
                      CanvasCase{1024, 768, "q3", 0.8f, 820, 616, 3}, CanvasCase{1282, 722, "q3", 0.5f, 642, 362, 3},
                      CanvasCase{1280, 720, "q3", 0.2f, 256, 144, 1}, CanvasCase{1280, 720, "q3", 0.25f, 320, 180, 2},
                      // A height of the aspect that is not whole is rounded up, then
                      // raised to an even number: truncated, these fell one to two
                      // screen rows short of the top (690, 510 and 680).
                      CanvasCase{1365, 768, "q3", 0.9f, 1228, 692, 3}, CanvasCase{1280, 720, "q3", 0.71f, 908, 512, 3},
                      CanvasCase{1920, 1080, "q3", 0.63f, 1210, 682, 3},
                      // A screen of a pixel or two still gets a canvas of 2 x 2.
                      CanvasCase{1, 1, "q3", 0.7f, 2, 2, 1}));

// A device's largest texture bounds the canvas: the canvas keeps the screen's
// aspect and an even width, and still covers the screen scaled by width.
struct CanvasLimitCase {
    int screenWidth, screenHeight, maxSize, width, height, fittedWidth, fittedHeight;
};

class CanvasLimits : public SavedScreen, public ::testing::WithParamInterface<CanvasLimitCase> {};

TEST_P(CanvasLimits, ShrinkToTheLargestTextureAndStillCoverTheScreen) {
    const CanvasLimitCase& c = GetParam();
    SCREEN_WIDTH = c.screenWidth;
    SCREEN_HEIGHT = c.screenHeight;
    int w = c.width, h = c.height;
    GameScene::fitCanvasToTextureLimit(c.maxSize, w, h);
    EXPECT_EQ(w, c.fittedWidth);
    EXPECT_EQ(h, c.fittedHeight);
    EXPECT_LE(std::max(w, h), c.maxSize);
    EXPECT_GE(static_cast<float>(h) * static_cast<float>(c.screenWidth) / static_cast<float>(w),
              static_cast<float>(c.screenHeight))
        << "the canvas scaled to the screen's width leaves rows uncovered";
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasLimits,
                         ::testing::Values(
                             // Within the limit, and exactly at it: unchanged.
                             CanvasLimitCase{1280, 720, 2048, 896, 504, 896, 504},
                             CanvasLimitCase{2048, 1152, 2048, 2048, 1152, 2048, 1152},
                             // Wider than the device holds: the largest even width, the height of the aspect.
                             CanvasLimitCase{8192, 4608, 4096, 7374, 4148, 4096, 2304},
                             CanvasLimitCase{11520, 6480, 8192, 10368, 5832, 8192, 4608},
                             CanvasLimitCase{8192, 6144, 4096, 8192, 6144, 4096, 3072},
                             // An odd limit gives an even width; an aspect that rounds gets the height raised.
                             CanvasLimitCase{3000, 1688, 2047, 2700, 1520, 2046, 1152}));

// --- Camera -------------------------------------------------------------------------------------------------

TEST(Camera, LeadsTheCharacterOnTheGroundAndZoomsOutHighUp) {
    const int w = 1000, h = 500;
    // A full step (r = 1) lands on the target at once.
    eng::Vec2 camera(0, 0);
    float zoom = 1;
    GameScene::stepCamera(camera, zoom, {2000, 50}, w, h, 1.0f);
    EXPECT_NEAR(camera.x, 2000 + 0.3f * w, 1e-3f) << "0.3 W ahead on the ground";
    EXPECT_NEAR(camera.y, 0.5f * h - 0.1f * w + 0.3f * 50, 1e-3f);
    EXPECT_NEAR(zoom, 1, 1e-6f);
    GameScene::stepCamera(camera, zoom, {2000, 2000}, w, h, 1.0f);
    EXPECT_NEAR(camera.x, 2000 + 0.9f * w, 1e-3f) << "up to 0.9 W ahead high in the air";
    EXPECT_NEAR(camera.y, 0.5f * h - 0.1f * w + 0.3f * h, 1e-3f) << "the rise stops at the canvas height";
    EXPECT_NEAR(zoom, 0.5f, 1e-6f);
    // A 60th of a second moves 3.5 / 60 of the way.
    eng::Vec2 slow(0, 0);
    float slowZoom = 0.5f;
    GameScene::stepCamera(slow, slowZoom, {0, 0}, w, h, 1.0f / 60);
    EXPECT_NEAR(slow.x, 300 * 3.5f / 60, 1e-3f);
    EXPECT_NEAR(slowZoom, 0.5f + 0.5f * 3.5f / 60, 1e-5f);
}

// --- Score --------------------------------------------------------------------------------------------------

TEST(Score, WeighsTheRunsStatistics) {
    // 1000 + 10 × 13 + 10 × 40 + 20 × 30 + 20 × 5 + 10 × 3.
    EXPECT_EQ(GameScene::computeScore(1000, 12.5f, 40.4f, 30, 5, 3), 2260);
    EXPECT_EQ(GameScene::computeScore(0, 0.49f, 0.5f, 0, 0, 0), 10) << "jumps round to the nearest metre first";
}

} // namespace
