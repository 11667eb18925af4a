// Particle systems: emission over the duration, lives and the maximum,
// self-removal, motion, colour and size over a life, variances and run-time
// setters, determinism, the node's own scheduler, broken descriptions, and
// drawing in one batch with the chosen blending and texture.

#include "support/RenderFixture.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/time/Scheduler.h"
#include "support/TestEnv.h"

using namespace eng;
using namespace render_test;

namespace {

// Colours in a description are arrays of four numbers, not Color4F values.
ValueVector color(float r, float g, float b, float a) { return {Value(r), Value(g), Value(b), Value(a)}; }

// A still, long-lived stream unless the case says otherwise.
ValueMap description(ValueMap overrides) {
    // With a life of 100 s nothing dies within a short run, so the particle count equals the
    // number of births. A speed of 0 leaves particles where they were born, so positions show the
    // birth point alone.
    ValueMap map{
        {"maxParticles", 1000}, {"life", 100.0f}, {"emissionRate", 10.0f}, {"speed", 0.0f}, {"startSize", 8.0f}};
    // Overrides replace a base value or add a key the base lacks, such as duration.
    for (auto& [key, value] : overrides) map[key] = value;
    return map;
}

// Drives the system directly, without a scene or scheduler. The step count is rounded because a
// float quotient can land just below a whole number: 3 s at 0.3 s has to be 10 steps, and
// truncation could give 9.
void run(ParticleSystem* system, float seconds, float dt) {
    const int steps = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < steps; ++i) system->update(dt);
}

} // namespace

class Particles : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Reseeding before each test makes its random births independent of which tests ran
        // earlier.
        RandomEngine::seed(1);
    }
};

// --- Emission ------------------------------------------------------------------------------------

TEST_F(Particles, AFiniteEmissionGivesRateTimesDurationWhateverTheStep) {
    // 20 per second for 1 s gives 20. At a step of 0.3 the emission ends inside the fourth step,
    // of which only 0.1 s may count; at 1.0 all births fall into one update. Running on to 3 s
    // shows that none follow.
    for (float dt : {1.0f / 60, 1.0f / 7, 0.3f, 1.0f}) {
        ParticleSystem* system =
            ParticleSystem::createWithDictionary(description({{"emissionRate", 20.0f}, {"duration", 1.0f}}));
        run(system, 3, dt);
        EXPECT_EQ(system->getParticleCount(), 20u) << "dt " << dt;
        EXPECT_FALSE(system->isActive());
    }
}

TEST_F(Particles, AnEndlessEmissionKeepsItsRate) {
    // No duration is given, so the default of -1 keeps the emission running.
    ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"emissionRate", 30.0f}}));
    run(system, 2, 1.0f / 60);
    // 30 per second over 2 s makes 60. One particle of tolerance covers rounding in the 120 added
    // time steps.
    EXPECT_NEAR(static_cast<float>(system->getParticleCount()), 60, 1);
    EXPECT_TRUE(system->isActive());
}

TEST_F(Particles, NoMoreThanMaxParticlesLive) {
    ParticleSystem* system = ParticleSystem::createWithDictionary(
        description({{"maxParticles", 5}, {"emissionRate", 100.0f}, {"life", 0.2f}}));
    // One second spans about five lives of 0.2 s. The limit is checked after each update, so a
    // brief overshoot is caught as well as a wrong final count.
    for (int i = 0; i < 60; ++i) {
        system->update(1.0f / 60);
        ASSERT_LE(system->getParticleCount(), 5u);
    }
    EXPECT_EQ(system->getParticleCount(), 5u) << "dead particles are replaced";
}

TEST_F(Particles, ParticlesDieAfterTheirLife) {
    ParticleSystem* system = ParticleSystem::createWithDictionary(
        description({{"life", 0.5f}, {"emissionRate", 10.0f}, {"duration", 0.1f}}));
    // A rate of 10 for 0.1 s yields a single particle. It is still alive after 0.3 s and gone
    // after 0.7 s, past its life of 0.5 s.
    run(system, 0.3f, 0.05f);
    EXPECT_EQ(system->getParticleCount(), 1u);
    run(system, 0.4f, 0.05f);
    EXPECT_EQ(system->getParticleCount(), 0u);
}

