// The creature's and the animals' skeletons, the season particles and the
// crash burst, on the real run.

#include "run/RunFixture.h"

#include <set>

#include "core/Cache.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/sprite/Sprite.h"
#include "game/Item.h"
#include "game/Obstacle.h"

namespace {

// Starts real runs and forces the events under test instead of waiting for them in flight. place()
// puts an item or obstacle on the character in its current terrain layer, and touch() builds a
// BEGIN contact from the first shapes of both bodies and passes it to the scene's contact handler
// through the test seam. The reaction is therefore complete when touch() returns, and animation
// names and states can be read at once; values that follow frame by frame need a step() first.
// Sizes are checked as shares of the canvas width, so they hold for different canvases.
bool touch(GameScene* scene, eng::PhysicsBody* other) {
    eng::PhysicsContact contact(eng::PhysicsContact::Phase::BEGIN, scene->getCharacter()->getBody()->getFirstShape(),
                                other->getFirstShape(), nullptr);
    return GameSceneTestSeam::handlePhysicsContact(scene, 0, contact);
}

// T needs a static create(scene, type). The layer is chosen by where the character flies at this
// moment, so the node shares its layer. The tag is used twice, as the node's tag and as the second
// argument of addChild.
template <class T>
T* place(GameScene* scene, const std::string& type, int tag) {
    Character* character = scene->getCharacter();
    T* node = T::create(scene, type);
    node->setTag(tag);
    node->setPosition(character->getPosition());
    scene->getTerrainLayer(character->isInForeground())->addChild(node, tag);
    return node;
}

// Looks at direct children only, so a particle system nested deeper is not counted. The crash test
// relies on this list being empty before the impact.
std::vector<eng::ParticleSystem*> bursts(eng::Node* layer) {
    std::vector<eng::ParticleSystem*> found;
    for (eng::Node* child : layer->getChildren()) {
        if (auto* system = dynamic_cast<eng::ParticleSystem*>(child)) found.push_back(system);
    }
    return found;
}

// --- The creature ------------------------------------------------------------------------------

TEST_F(RunTest, TheCreatureIsMirroredToFaceTheWayItFliesAtItsSize) {
    GameScene* scene = startRun(5);
    Character* character = scene->getCharacter();
    eng::SkeletonAnimation* skeleton = character->getSkeleton();
    ASSERT_NE(skeleton->getSkeletonData(), nullptr);
    ASSERT_FALSE(skeleton->getSkeletonData()->isEmpty()) << "the character skeleton of the set is loaded";
    // The creature's size unit. On a canvas 800 wide it is 52, which makes the skeleton 62.4 high
    // and puts the mouth more than 20.8 ahead of the centre.
    const float d = static_cast<float>(scene->getCanvasWidth()) * 0.065f;
    EXPECT_LT(skeleton->getScaleX(), 0) << "drawn facing left, shown facing right";
    // Mirroring changes only the sign of the horizontal scale; equal amounts on both axes keep the
    // creature undistorted.
    EXPECT_FLOAT_EQ(-skeleton->getScaleX(), skeleton->getScaleY());
    EXPECT_NEAR(skeleton->getScaleY() * skeleton->getSkeletonSize().height, 1.2f * d, 1e-3f);
    // The mouth lies ahead of the creature's centre and below it.
    character->getBodyNode()->setRotation(0);
    // The body was levelled first because its tilt in flight would turn the mouth's offset. The
    // result is compared directly with shares of d, so it is an offset from the creature and not a
    // place on the canvas.
    const eng::Vec2 mouth = character->getMouthPosition();
    EXPECT_GT(mouth.x, 0.4f * d);
    EXPECT_LT(mouth.y, 0);
}

TEST_F(RunTest, DivingFlyingCrashingAndEatingPlayTheirAnimationsAtTheirSpeeds) {
    GameScene* scene = startRun(5);
    Character* character = scene->getCharacter();
    eng::SkeletonAnimation* skeleton = character->getSkeleton();
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "flug");
    // The animation's name changes within the call, but its speed is read one frame later, here
    // and after the dive below.
    step(1);
    EXPECT_FLOAT_EQ(skeleton->getTimeScale(), 0.25f);
    character->startDiving();
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "sturzflug");
    step(1);
    EXPECT_FLOAT_EQ(skeleton->getTimeScale(), 0.5f);
    character->stopDiving();
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "flug");

    // A berry: eaten once, then flying again.
    touch(scene, place<Item>(scene, "berry", TerrainLayer::TAG_ITEM)->getPhysicsNode()->getPhysicsBody());
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "fressen");
    EXPECT_TRUE(character->isCollecting());
    // The limit of ten seconds turns an eating animation that never completes into a failed
    // expectation instead of an endless loop.
    for (int frame = 0; frame < 600 && character->isCollecting(); ++frame) step(1);
    EXPECT_FALSE(character->isCollecting()) << "the eating animation completes";
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "flug");
}

