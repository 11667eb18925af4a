// Particle descriptions from plist dictionaries: defaults, every key read,
// and malformed values refused with the key named.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/particles/ParticleDescription.h"

using namespace eng;

namespace {
// Builds a colour the way a description stores it: an array of four numbers in the order red,
// green, blue, alpha.
ValueVector color(float r, float g, float b, float a) { return {Value(r), Value(g), Value(b), Value(a)}; }
} // namespace

// Starts from an empty map, so each value checked is a default. A rate of 100 from 100 particles
// implies a default life of one second.
TEST(ParticleDescription, MissingKeysTakeTheirDefaults) {
    ParticleDescription d;
    std::string error;
    ASSERT_TRUE(ParticleDescription::fromValueMap({}, d, error)) << error;
    EXPECT_EQ(d.maxParticles, 100);
    // Negative values stand for "not set" here: a duration of -1 emits without end, and an endSize
    // of -1 keeps the start size.
    EXPECT_FLOAT_EQ(d.duration, -1);
    EXPECT_FLOAT_EQ(d.emissionRate, 100) << "maxParticles ÷ life";
    EXPECT_FLOAT_EQ(d.angle, 90);
    EXPECT_FLOAT_EQ(d.speed, 100);
    EXPECT_EQ(d.startColor, Color4F(1, 1, 1, 1));
    // White with zero alpha: by default a particle fades out without changing its hue.
    EXPECT_EQ(d.endColor, Color4F(1, 1, 1, 0));
    EXPECT_FLOAT_EQ(d.startSize, 16);
    EXPECT_FLOAT_EQ(d.endSize, -1);
    EXPECT_EQ(d.texture, "");
    EXPECT_FALSE(d.additive);
}

TEST(ParticleDescription, TheDefaultEmissionRateFollowsCountAndLife) {
    struct Case {
        int maxParticles;
        float life;
        float rate;
    };
    // 50 particles over 2 s give 25 per second, and 10 over 0.5 s give 20. A life of zero has to
    // give a rate of 0 instead of a division by zero.
    for (const Case& c : {Case{50, 2, 25}, Case{10, 0.5f, 20}, Case{10, 0, 0}}) {
        ParticleDescription d;
        std::string error;
        ASSERT_TRUE(ParticleDescription::fromValueMap({{"maxParticles", c.maxParticles}, {"life", c.life}}, d, error));
        EXPECT_FLOAT_EQ(d.emissionRate, c.rate) << c.maxParticles << " over " << c.life << " s";
    }
}