TEST_F(Particles, AFiniteSystemRemovesItselfOnceItsParticlesDiedAnEndlessOneStays) {
    ParticleSystem* burst = ParticleSystem::createWithDictionary(
        description({{"life", 0.3f}, {"emissionRate", 100.0f}, {"duration", 0.1f}}));
    ParticleSystem* endless = ParticleSystem::createWithDictionary(description({{"life", 0.3f}}));
    // Removal from the scene gives up the parent's reference; these keep both systems alive for
    // the checks that follow.
    RefPtr<ParticleSystem> keepBurst(burst), keepEndless(endless);
    scene()->addChild(burst);
    scene()->addChild(endless);
    // 20 frames are 0.33 s. Emission stops at 0.1 s, but particles born near its end live until
    // about 0.4 s, so the burst has to stay in the scene. After 20 more frames, at 0.67 s, the
    // last has died.
    for (int i = 0; i < 20; ++i) testing_support::stepFrame(1.0f / 60);
    EXPECT_EQ(burst->getParent(), scene()) << "particles still alive after the emission ended";
    EXPECT_FALSE(burst->isActive());
    for (int i = 0; i < 20; ++i) testing_support::stepFrame(1.0f / 60);
    EXPECT_EQ(burst->getParent(), nullptr);
    EXPECT_EQ(burst->getParticleCount(), 0u);
    // Two more seconds take the endless system through several generations of its 0.3 s particles.
    for (int i = 0; i < 120; ++i) testing_support::stepFrame(1.0f / 60);
    EXPECT_EQ(endless->getParent(), scene());
}

// --- Motion, colour, size ------------------------------------------------------------------------

TEST_F(Particles, ParticlesMoveAlongTheirAngleAtTheirSpeedUnderGravity) {
    struct Case {
        float angle;
        Vec2 gravity;
        Vec2 velocityAfter1s;
    };
    // Angles are in degrees, counter-clockwise from the x axis, so 90 points up. In the last case
    // gravity adds -50 to the vertical speed over one second, while the horizontal speed stays at
    // -100.
    for (const Case& c : {Case{0, {0, 0}, {100, 0}}, Case{90, {0, 0}, {0, 100}}, Case{180, {0, -50}, {-100, -50}}}) {
        ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"maxParticles", 1},
                                                                                   {"emissionRate", 1000.0f},
                                                                                   {"speed", 100.0f},
                                                                                   {"angle", c.angle},
                                                                                   {"gravityX", c.gravity.x},
                                                                                   {"gravityY", c.gravity.y}}));
        // At 1000 per second, 0.01 s is enough for ten births, and the limit of 1 lets a single
        // one through. The other single-particle tests here use the same trick.
        system->update(0.01f);
        ASSERT_EQ(system->getParticleCount(), 1u);
        EXPECT_EQ(system->getParticles()[0].position, Vec2(0, 0)) << "born at the origin, as yet unmoved";
        run(system, 1, 0.1f);
        const ParticleSystem::Particle& p = system->getParticles()[0];
        EXPECT_NEAR(p.velocity.x, c.velocityAfter1s.x, 1e-2f) << "angle " << c.angle;
        EXPECT_NEAR(p.velocity.y, c.velocityAfter1s.y, 1e-2f) << "angle " << c.angle;
        // Rewrites the formula in terms of the final velocity, as v0 = v - g for t = 1. At 180
        // degrees that is (-100, -50) - (0, -25) = (-100, -25). Steps of 0.1 s can miss the exact
        // curve by about 2.5, which is why the position tolerance is 3.
        const Vec2 expected = c.velocityAfter1s - c.gravity * 0.5f; // v0 t + g t² / 2
        EXPECT_NEAR(p.position.x, expected.x, 3) << "angle " << c.angle;
        EXPECT_NEAR(p.position.y, expected.y, 3) << "angle " << c.angle;
    }
}

TEST_F(Particles, RadialAccelerationPushesAwayFromTheOriginAndTangentialTurnsCounterClockwise) {
    struct Case {
        const char* key;
        float value;
        // Inclusive bounds for the velocity after the run. The tight vertical bounds of the radial
        // cases show that the push has no sideways part.
        float minVx, maxVx, minVy, maxVy;
    };
    // Born at the origin moving right at 1000 px/s, then 0.1 s on: about 0.09 s
    // of acceleration of 100 px/s² once it is off the origin.
    for (const Case& c :
         {Case{"radialAccel", 100, 1005, 1015, -1e-3f, 1e-3f}, Case{"radialAccel", -100, 985, 995, -1e-3f, 1e-3f},
          Case{"tangentialAccel", 100, 999, 1001, 5, 15}}) {
        ParticleSystem* system = ParticleSystem::createWithDictionary(description(
            {{"maxParticles", 1}, {"emissionRate", 1000.0f}, {"speed", 1000.0f}, {"angle", 0.0f}, {c.key, c.value}}));
        system->update(0.01f);
        // The first of ten steps starts at the origin, where there is no outward direction. The
        // other nine add 9 px/s: about 1009 or 991 along x for the radial cases, and about 9 along
        // y for the tangential one, since a counter-clockwise turn from the right points up.
        run(system, 0.1f, 0.01f);
        const Vec2 v = system->getParticles()[0].velocity;
        EXPECT_TRUE(v.x >= c.minVx && v.x <= c.maxVx && v.y >= c.minVy && v.y <= c.maxVy)
            << c.key << " " << c.value << ": velocity (" << v.x << ", " << v.y << ")";
    }
}

