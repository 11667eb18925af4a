// The automatic player on the real run, with every upgrade at level 0.

#include "run/RunFixture.h"

#include "engine/physics/PhysicsBody.h"
#include "game/Obstacle.h"

namespace {

class AutoplayRun : public RunTest {
public:
    // Plays a run of the seed until it passes `goal` metres or ends; the
    // distance reached.
    float play(int seed, float goal) {
        srand48(seed);
        eng::RandomEngine::seed(static_cast<std::uint64_t>(seed));
        enableAutoplay();
        GameScene* scene = startRun();
        Character* character = scene->getCharacter();
        float distance = 0;
        for (int frame = 0; frame < 60 * 300 && distance < goal; ++frame) {
            step(1);
            if (running() != scene || scene->isDying()) break;
            distance = character->getPassedDistanceInMeters();
        }
        _autoplay.reset();
        _input.reset();
        return distance;
    }
};

TEST_F(AutoplayRun, MostRunsAtLevelZeroPassFifteenHundredMetres) {
    int passed = 0;
    for (int seed : {11, 12, 13}) {
        const float distance = play(seed, 1500);
        RecordProperty("seed_" + std::to_string(seed) + "_metres", static_cast<int>(distance));
        passed += distance >= 1500;
        // The next seed starts on a fresh run.
        eng::Application::getInstance().replaceScene(eng::Scene::create());
        step(1);
    }
    EXPECT_GE(passed, 2);
}

TEST_F(AutoplayRun, ItDivesOnlyThroughTheFingerOfAPlayer) {
    // The creature dives exactly while the autoplay's finger is down on the
    // left half of the screen.
    enableAutoplay();
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    int dives = 0, releases = 0;
    for (int frame = 0; frame < 60 * 20 && running() == scene; ++frame) {
        _autoplay->onFrame();
        const bool fingerDown = _input->isFingerDown(shell::InputMapper::SOURCE_AUTOPLAY);
        EXPECT_EQ(character->isDiving(), fingerDown) << "frame " << frame;
        dives += fingerDown;
        releases += !fingerDown;
        eng::Application::getInstance().mainLoop(DT);
    }
    EXPECT_GT(dives, 60);
    EXPECT_GT(releases, 60);
}

TEST_F(AutoplayRun, AnAnimalInEveryWayAheadOnItsLayerMakesItTapOverToTheOther) {
    enableAutoplay();
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    const float w = static_cast<float>(scene->getCanvasWidth());
    for (int frame = 0; frame < 60 * 60; ++frame) {
        step(1);
        ASSERT_EQ(running(), scene);
        // Wait until the creature flies above the other layer's ground, as a
        // switch needs.
        TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
        TerrainLayer* other = scene->getTerrainLayer(!character->isInForeground());
        const eng::Vec2 p = other->convertToNodeSpace(layer->convertToWorldSpace(character->getPosition()));
        const bool above = other->getHeightAtPositionX(p.x) < p.y - character->getContentSize().height;
        const bool flying =
            character->getPositionY() > layer->getHeightAtPositionX(character->getPositionX()) + 0.05f * w;
        if (!above || !flying) continue;
        // Animals all along this layer's ground ahead.
        const float x0 = character->getPositionX();
        for (float x = x0; x < x0 + 2 * w && x < layer->getLastPointX(); x += 0.05f * w) {
            Obstacle* animal = Obstacle::create(scene, "bear");
            animal->setTag(TerrainLayer::TAG_OBSTACLE);
            animal->setPosition(x, layer->getHeightAtPositionX(x));
            layer->addChild(animal, 1);
        }
        const bool foreground = character->isInForeground();
        _autoplay->onFrame();
        EXPECT_NE(character->isInForeground(), foreground) << "it tapped the right half and switched";
        return;
    }
    FAIL() << "the creature never flew above the other layer's ground";
}

TEST_F(AutoplayRun, OnceItHasGivenUpItTapsOverToTheLayerWithTheNearestAnimalAhead) {
    enableAutoplay(1);
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    const float w = static_cast<float>(scene->getCanvasWidth());
    step(70); // past the second it plays well
    for (int frame = 0; frame < 60 * 60; ++frame) {
        ASSERT_EQ(running(), scene);
        ASSERT_GT(character->getHealth(), 0) << "it died before it flew above the other layer's ground";
        TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
        TerrainLayer* other = scene->getTerrainLayer(!character->isInForeground());
        const eng::Vec2 p = other->convertToNodeSpace(layer->convertToWorldSpace(character->getPosition()));
        const bool above = other->getHeightAtPositionX(p.x) < p.y - character->getContentSize().height;
        if (!above) {
            step(1);
            continue;
        }
        // The creature's own layer has no animal left ahead; the other one
        // has a bear a little way ahead.
        for (eng::Node* child : layer->getChildren()) {
            if (child->getTag() == TerrainLayer::TAG_OBSTACLE) child->setPositionX(-10 * w);
        }
        Obstacle* bear = Obstacle::create(scene, "bear");
        bear->setTag(TerrainLayer::TAG_OBSTACLE);
        bear->setPosition(p.x + 0.5f * w, other->getHeightAtPositionX(p.x + 0.5f * w));
        other->addChild(bear, 1);
        const bool foreground = character->isInForeground();
        _autoplay->onFrame();
        EXPECT_NE(character->isInForeground(), foreground) << "it tapped the right half and switched";
        return;
    }
    FAIL() << "the creature never flew above the other layer's ground";
}

} // namespace
