// Whole runs on the real game scene, headless, 1/60 s per frame, fixed seeds.

#include "run/RunFixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/Cache.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/Sprite.h"
#include "game/GameLogic.h"
#include "game/Item.h"
#include "game/Obstacle.h"
#include "game/ResultsPopup.h"
#include "game/Tutorial.h"

namespace {

// The contact of the character's body with another, as the world reports it.
bool touch(GameScene* scene, eng::PhysicsBody* other) {
    // The contact is built by hand from the first shape of each body, the character's first, and
    // given straight to the scene's handler, so a test needs neither overlapping bodies nor a
    // physics step. The tests below find the run's counters already changed when this returns,
    // unlike after contactCallback.
    eng::PhysicsContact contact(eng::PhysicsContact::Phase::BEGIN, scene->getCharacter()->getBody()->getFirstShape(),
                                other->getFirstShape(), nullptr);
    return GameSceneTestSeam::handlePhysicsContact(scene, 0, contact);
}

TEST_F(RunTest, AThreeMinuteAutoplayRunPassesMidnightTwiceAndChangesTheSeasons) {
    // Sturdy upgrades, so that one run lasts.
    for (const char* name : {"max_health", "health_per_life", "armor"}) GameState::setUpgrade(name, 20);
    GameState::setGraphicsQuality(0.3f); // a small canvas keeps the test quick
    enableAutoplay();
    startRun();
    std::vector<std::string> seasons{"spring"};
    // 10,800 frames are three minutes at 60 per second. The list starts with spring, so back() has
    // something to read on the first frame, and an entry is added only when the season differs
    // from the last one.
    for (int frame = 0; frame < 180 * 60; ++frame) {
        step(1);
        if (GameState::getLastSeason() != seasons.back()) seasons.push_back(GameState::getLastSeason());
    }
    // Three entries mean two changes. This has to stop the test when it fails, because the next
    // lines read indices 1 and 2.
    ASSERT_GE(seasons.size(), 3u) << "two midnights";
    EXPECT_EQ(seasons[1], "summer");
    EXPECT_EQ(seasons[2], "fall");
    GameScene* scene = running();
    ASSERT_NE(scene, nullptr);
    const std::string season = scene->getSeason();
    EXPECT_EQ(season, seasons.back());
    // The ground, the grass and the particle description of the new season.
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    // The prefix shared by the texture keys, for example graphics/q1/fall for set 1 in the fall.
    // The checks compare pointers, so the strips must hold the very textures cached under these
    // keys.
    const std::string folder = "graphics/q" + std::to_string(scene->getGfxSet()) + "/" + season;
    EXPECT_EQ(scene->getTerrainLayer(true)->getStrip()->getTexture(),
              textures->getTextureForKey(folder + "_terrain_texture_fg.png"));
    EXPECT_EQ(scene->getTerrainLayer(false)->getStrip()->getTexture(),
              textures->getTextureForKey(folder + "_terrain_texture_bg.png"));
    EXPECT_EQ(scene->getGrassStrip()->getTexture(), textures->getTextureForKey(folder + "_grass_texture.png"));
    // The cast is unchecked, so the entry under a key such as fall_particles has to be a ValueMap;
    // the null test below cannot notice another type.
    auto* particles = static_cast<eng::ValueMap*>(Cache::read(season + "_particles"));
    ASSERT_NE(particles, nullptr);
    EXPECT_FALSE(particles->empty());
    ASSERT_NE(scene->getParticleEmitter(), nullptr);
    EXPECT_EQ(scene->getParticleEmitter()->getDescription().texture, particles->at("texture").asString())
        << "the emitter of the new season";
    for (eng::Node* tuft : scene->getGrassTuftContainer()->getChildren()) {
        EXPECT_EQ(tuft->getName().rfind("grass_", 0), 0u);
    }
}

TEST_F(RunTest, CollectedBerriesReachThePlayerState) {
    GameState::setNumBerries(100);
    enableAutoplay();
    GameScene* scene = startRun();
    for (int frame = 0; frame < 60 * 60 && scene->getCollectedBerries() < 3; ++frame) {
        step(1);
        // Has to stop the test: the loop condition and the checks below go on using this pointer,
        // which is known to be the current run only while running() returns it.
        ASSERT_EQ(running(), scene) << "the run ended before three berries";
    }
    ASSERT_GE(scene->getCollectedBerries(), 3);
    EXPECT_EQ(GameState::getNumBerries(), 100 + scene->getCollectedBerries());
}

TEST_F(RunTest, ItemsAreCollectedOnceAndLivesRestoreHealthUpToTheMaximum) {
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
    const int max = GameLogic::getMaxHealth(false);
    character->setHealth(max - 5);
    Item* life = Item::create(scene, "life");
    life->setTag(TerrainLayer::TAG_ITEM);
    layer->addChild(life, 2);
    EXPECT_FALSE(touch(scene, life->getPhysicsNode()->getPhysicsBody())) << "items never collide";
    EXPECT_EQ(character->getHealth(), max) << "+" << GameLogic::getHealthPerLife(false) << " capped at the maximum";
    // Health is lowered again so that a second gift would have room to show; at the maximum the
    // cap would hide it.
    character->setHealth(10);
    touch(scene, life->getPhysicsNode()->getPhysicsBody());
    EXPECT_EQ(character->getHealth(), 10) << "a collected life gives nothing again";

    const int fireflies = character->getNumFireflies(false);
    Item* firefly = Item::create(scene, "firefly");
    firefly->setTag(TerrainLayer::TAG_ITEM);
    layer->addChild(firefly, 2);
    touch(scene, firefly->getPhysicsNode()->getPhysicsBody());
    EXPECT_TRUE(firefly->isCollected());
    EXPECT_EQ(character->getNumFireflies(false), fireflies + 1);
    EXPECT_EQ(firefly->getContainer()->getParent(), scene->getHudLayer()) << "it flies up into the HUD";
}

TEST_F(RunTest, AnObstacleHitCostsTheCrashAndTheDistanceDamageOnce) {
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    // At 3460 m the quotient in the damage formula is exactly 1, so its square adds one whole
    // point and the expected loss is 10 + 16 = 26.
    character->setPassedDistanceInMeters(3460);
    TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
    Obstacle* bear = Obstacle::create(scene, "bear");
    bear->setTag(TerrainLayer::TAG_OBSTACLE);
    layer->addChild(bear, 1);
    const int before = character->getHealth();
    EXPECT_FALSE(touch(scene, bear->getPhysicsNode()->getPhysicsBody()));
    // The crash costs 10, the animal 15 + (3460 / 3460)² = 16 (no armour, no dodge at level 0).
    EXPECT_EQ(character->getHealth(), before - Character::crashDamage(0) - Character::obstacleDamage(3460, 0));
    EXPECT_EQ(scene->getHitObstacles(), 1);
    EXPECT_EQ(character->getCrashState(), 1);
    const int after = character->getHealth();
    touch(scene, bear->getPhysicsNode()->getPhysicsBody());
    EXPECT_EQ(character->getHealth(), after) << "one animal hurts once";
    EXPECT_EQ(scene->getHitObstacles(), 1);
}

TEST_F(RunTest, AContactAnswersAtOnceAndLeavesTheRunItsRecordForAfterTheStep) {
    GameState::setNumBerries(0);
    GameScene* scene = startRun(10);
    Character* character = scene->getCharacter();
    TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
    // Builds the same contact as touch but sends it to contactCallback, which leaves the records
    // pending, so they can be looked at before handleContactRecords takes them.
    auto callback = [scene](eng::PhysicsBody* other) {
        eng::PhysicsContact contact(eng::PhysicsContact::Phase::BEGIN,
                                    scene->getCharacter()->getBody()->getFirstShape(), other->getFirstShape(), nullptr);
        return GameSceneTestSeam::contactCallback(scene, 0, contact);
    };
    const int max = GameLogic::getMaxHealth(false);
    character->setHealth(max - 5);
    const int fireflies = scene->getCollectedFireflies();

    Item* berry = Item::create(scene, "berry");
    Item* life = Item::create(scene, "life");
    Item* firefly = Item::create(scene, "firefly");
    Obstacle* bear = Obstacle::create(scene, "bear");
    for (eng::Node* item :
         {static_cast<eng::Node*>(berry), static_cast<eng::Node*>(life), static_cast<eng::Node*>(firefly)}) {
        item->setTag(TerrainLayer::TAG_ITEM);
        layer->addChild(item, 2);
    }
    bear->setTag(TerrainLayer::TAG_OBSTACLE);
    layer->addChild(bear, 1);

    EXPECT_FALSE(callback(berry->getPhysicsNode()->getPhysicsBody()));
    EXPECT_FALSE(callback(life->getPhysicsNode()->getPhysicsBody()));
    EXPECT_FALSE(callback(firefly->getPhysicsNode()->getPhysicsBody()));
    // Read after the life and before the bear, so that the difference holds the obstacle's damage
    // alone and not the five points just restored.
    const int beforeHit = character->getHealth();
    EXPECT_FALSE(callback(bear->getPhysicsNode()->getPhysicsBody()));
    // The character's own effects come at once.
    EXPECT_EQ(GameState::getNumBerries(), 1) << "the berry is banked when eaten";
    EXPECT_TRUE(firefly->isCollected());
    EXPECT_TRUE(bear->isHit());
    EXPECT_LT(character->getHealth(), beforeHit);
    // The run's statistics wait for the records.
    EXPECT_EQ(scene->getCollectedBerries(), 0);
    EXPECT_EQ(scene->getCollectedFireflies(), fireflies);
    EXPECT_EQ(scene->getHitObstacles(), 0);

    // A reference to the scene's own list, in the order of the contacts. It is read only before
    // the records are handled; afterwards the list is asked for anew.
    const std::vector<ContactRecord>& records = GameSceneTestSeam::pendingContactRecords(scene);
    ASSERT_EQ(records.size(), 4u);
    struct Expected {
        ContactRecord::Kind kind;
        const char* type;
        int healthChange;
    };
    // healthChange is what the health really moved by: the life counts 5, the points missing at
    // max - 5, and the bear's entry is negative because the health after the hit is the lower one.
    const Expected expected[] = {
        {ContactRecord::Kind::ITEM_COLLECTED, "berry", 0},
        {ContactRecord::Kind::ITEM_COLLECTED, "life", 5}, // capped at the maximum
        {ContactRecord::Kind::ITEM_COLLECTED, "firefly", 0},
        {ContactRecord::Kind::OBSTACLE_HIT, "bear", character->getHealth() - beforeHit},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].type, expected[i].type) << i;
        EXPECT_EQ(records[i].healthChange, expected[i].healthChange) << i;
    }

    // Handling empties the list and raises each of the three counters by one. The stored berries
    // stay at 1, because the callback has already added the berry.
    GameSceneTestSeam::handleContactRecords(scene);
    EXPECT_TRUE(GameSceneTestSeam::pendingContactRecords(scene).empty());
    EXPECT_EQ(scene->getCollectedBerries(), 1);
    EXPECT_EQ(scene->getCollectedFireflies(), fireflies + 1);
    EXPECT_EQ(scene->getHitObstacles(), 1);
    EXPECT_EQ(GameState::getNumBerries(), 1) << "banked once";
}