TEST_F(Particles, ColourAndSizeGoFromStartToEndOverTheLife) {
    ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"maxParticles", 1},
                                                                               {"emissionRate", 1000.0f},
                                                                               {"life", 1.0f},
                                                                               {"startColor", color(1, 0, 0, 1)},
                                                                               {"endColor", color(0, 0, 1, 0)},
                                                                               {"startSize", 10.0f},
                                                                               {"endSize", 30.0f},
                                                                               {"rotationStart", 0.0f},
                                                                               {"rotationEnd", 90.0f}}));
    system->update(0.01f);
    // Brings the particle to exactly half its life, so every value is the midpoint: size 10 + 20 /
    // 2 = 20, rotation 90 / 2 = 45. The update that gave birth must not age it, as an extra 0.01 s
    // would shift the colours by 0.01, ten times the tolerance.
    run(system, 0.5f, 0.05f);
    const ParticleSystem::Particle& p = system->getParticles()[0];
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(p.size, 20, 1e-2f);
    EXPECT_NEAR(p.rotation, 45, 1e-2f);

    // Leaves out endSize, which then takes its default.
    ParticleSystem* same = ParticleSystem::createWithDictionary(
        description({{"maxParticles", 1}, {"emissionRate", 1000.0f}, {"life", 1.0f}, {"startSize", 10.0f}}));
    same->update(0.01f);
    run(same, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(same->getParticles()[0].size, 10) << "endSize -1 keeps the start size";
}

// --- Variances and run-time changes --------------------------------------------------------------

TEST_F(Particles, PositionAndColourVariancesSpreadBirthsWithinTheirRange) {
    ParticleSystem* system =
        ParticleSystem::createWithDictionary(description({{"emissionRate", 500.0f},
                                                          {"positionVarianceX", 50.0f},
                                                          {"positionVarianceY", 10.0f},
                                                          {"startColor", color(0.9f, 0.5f, 0.5f, 1)},
                                                          {"startColorVariance", color(0.3f, 0, 0, 0)}}));
    // 500 births, none of which die during the run, give enough samples to judge the spread as
    // well as the limits.
    run(system, 1, 0.1f);
    float minX = 1e9f, maxX = -1e9f, maxRed = 0;
    for (const ParticleSystem::Particle& p : system->getParticles()) {
        ASSERT_LE(std::abs(p.position.x), 50.0f);
        ASSERT_LE(std::abs(p.position.y), 10.0f);
        // Red is drawn from 0.9 ± 0.3, that is 0.6 to 1.2, and everything above 1 is clamped. The
        // default end colour has red 1, so ageing can only raise the channel and the lower bound
        // holds.
        ASSERT_GE(p.color.r, 0.6f);
        ASSERT_LE(p.color.r, 1.0f) << "channels are clamped to 1";
        minX = std::min(minX, p.position.x);
        maxX = std::max(maxX, p.position.x);
        maxRed = std::max(maxRed, p.color.r);
    }
    // Staying within ±50 would also be true if nothing were spread; reaching past ±40 on both
    // sides shows that the range is used.
    EXPECT_LT(minX, -40);
    EXPECT_GT(maxX, 40);
    EXPECT_FLOAT_EQ(maxRed, 1.0f);
}