TEST_F(RunTest, LettingGoOfTheDiveWhileEatingFinishesTheMouthfulAndFliesOn) {
    GameScene* scene = startRun(5);
    Character* character = scene->getCharacter();
    eng::SkeletonAnimation* skeleton = character->getSkeleton();
    // Eating starts during a dive, so the dive's end falls into the mouthful. stopDiving() must
    // then leave the eating animation in place, or its completion would never clear the collecting
    // state.
    character->startDiving();
    touch(scene, place<Item>(scene, "berry", TerrainLayer::TAG_ITEM)->getPhysicsNode()->getPhysicsBody());
    ASSERT_TRUE(character->isCollecting());
    step(2);
    character->stopDiving();
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "fressen") << "the mouthful goes on without the dive";
    for (int frame = 0; frame < 600 && character->isCollecting(); ++frame) step(1);
    EXPECT_FALSE(character->isCollecting()) << "and ends";
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "flug");
    // A collecting state left over from the first berry would show here; this one is eaten only if
    // the state was properly ended.
    touch(scene, place<Item>(scene, "berry", TerrainLayer::TAG_ITEM)->getPhysicsNode()->getPhysicsBody());
    EXPECT_TRUE(character->isCollecting()) << "the next berry is eaten again";
}

TEST_F(RunTest, ACrashHoldsTheCreatureUntilItsAnimationEndsAndLeavesABurstOfTheSeason) {
    GameScene* scene = startRun(30);
    Character* character = scene->getCharacter();
    eng::SkeletonAnimation* skeleton = character->getSkeleton();
    TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
    ASSERT_TRUE(bursts(layer).empty());
    touch(scene, place<Obstacle>(scene, "wolf", TerrainLayer::TAG_OBSTACLE)->getPhysicsNode()->getPhysicsBody());
    // The crash state runs from 1 at the impact to 2 while getting up, and back to 0 when the
    // animation ends.
    EXPECT_EQ(character->getCrashState(), 1);
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "crash");
    // Read without a step in between, unlike the flying and diving speeds: the crash has its speed
    // as soon as the contact is handled.
    EXPECT_FLOAT_EQ(skeleton->getTimeScale(), 1.0f);

    const auto made = bursts(layer);
    ASSERT_EQ(made.size(), 1u) << "the crash burst joins the creature's layer";
    eng::ParticleSystem* burst = made.front();
    // The cache hands out an untyped pointer, so the cast is right only while a ValueMap is stored
    // under this key, such as "spring_particles" in spring.
    const auto* season = static_cast<eng::ValueMap*>(Cache::read(scene->getSeason() + "_particles"));
    ASSERT_NE(season, nullptr);
    EXPECT_EQ(burst->getDescription().texture, season->at("texture").asString()) << "the season's look";
    EXPECT_GT(burst->getDescription().duration, 0) << "a burst, not a stream";
    // The burst is laid out for a canvas 800 wide; one of 400 shows it at half size.
    EXPECT_FLOAT_EQ(burst->getScale(), static_cast<float>(scene->getCanvasWidth()) / 800.0f);

    // Eight frames are the fewest that pass 0.12 s: seven last only 0.117 s.
    step(8); // 0.13 s
    EXPECT_EQ(character->getCrashState(), 2) << "getting up after 0.12 s";
    for (int frame = 0; frame < 120 && character->getCrashState() != 0; ++frame) step(1);
    EXPECT_EQ(character->getCrashState(), 0) << "the crash animation's end";
    EXPECT_EQ(skeleton->getCurrentAnimation(0), "flug");
    // Two more seconds let the last particles die, after which the burst must have left the layer
    // by itself.
    step(120);
    EXPECT_TRUE(bursts(layer).empty()) << "the burst removes itself";
}

TEST_F(RunTest, DivingEndsACrashAtOnce) {
    GameScene* scene = startRun(30);
    Character* character = scene->getCharacter();
    touch(scene, place<Obstacle>(scene, "boar", TerrainLayer::TAG_OBSTACLE)->getPhysicsNode()->getPhysicsBody());
    ASSERT_EQ(character->getCrashState(), 1);
    character->startDiving();
    // Checked without a step: the dive takes the state from 1 straight to 0, skipping the getting
    // up.
    EXPECT_EQ(character->getCrashState(), 0);
    EXPECT_EQ(character->getSkeleton()->getCurrentAnimation(0), "sturzflug");
}

// --- The animals ---------------------------------------------------------------------------------