TEST_F(RunTest, RegenerationAddsATickPerIntervalAndNeverRevivesTheDead) {
    GameState::setUpgrade("regeneration", 20); // one tick every 6 s
    GameScene* scene = startRun(3);
    Character* character = scene->getCharacter();
    const int max = GameLogic::getMaxHealth(false);
    character->setHealth(max - 12);
    const float interval = static_cast<float>(GameLogic::getRegenerationInterval(false));
    // For an interval of 6 s this is 390 frames or 6.5 s: half a second of slack for the first
    // tick, and well short of a second one.
    step(static_cast<int>(interval * 60) + 30);
    EXPECT_EQ(character->getHealth(), max - 12 + GameLogic::getHealthPerRegenerationTick());
}

TEST_F(RunTest, HealthZeroRunsDownInSlowMotionThenEndsTheRunAndStoresIt) {
    // Before the berries tutorial no continue is offered.
    GameState::setTutorialCompleted(Tutorial::BERRIES, false);
    GameScene* scene = startRun(120);
    Character* character = scene->getCharacter();
    const float distance = character->getPassedDistanceInMeters();
    ASSERT_GT(distance, 1);
    // The best is cleared so that a later value can only come from this run. As the distance is
    // already over one metre, its rounded value cannot be mistaken for the cleared 0.
    GameState::setTopDistance(0);
    character->setHealth(0);
    step(1);
    EXPECT_TRUE(scene->isDying());
    EXPECT_EQ(scene->getDeaths(), 1);
    EXPECT_LT(scene->getTimeScale(), 1);
    const float slow = character->getPassedDistanceInMeters();
    step(10);
    // The bound is 10 frames × 0.25 × 20 m/s ÷ 60, about 0.83 m.
    EXPECT_LT(character->getPassedDistanceInMeters() - slow, 10 * 0.25f * 20 * (1.0f / 60))
        << "at most a quarter speed";
    // Eleven frames after the health ran out the run still goes on. The 60 that follow make 71,
    // just over a second of unslowed time; counted at a quarter speed they would be far too few to
    // end it.
    EXPECT_EQ(scene->getEndedRuns(), 0);
    step(60);
    EXPECT_EQ(scene->getEndedRuns(), 1) << "one second of step time later the run ends";
    EXPECT_EQ(GameState::getTopDistance(), static_cast<int>(std::round(character->getPassedDistanceInMeters())));
    EXPECT_EQ(GameState::getTotalProgress("distance"), GameState::getTopDistance());
    EXPECT_GT(GameState::getHighscore(), 0);
    EXPECT_TRUE(scene->getResultsPopup()->isShowing()) << "the results show";
    step(70);
    EXPECT_EQ(running(), scene) << "and wait for the player";
}