TEST_F(Particles, RunTimeChangesApplyToParticlesBornAfterwards) {
    ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"emissionRate", 10.0f}}));
    // Leaves about five particles born with the old settings; the next two seconds add about
    // twenty with the new ones.
    run(system, 0.5f, 0.1f);
    const std::size_t before = system->getParticleCount();
    ASSERT_GT(before, 0u);
    system->setStartColor(Color4F(1, 1, 1, 0.2f));
    system->setPositionVariance(Vec2(300, 0));
    run(system, 2, 0.1f);
    const auto& particles = system->getParticles();
    ASSERT_GT(particles.size(), before);
    bool spread = false;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        // The index tells old from new because births are appended, and with a life of 100 s no
        // particle dies and disturbs the order.
        const bool old = i < before;
        // Alpha fades slowly over the 100 s life: old ones stay near 1.
        EXPECT_NEAR(particles[i].color.a, old ? 1.0f : 0.2f, 0.03f) << i;
        if (old) {
            // Exact equality holds because these were born without a variance and have no speed.
            EXPECT_EQ(particles[i].position.x, 0) << i;
        }
        // A variance of 300 makes some births land beyond 50, so one such particle shows that the
        // setter took effect.
        if (std::abs(particles[i].position.x) > 50) spread = true;
    }
    EXPECT_TRUE(spread);
    EXPECT_EQ(system->getPositionVariance(), Vec2(300, 0));
}

TEST_F(Particles, ASeededRunRepeats) {
    // Reseeds, builds a new system and returns its positions. Speed, angle and birth point all
    // vary, so a draw taken in a different order would show in the result.
    auto positions = [](std::uint32_t seed) {
        RandomEngine::seed(seed);
        ParticleSystem* system = ParticleSystem::createWithDictionary(description(
            {{"speed", 50.0f}, {"speedVariance", 20.0f}, {"angleVariance", 180.0f}, {"positionVarianceX", 30.0f}}));
        run(system, 1, 0.1f);
        std::vector<Vec2> out;
        for (const auto& p : system->getParticles()) out.push_back(p.position);
        return out;
    };
    const std::vector<Vec2> first = positions(7);
    // Two empty lists would compare equal, so the repeat proves nothing without this.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(positions(7), first);
    EXPECT_NE(positions(8), first);
}

// --- Scheduling and failures ----------------------------------------------------------------------

TEST_F(Particles, RunsOnTheSchedulerItWasGiven) {
    Scheduler* own = Scheduler::create();
    ParticleSystem* system = ParticleSystem::createWithDictionary(description({}));
    // Set before addChild(), so the system enters the running scene with its own scheduler already
    // in place.
    system->setScheduler(own);
    scene()->addChild(system);
    // A full second of frames would give 10 particles at the base rate if the application's
    // scheduler were driving the system.
    for (int i = 0; i < 10; ++i) testing_support::stepFrame(0.1f);
    EXPECT_EQ(system->getParticleCount(), 0u) << "the application's scheduler does not drive it";
    // Half a second at 10 per second gives the 5 expected below.
    own->update(0.5f);
    EXPECT_EQ(system->getParticleCount(), 5u);
}

TEST_F(Particles, ABrokenDescriptionIsReportedByNameAndGivesAnEmptySystemThatStays) {
    struct Case {
        const char* name;
        bool fromFile;
        const char* message;
    };
    // The first file breaks off in the middle of a tag and fails as XML. The second is a
    // well-formed plist whose colour has the wrong type, so it fails later, when the description
    // is read.
    ASSERT_TRUE(
        FileUtils::getInstance()->writeStringToFile("<plist><dict><key>life", dir() + "garbled_particles.plist"));
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(FileUtils::serializeValueMap({{"startColor", "red"}}),
                                                            dir() + "wrong_type_particles.plist"));
    for (const Case& c : {Case{"missing_particles.plist", true, "missing file: missing_particles.plist"},
                          Case{"garbled_particles.plist", true, "malformed plist: garbled_particles.plist"},
                          Case{"wrong_type_particles.plist", true, "\"startColor\" is not four numbers"},
                          Case{"broken_dictionary", false, "broken_dictionary"}}) {
        ::testing::internal::CaptureStderr();
        // Only the creation is captured, so output from the frames stepped later is not counted.
        ParticleSystem* system = c.fromFile ? ParticleSystem::create(c.name)
                                            : ParticleSystem::createWithDictionary({{"maxParticles", "lots"}}, c.name);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(system, nullptr);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The first and last line break are the same one, so the error takes a single line.
        EXPECT_EQ(err.find('\n'), err.rfind('\n')) << "one message: " << err;
        EXPECT_FALSE(system->isValid());
        scene()->addChild(system);
        // Three seconds in the scene show that an invalid system emits nothing, and that having no
        // particles does not make it remove itself like a finished burst.
        for (int i = 0; i < 30; ++i) testing_support::stepFrame(0.1f);
        EXPECT_EQ(system->getParticleCount(), 0u) << c.name;
        EXPECT_EQ(system->getParent(), scene()) << c.name;
    }
    // All four broken systems are still in the scene here, and together they must draw nothing.
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 0u);
}

