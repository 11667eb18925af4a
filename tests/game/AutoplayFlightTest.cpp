// The automatic player's flight model on small hand-made grounds: what it
// reads from the ground, where and how a flight lands, and how it ranks the
// outcomes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/TerrainMath.h"
#include "shell/Autoplay.h"

namespace {

using shell::Autoplay;

// A canvas 1000 wide, the game's gravity and level-0 dive on it.
Autoplay::Model model() {
    Autoplay::Model m;
    m.canvasWidth = 1000;
    m.gravity = -98.0f * 1000 * 0.003f;
    m.dive = -0.395f * 6 * 1000;
    m.minSpeedX = 200;
    m.radius = 26;
    m.obstacleReach = 90 + 26;
    return m;
}

// Two hills 400 wide and 100 high from x = 0, flat beyond.
const std::vector<eng::Vec2> HILLS = {{0, 0},    {100, 50},  {200, 100}, {300, 50}, {400, 0},
                                      {500, 50}, {600, 100}, {700, 50},  {800, 0},  {3000, 0}};
const std::vector<eng::Vec2> FLAT = {{-1000, 0}, {5000, 0}};

Autoplay::Ground ground(const std::vector<eng::Vec2>& points, std::vector<eng::Vec2> obstacles = {}) {
    Autoplay::Ground g;
    g.points = &points;
    g.obstacles = std::move(obstacles);
    return g;
}

const Autoplay::Policy FLOAT{false, 1 << 20};
const Autoplay::Policy DIVE{true, 1 << 20};

// Aligned to the flight direction, as the character's body is.
Autoplay::State flying(eng::Vec2 p, eng::Vec2 v) { return {p, v, -std::atan2(v.y, v.x) * 180.0f / 3.14159265f}; }

// --- Reading the ground ------------------------------------------------------------------------

TEST(AutoplayGround, HeightsAndSlopesAreTheTerrainsOwn) {
    const std::vector<eng::Vec2> points = {{0, 0}, {0, 50}, {100, 80}, {250, 20}, {400, 20}};
    const Autoplay::Ground g = ground(points);
    for (float x : {-50.0f, 0.0f, 1.0f, 50.0f, 100.0f, 175.0f, 399.0f, 400.0f, 450.0f}) {
        EXPECT_FLOAT_EQ(g.heightAt(x), terrain::heightAt(points, x)) << x;
    }
    EXPECT_FLOAT_EQ(g.slopeAt(50), 0.3f);
    EXPECT_FLOAT_EQ(g.slopeAt(200), -0.4f);
    EXPECT_FLOAT_EQ(g.slopeAt(300), 0);
}

TEST(AutoplayGround, TheNextCrestLiesBeyondTheValleyWhenTheGroundFalls) {
    const Autoplay::Ground g = ground(HILLS);
    struct Case {
        float x, crest;
    };
    for (const Case c : {Case{50, 200}, Case{200, 200}, Case{250, 600}, Case{450, 600}, Case{700, 3000}}) {
        EXPECT_FLOAT_EQ(g.nextCrestAfter(c.x), c.crest) << c.x;
    }
}

// --- Flights -------------------------------------------------------------------------------------

TEST(AutoplayFlight, AFloatFallsUnderGravityAndADiveComesDownSooner) {
    const Autoplay::Model m = model();
    const Autoplay::State start = flying({0, 300}, {300, 0});
    const Autoplay::Outcome floated = Autoplay::predict(ground(FLAT), m, start, FLOAT, 600);
    ASSERT_TRUE(floated.landed);
    // y = 300 − g t² / 2 reaches the radius after t = √(2 × 274 / 294) s.
    const float t = std::sqrt(2 * (300 - m.radius) / -m.gravity);
    EXPECT_NEAR(floated.frames * m.dt, t, 0.05f);
    EXPECT_NEAR(floated.landingX, 300 * t, 20);
    const Autoplay::Outcome dived = Autoplay::predict(ground(FLAT), m, start, DIVE, 600);
    ASSERT_TRUE(dived.landed);
    EXPECT_LT(dived.frames, floated.frames / 2);
    // Diving after a while lands between the two.
    const Autoplay::Outcome late = Autoplay::predict(ground(FLAT), m, start, {false, 30}, 600);
    EXPECT_GT(late.frames, dived.frames);
    EXPECT_LT(late.frames, floated.frames);
}

TEST(AutoplayFlight, ASteepFastLandingCrashesAndASlowOrShallowOneDoesNot) {
    const Autoplay::Model m = model();
    struct Case {
        eng::Vec2 velocity;
        bool crash;
    };
    const Case cases[] = {
        {{300, -900}, true},  // fast, 72° to the ground
        {{900, -300}, false}, // fast, 18°
        {{200, -250}, false}, // 51°, and too slow to crash anyway
        {{120, -300}, false}, // steep but slower than 0.4 canvas widths per second
    };
    for (const Case& c : cases) {
        const Autoplay::Outcome o = Autoplay::predict(ground(FLAT), m, flying({0, 40}, c.velocity), FLOAT, 60);
        ASSERT_TRUE(o.landed);
        EXPECT_EQ(o.crash, c.crash) << c.velocity.x << ", " << c.velocity.y;
        if (c.crash) {
            EXPECT_EQ(o.speedAlongGround, 0) << "a crash stops the creature";
        } else {
            EXPECT_GT(o.speedAlongGround, 0);
        }
    }
}

TEST(AutoplayFlight, TheBodysTiltNotThePathDecidesACrash) {
    // The same steep, fast fall onto flat ground.
    const Autoplay::Model m = model();
    Autoplay::State body{{0, 40}, {300, -900}, 0};
    EXPECT_FALSE(Autoplay::predict(ground(FLAT), m, body, FLOAT, 60).crash) << "a level body lands level";
    body.rotation = 80; // nose down
    EXPECT_TRUE(Autoplay::predict(ground(FLAT), m, body, FLOAT, 60).crash);
}

TEST(AutoplayFlight, AnimalsInThePathOrInTheValleyAfterTheLandingCount) {
    const Autoplay::Model m = model();
    const Autoplay::State start = flying({150, 200}, {400, 50});
    const Autoplay::Outcome clear = Autoplay::predict(ground(HILLS), m, start, DIVE, 600);
    ASSERT_TRUE(clear.landed);
    ASSERT_FALSE(clear.obstacle);
    ASSERT_LT(clear.landingX, 400) << "lands on the far side of the first hill";
    // An animal in the valley that the landing slides into.
    EXPECT_TRUE(Autoplay::predict(ground(HILLS, {{400, -18}}), m, start, DIVE, 600).obstacle);
    // One in the flight path.
    const Autoplay::Outcome hit = Autoplay::predict(ground(HILLS, {{300, 215}}), m, start, FLOAT, 600);
    EXPECT_TRUE(hit.obstacle);
    EXPECT_LT(hit.landingX, 300);
    // One behind the landing point does not.
    EXPECT_FALSE(Autoplay::predict(ground(HILLS, {{0, -18}}), m, start, DIVE, 600).obstacle);
}

TEST(AutoplayFlight, TheLeastSpeedToTheRightHolds) {
    const Autoplay::Model m = model();
    const Autoplay::Outcome o = Autoplay::predict(ground(FLAT), m, flying({0, 300}, {50, 0}), FLOAT, 600);
    ASSERT_TRUE(o.landed);
    EXPECT_GT(o.landingX, 0.9f * m.minSpeedX * o.frames * m.dt);
}

TEST(AutoplayFlight, AFlightBeyondTheKnownGroundHasNoLanding) {
    const Autoplay::Outcome o = Autoplay::predict(ground(HILLS), model(), flying({2900, 900}, {900, 0}), FLOAT, 600);
    EXPECT_FALSE(o.landed);
    EXPECT_FALSE(o.crash);
    EXPECT_FALSE(o.obstacle);
}

// --- Ranking and the ground -------------------------------------------------------------------------

TEST(AutoplayScore, AnAnimalIsWorseThanACrashWhichIsWorseThanAnySafeLanding) {
    const Autoplay::Model m = model();
    Autoplay::Outcome safeSlow{true, false, false, 10, 0, 0};
    Autoplay::Outcome safeFast{true, false, false, 10, 0, 1500};
    Autoplay::Outcome crash{true, true, false, 10, 0, 0};
    Autoplay::Outcome animal{true, false, true, 10, 0, 1500};
    EXPECT_GT(Autoplay::score(safeFast, m), Autoplay::score(safeSlow, m));
    EXPECT_GT(Autoplay::score(safeSlow, m), Autoplay::score(crash, m));
    EXPECT_GT(Autoplay::score(crash, m), Autoplay::score(animal, m));
}

TEST(AutoplayGround, ItDivesWhereTheGroundAheadFallsAndLetsGoWhereItRises) {
    const Autoplay::Model m = model();
    struct Case {
        float x;
        bool dive;
    };
    for (const Case c : {Case{210, true}, Case{300, true}, Case{420, false}, Case{550, false}, Case{620, true}}) {
        EXPECT_EQ(Autoplay::wantsDiveOnGround(ground(HILLS), flying({c.x, 100}, {300, 0}), m), c.dive) << c.x;
    }
}

} // namespace