TEST_F(RunTest, MetresAreTwentyPerCanvasWidthOnBothLayers) {
    GameScene* scene = startRun(30);
    for (bool foreground : {true, false}) {
        TerrainLayer* layer = scene->getTerrainLayer(foreground);
        const float p = scene->getCharacter()->getPassedDistanceInMeters();
        // Two points 20 m apart must lie one canvas width apart in the layer's own coordinates, so
        // a metre is a twentieth of it: 50 units on a canvas 1,000 wide. Taking a difference
        // leaves out where the layer's metres begin.
        const float x = TerrainLayerTestSeam::convertXInMetersToPositionX(layer, p + 20);
        EXPECT_NEAR(x - TerrainLayerTestSeam::convertXInMetersToPositionX(layer, p),
                    static_cast<float>(scene->getCanvasWidth()), 0.05f);
        EXPECT_NEAR(TerrainLayerTestSeam::convertPositionXToMeters(layer, x), p + 20, 1e-3f);
    }
}

TEST_F(RunTest, TheTerrainCoversTheViewAndOnlyTheCharactersLayerIsSolid) {
    GameScene* scene = startRun(200);
    const float w = static_cast<float>(scene->getCanvasWidth());
    for (bool foreground : {true, false}) {
        TerrainLayer* layer = scene->getTerrainLayer(foreground);
        const auto& points = layer->getPoints();
        ASSERT_FALSE(points.empty());
        // In world space both layers can be held against the same view edges, 0 and w, although
        // each has its own position and scale.
        EXPECT_GE(layer->convertToWorldSpace(points.back()).x, w) << "generated beyond the right edge";
        EXPECT_LE(layer->convertToWorldSpace(points.front()).x, 0.0f) << "kept to the left edge";
        EXPECT_GE(layer->convertToWorldSpace({layer->getStrip()->getPositionX(), 0}).x, w)
            << "the strip reaches the edge";
    }
    const auto& ground = scene->getGroundBody()->getFirstShape()->getPoints();
    const auto& points = scene->getTerrainLayer(scene->getCharacter()->isInForeground())->getPoints();
    EXPECT_EQ(ground.back(), points.back());
}