TEST_F(RunTest, AnAnimalShowsItsStillPictureUntilItWakesOnItsSkeleton) {
    GameScene* scene = startRun(5);
    const float b = static_cast<float>(scene->getCanvasWidth()) * 0.12f;
    std::set<bool> facings;
    // Twelve rounds of three types make 36 animals. With a fair random bit, the chance that all of
    // them face the same way is 1 in 2 to the power of 35, so the check on both facings
    // practically never fails by luck.
    for (int i = 0; i < 12; ++i) {
        for (const char* type : {"bear", "boar", "wolf"}) {
            Obstacle* animal = place<Obstacle>(scene, type, TerrainLayer::TAG_OBSTACLE);
            eng::SkeletonAnimation* skeleton = animal->getSkeleton();
            eng::Sprite* still = animal->getStillSprite();
            ASSERT_FALSE(skeleton->getSkeletonData()->isEmpty()) << type;
            EXPECT_FALSE(skeleton->isVisible());
            EXPECT_TRUE(still->isVisible());
            EXPECT_NEAR(skeleton->getScaleY() * skeleton->getSkeletonSize().height, b, 1e-3f) << type;
            EXPECT_EQ(skeleton->getScaleX() < 0, animal->isMirrored());
            // The skeleton is mirrored by a negative scale and the still picture by its flip flag.
            // Both must follow the same bit, or the animal would turn round on waking.
            EXPECT_EQ(still->isFlippedX(), animal->isMirrored()) << "both face the same way";
            EXPECT_NEAR(still->getScaleY() * still->getContentSize().height, b, 1e-3f) << "as high as the skeleton";
            facings.insert(animal->isMirrored());
            animal->removeFromParent();
        }
    }
    EXPECT_EQ(facings.size(), 2u) << "a random bit decides the facing";

    Obstacle* bear = place<Obstacle>(scene, "bear", TerrainLayer::TAG_OBSTACLE);
    // The first hit wakes the animal and returns true; the repeated hit at the end returns false,
    // so one animal counts once.
    ASSERT_TRUE(bear->hit());
    EXPECT_TRUE(bear->getSkeleton()->isVisible());
    EXPECT_FALSE(bear->getStillSprite()->isVisible());
    EXPECT_EQ(bear->getSkeleton()->getCurrentAnimation(0), "animation");
    EXPECT_FALSE(bear->hit());
}

// --- Season particles ------------------------------------------------------------------------------

TEST_F(RunTest, TheSeasonEmitterIsBornOverTheWholeCanvasAndFadesWithTheNight) {
    GameScene* scene = startRun(5);
    eng::ParticleSystem* emitter = scene->getParticleEmitter();
    ASSERT_NE(emitter, nullptr);
    // Expects the run to begin in spring; the season change further down then leads to summer.
    const auto* spring = static_cast<eng::ValueMap*>(Cache::read("spring_particles"));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(emitter->getDescription().texture, spring->at("texture").asString());
    // Halved as whole numbers before the conversion, so a width of 801 gives 400 and not 400.5.
    const float half = static_cast<float>(scene->getCanvasWidth() / 2),
                halfHeight = static_cast<float>(scene->getCanvasHeight() / 2);
    EXPECT_NEAR(emitter->getScale(), half / spring->at("positionVarianceX").asFloat(), 1e-5f);

    // Zoomed out in the air or not, the spread covers the canvas.
    for (int frame = 0; frame < 240; frame += 60) {
        step(60);
        // The container's scale changes with the zoom, so the spread has to make up for it. With a
        // half width of 400, an emitter scale of 2 and a container scale of 0.5, the horizontal
        // variance must be 400.
        const float scale = emitter->getScale() * scene->getParticleContainer()->getScale();
        EXPECT_NEAR(emitter->getPositionVariance().x * scale, half, 0.01f);
        EXPECT_NEAR(emitter->getPositionVariance().y * scale, halfHeight, 0.01f);
    }
    scene->getWorld()->setTimeOfDay(22);
    step(1);
    const float darkening = scene->getWorld()->getDarkeningIntensity();
    ASSERT_GT(darkening, 0.5f);
    // Full darkness leaves a tenth of the opacity, and a darkening of 0.5 leaves 0.55. The
    // assertion before it makes sure that the fade is large enough to mean something.
    EXPECT_NEAR(emitter->getStartColor().a, 1 - darkening * 0.9f, 1e-5f);
    EXPECT_EQ(emitter->getStartColor().r, spring->at("startColor").asValueVector()[0].asFloat()) << "the colour stays";

    GameSceneTestSeam::changeSeason(scene);
    // Fetched anew, because the old emitter pointer must not be used after the season change; the
    // single child counted below shows that the old one is gone.
    ASSERT_NE(scene->getParticleEmitter(), nullptr);
    const auto* summer = static_cast<eng::ValueMap*>(Cache::read("summer_particles"));
    ASSERT_NE(summer, nullptr);
    EXPECT_EQ(scene->getParticleEmitter()->getDescription().texture, summer->at("texture").asString());
    EXPECT_EQ(scene->getParticleContainer()->getChildrenCount(), 1u);
}

} // namespace