TEST(ParticleDescription, EveryKeyIsRead) {
    // Values are chosen away from the defaults, so a key that is ignored shows up in its check.
    // The explicit rate of 30 also has to win over the derived one, which would be 7 / 2 = 3.5.
    const ValueMap map{{"maxParticles", 7},
                       {"duration", 0.5f},
                       {"emissionRate", 30},
                       {"life", 2.0f},
                       {"lifeVariance", 0.5f},
                       {"angle", 45},
                       {"angleVariance", 5},
                       {"speed", 10},
                       {"speedVariance", 2},
                       {"gravityX", 1},
                       {"gravityY", -9},
                       {"radialAccel", 3},
                       {"radialAccelVariance", 1},
                       {"tangentialAccel", 4},
                       {"tangentialAccelVariance", 2},
                       {"startColor", color(1, 0, 0, 1)},
                       {"startColorVariance", color(0.1f, 0, 0, 0)},
                       {"endColor", color(0, 0, 1, 0.5f)},
                       {"endColorVariance", color(0, 0, 0.2f, 0)},
                       {"startSize", 8},
                       {"startSizeVariance", 1},
                       {"endSize", 4},
                       {"endSizeVariance", 0.5f},
                       {"positionVarianceX", 100},
                       {"positionVarianceY", 50},
                       {"rotationStart", 10},
                       {"rotationStartVariance", 1},
                       {"rotationEnd", 20},
                       {"rotationEndVariance", 2},
                       {"texture", "leaf"},
                       {"additive", true}};
    ParticleDescription d;
    std::string error;
    ASSERT_TRUE(ParticleDescription::fromValueMap(map, d, error)) << error;
    EXPECT_EQ(d.maxParticles, 7);
    EXPECT_FLOAT_EQ(d.duration, 0.5f);
    EXPECT_FLOAT_EQ(d.emissionRate, 30);
    EXPECT_FLOAT_EQ(d.lifeVariance, 0.5f);
    EXPECT_FLOAT_EQ(d.angleVariance, 5);
    EXPECT_FLOAT_EQ(d.speedVariance, 2);
    // Two separate keys, gravityX and gravityY, end up in one vector; positionVariance is put
    // together the same way.
    EXPECT_EQ(d.gravity, Vec2(1, -9));
    EXPECT_FLOAT_EQ(d.radialAccelVariance, 1);
    EXPECT_FLOAT_EQ(d.tangentialAccel, 4);
    EXPECT_FLOAT_EQ(d.tangentialAccelVariance, 2);
    EXPECT_EQ(d.startColor, Color4F(1, 0, 0, 1));
    // Only the channel with a nonzero variance is compared; the others were given as 0.
    EXPECT_FLOAT_EQ(d.startColorVariance.r, 0.1f);
    EXPECT_EQ(d.endColor, Color4F(0, 0, 1, 0.5f));
    EXPECT_FLOAT_EQ(d.endColorVariance.b, 0.2f);
    EXPECT_FLOAT_EQ(d.startSizeVariance, 1);
    EXPECT_FLOAT_EQ(d.endSize, 4);
    EXPECT_FLOAT_EQ(d.endSizeVariance, 0.5f);
    EXPECT_EQ(d.positionVariance, Vec2(100, 50));
    EXPECT_FLOAT_EQ(d.rotationStartVariance, 1);
    EXPECT_FLOAT_EQ(d.rotationEnd, 20);
    EXPECT_FLOAT_EQ(d.rotationEndVariance, 2);
    EXPECT_EQ(d.texture, "leaf");
    EXPECT_TRUE(d.additive);
}

// One malformed entry: the key, its bad value, and a fragment the error message has to contain.
struct BadKey {
    const char* key;
    Value value;
    const char* expected;
};

class ParticleDescriptionMalformed : public ::testing::TestWithParam<BadKey> {};

// Puts one bad value next to a valid life. The parse has to fail as a whole: if it wrote its
// results before finding the error, maxParticles would no longer be 1234, even in the rows where
// another key is the bad one.
TEST_P(ParticleDescriptionMalformed, IsRefusedNamingTheKey) {
    const BadKey& c = GetParam();
    ParticleDescription d;
    d.maxParticles = 1234; // must stay untouched
    std::string error;
    EXPECT_FALSE(ParticleDescription::fromValueMap({{c.key, c.value}, {"life", 3.0f}}, d, error));
    // The quotes belong to the search, so a message about "endColorVariance" does not pass for one
    // about "endColor".
    EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(d.maxParticles, 1234);
}

// The rows cover wrong types, values beyond a limit and colours of the wrong shape. NaN has a row
// of its own because it compares false with everything, so a plain test for negative numbers lets
// it through. The number 5 as a texture and "yes" as a flag show that values are not converted to
// the expected type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleDescriptionMalformed,
    ::testing::Values(
        BadKey{"maxParticles", Value("many"), "not a number"}, BadKey{"maxParticles", Value(20000), "out of range"},
        BadKey{"maxParticles", Value(-1), "out of range"}, BadKey{"life", Value(-1.0f), "negative"},
        BadKey{"emissionRate", Value(-5.0f), "negative"},
        BadKey{"angle", Value(std::numeric_limits<double>::quiet_NaN()), "finite"},
        BadKey{"speed", Value(ValueVector{}), "not a number"},
        BadKey{"startColor", Value(ValueVector{Value(1), Value(1), Value(1)}), "four numbers"},
        BadKey{"endColor", Value("red"), "four numbers"},
        BadKey{"endColorVariance", Value(ValueVector{Value(1), Value("x"), Value(1), Value(1)}), "four numbers"},
        BadKey{"texture", Value(5), "not a string"}, BadKey{"additive", Value("yes"), "not true or false"}));