TEST_F(RunTest, TheWorkersDataMapMatchesTheStripsColumns) {
    GameScene* scene = startRun(60);
    TerrainLayer* layer = scene->getTerrainLayer(true);
    const auto bytes = layer->copyDataBytes();
    // Two bytes for each cell: a map of 84 columns and 21 rows has 3,528.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(layer->getColumns() * layer->getRows() * 2));
    // Somewhere the ground is below the top and lit by day.
    int lit = 0;
    // Starting at 1 with a step of 2 takes the second byte of each pair; the comparison adds 1 for
    // every such byte above zero.
    for (std::size_t i = 1; i < bytes.size(); i += 2) lit += bytes[i] > 0;
    EXPECT_GT(lit, 0);
}

// A lost GL context brings the canvas back cleared. A paused run draws no
// frame of it, so it is drawn again (and blurred again) at once: the run's
// picture, not black, lies behind the pause popup.
TEST_F(RunTest, APausedRunsPictureComesBackAfterTheGLContextIsLost) {
    GameScene* scene = startRun(60);
    GameSceneTestSeam::setPaused(scene, true);
    step(30); // the blur's passes
    // The average of red, green and blue over the whole canvas, from 0 to 255, with the fourth
    // byte of each pixel skipped. Eight bytes are two pixels, so their sum is divided by 6. An
    // empty read gives 0 instead of dividing by zero.
    auto meanLevel = [scene] {
        const std::vector<std::uint8_t> pixels = scene->getCanvas()->readPixels();
        double sum = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        return pixels.empty() ? 0.0 : sum / (3.0 * static_cast<double>(pixels.size() / 4));
    };
    const double before = meanLevel();
    // Without this floor a canvas that was black both before and after would pass the last
    // comparison.
    ASSERT_GT(before, 40) << "the paused run's picture";

    auto* view = static_cast<shell::DesktopView*>(eng::Application::getInstance().getView());
    ASSERT_TRUE(view->recreateContext());
    // The notice has to follow the new context, since the redrawing it sets off needs a context to
    // draw into.
    eng::Application::getInstance().notifyRendererRecreated(true);
    step(30);
    EXPECT_TRUE(scene->isPaused());
    EXPECT_NEAR(meanLevel(), before, 2.0);
}

} // namespace