// --- Drawing -----------------------------------------------------------------------------------------

TEST_F(Particles, AllParticlesGoOutInOneDrawCall) {
    ParticleSystem* system = ParticleSystem::createWithDictionary(
        description({{"emissionRate", 50.0f}, {"positionVarianceX", 100.0f}, {"positionVarianceY", 100.0f}}));
    system->setPosition(128, 128);
    scene()->addChild(system);
    // One step of a second at 50 per second gives the 50 quads expected below.
    system->update(1);
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 50u);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);
}

TEST_F(Particles, AdditiveDescriptionsAddTheirColourToWhatIsBehind) {
    for (bool additive : {true, false}) {
        // Clears away the previous round, whose particle would otherwise still cover the pixel
        // being read.
        scene()->removeAllChildren();
        scene()->addChild(LayerColor::create(Color4B(100, 0, 0, 255)));
        // Start and end colour are equal, so the particle's age does not affect the pixel.
        ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"maxParticles", 1},
                                                                                   {"emissionRate", 1000.0f},
                                                                                   {"startSize", 64.0f},
                                                                                   {"startColor", color(0, 1, 0, 1)},
                                                                                   {"endColor", color(0, 1, 0, 1)},
                                                                                   {"additive", additive}}));
        // A plain opaque white texture replaces the default dot, so texture alpha has no part in
        // the result.
        system->setTexture(makeTexture(4, 4, [](int, int) { return Color4B(255, 255, 255, 255); }));
        system->setPosition(128, 128);
        scene()->addChild(system);
        system->update(0.01f);
        drawFrame();
        const Rgba p = readPixel(128, 128);
        EXPECT_NEAR(p.g, 255, 3) << p;
        // Added to the background, opaque green leaves the layer's red at 100; blended by alpha,
        // it covers it and red drops to 0.
        EXPECT_NEAR(p.r, additive ? 100 : 0, 3) << (additive ? "additive " : "alpha ") << p;
    }
}

TEST_F(Particles, TheTextureIsAFrameByNameOrAFileAndTheNodeColourTintsIt) {
    // The left half of the page is blue and the right half yellow. The frame takes the left half,
    // so yellow at the centre would mean that the whole page was drawn.
    Texture2D* page =
        makeTexture(8, 8, [](int x, int) { return x < 4 ? Color4B(0, 0, 255, 255) : Color4B(255, 255, 0, 255); });
    // Registered before the system is created, because creation already looks the name up.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(page, Rect(0, 0, 4, 8)),
                                                    "blue_leaf");
    ParticleSystem* system = ParticleSystem::createWithDictionary(description({{"maxParticles", 1},
                                                                               {"emissionRate", 1000.0f},
                                                                               {"startSize", 64.0f},
                                                                               {"texture", "blue_leaf"},
                                                                               {"endColor", color(1, 1, 1, 1)}}));
    EXPECT_EQ(system->getTexture(), page);
    system->setPosition(128, 128);
    scene()->addChild(system);
    system->update(0.01f);
    drawFrame();
    EXPECT_TRUE(readPixel(128, 128).near({0, 0, 255, 255})) << readPixel(128, 128);
    // The longer side of the frame gets the particle size and the shorter one keeps the
    // proportion: 32 wide around 128 reaches from 112 to 144, so x = 148 shows the background.
    EXPECT_EQ(readPixel(128 + 20, 128), (Rgba{0, 0, 0, 255})) << "a 4 × 8 frame is 32 × 64 at size 64";
    // The node's colour multiplies the texture: blue becomes 255 * 128 / 255 = 128.
    system->setColor({0, 0, 128});
    drawFrame();
    EXPECT_TRUE(readPixel(128, 128).near({0, 0, 128, 255})) << readPixel(128, 128);

    // No frame is registered under this name, so it is resolved as a file, and the texture is
    // cached under the name as given.
    writePng(dir() + "spark.png", 2, 2, [](int, int) { return Color4B(255, 0, 0, 255); });
    system->setTextureName("spark.png");
    EXPECT_EQ(system->getTexture(), TextureCache::getInstance()->getTextureForKey("spark.png"));
    system->setTexture(nullptr);
    EXPECT_EQ(system->getTexture(), ParticleSystem::getDefaultTexture()) << "null is the soft dot";
}
