// What a run plays: the world's music and ambience, the creature's loops and
// hits, the animals' snoring, the items' collect sounds, and how pausing and
// leaving the run treat them.

#include "run/RunFixture.h"

#include <cmath>
#include <map>
#include <set>

#include "app/AppDelegate.h"
#include "engine/event/EventDispatcher.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "game/GameLogic.h"
#include "game/Item.h"
#include "game/Obstacle.h"

namespace {

// Hands the scene a begun contact between the two bodies' first shapes directly, so the bodies
// need not overlap and no frame has to be stepped. Whatever the hit changes or plays can be
// checked as soon as this returns.
bool touch(GameScene* scene, eng::PhysicsBody* other) {
    eng::PhysicsContact contact(eng::PhysicsContact::Phase::BEGIN, scene->getCharacter()->getBody()->getFirstShape(),
                                other->getFirstShape(), nullptr);
    return GameSceneTestSeam::handlePhysicsContact(scene, 0, contact);
}

// Somewhere the creature does not reach: high above its layer's ground at
// the canvas x `canvasX`.
eng::Vec2 outOfReach(GameScene* scene, float canvasX) {
    // place() looks up the creature's layer again for itself. The point is in this layer's own
    // coordinates, so step no frame between the two calls: the creature could change layers and
    // the point would then mean another place.
    TerrainLayer* layer = scene->getTerrainLayer(scene->getCharacter()->isInForeground());
    const eng::Vec2 p = layer->convertToNodeSpace({canvasX, 0});
    // The offset is added after the conversion, so it is five canvas widths in layer units. The
    // node keeps its canvas x only for now and drifts through the view as the layer scrolls.
    return {p.x, p.y + 5.0f * static_cast<float>(scene->getCanvasWidth())};
}

// T needs a static create(scene, type). The position is in the coordinates of the creature's
// current layer, and the tag doubles as the z order there. The returned pointer is for use while
// the layer still holds the node.
template <class T>
T* place(GameScene* scene, const std::string& type, int tag, eng::Vec2 at) {
    T* node = T::create(scene, type);
    node->setTag(tag);
    node->setPosition(at);
    scene->getTerrainLayer(scene->getCharacter()->isInForeground())->addChild(node, tag);
    return node;
}

std::string musicFile(const std::string& name) { return SoundEngineImpl::fileFor(name); }

// --- The world -------------------------------------------------------------------------------------

TEST_F(RunTest, TheFirstDayPlaysTheIntroAtTheClocksPlaceAndTheDaysAmbience) {
    GameScene* scene = startRun(3);
    EXPECT_EQ(sounds().music.file, musicFile("music_spring_intro"));
    EXPECT_FALSE(sounds().music.loop);
    EXPECT_NEAR(sounds().music.seekedTo, 1.0f, 0.01f) << "the intro starts at 8:30, one second in";
    EXPECT_FLOAT_EQ(sounds().music.volume, 1.0f) << "the volume node brings it up";
    const int day = runningSound("ambient_day");
    ASSERT_NE(day, -1);
    EXPECT_TRUE(sounds().effect(day).loop);
    // 5 s are 300 frames of 1/60 s; the 10 more are slack for the frame on which the fade starts
    // and for rounding.
    step(5 * 60 + 10);
    EXPECT_FLOAT_EQ(sounds().effect(day).volume, 1.0f) << "faded in over 5 s";

    // 17:45 starts the night's ambience and fades the day's out.
    scene->getWorld()->setTimeOfDay(17.74f);
    // A day of 24 hours lasts 90 s, so a frame moves the clock by 24 / 90 / 60, about 0.0044
    // hours. From 17.74 the third frame reaches 17.753 and so passes 17.75, which is 17:45.
    step(3);
    const int night = runningSound("ambient_night");
    ASSERT_NE(night, -1);
    step(5 * 60 + 10);
    EXPECT_FALSE(SoundEngine::isRunning(day)) << "the day's ambience is faded out and stopped";
    EXPECT_FLOAT_EQ(sounds().effect(night).volume, 1.0f);
}

TEST_F(RunTest, EveryMidnightStartsTheNewSeasonsMusicAtTheStartOfItsDay) {
    GameScene* scene = startRun(3);
    struct Case {
        const char* music;
        const char* ambience; // started with the season, or null
    };
    // The rows are successive midnights of one run that began in spring, so their order is the
    // order of the seasons and none can be moved or dropped alone. The last row comes back to
    // spring at night, hence the night's ambience.
    const Case cases[] = {{"music_summer", nullptr},
                          {"music_fall", nullptr},
                          {"music_winter", "ambient_winter"},
                          {"music_spring", "ambient_night"}};
    for (const Case& c : cases) {
        // A frame is about 0.0044 hours: the first leaves the clock at 23.9994 and the second
        // takes it past 24.
        scene->getWorld()->setTimeOfDay(23.995f);
        // Counted before the midnight and compared as a difference, since the same ambience may
        // have been started earlier in the run.
        const std::size_t ambience = c.ambience ? timesPlayed(c.ambience) : 0;
        step(3); // midnight on the second frame, the music on the next
        SCOPED_TRACE(c.music);
        EXPECT_EQ(sounds().music.file, musicFile(c.music)) << "no intro after the first midnight";
        EXPECT_NEAR(sounds().music.seekedTo, 1.0f, 0.1f) << "a second into the track at midnight";
        if (c.ambience) {
            EXPECT_EQ(timesPlayed(c.ambience), ambience + 1);
        }
    }
    // In winter neither the day's nor the night's ambience starts.
    GameSceneTestSeam::changeSeason(scene);
    GameSceneTestSeam::changeSeason(scene);
    GameSceneTestSeam::changeSeason(scene);
    // The loop above ended in spring, so three changes lead through summer and fall to winter. The
    // counts below mean nothing in another season.
    ASSERT_EQ(scene->getSeason(), "winter");
    const std::size_t days = timesPlayed("ambient_day"), nights = timesPlayed("ambient_night");
    // Ten frames add about 0.044 hours, which takes the clock from 5.74 to 5.784 here and from
    // 17.74 to 17.784 below, past the 17:45 that starts the night's ambience in spring.
    scene->getWorld()->setTimeOfDay(5.74f);
    step(10);
    scene->getWorld()->setTimeOfDay(17.74f);
    step(10);
    EXPECT_EQ(timesPlayed("ambient_day"), days);
    EXPECT_EQ(timesPlayed("ambient_night"), nights);
}

TEST_F(RunTest, TheMusicFollowsTheClockOneDayIsNinetySeconds) {
    struct Case {
        float hours;
        bool intro;
        float seconds;
    };
    // Both tracks run 90 s to 24 hours and are one second in at their starting hour, which is 8:30
    // for the intro and midnight for the others. So 12:30 in the intro is 4 / 24 × 90 + 1 = 16,
    // and noon in a full track is 12 / 24 × 90 + 1 = 46.
    const Case cases[] = {{8.5f, true, 1.0f},
                          {12.5f, true, 16.0f},
                          {0.0f, false, 1.0f},
                          {12.0f, false, 46.0f},
                          {23.99f, false, 90.9625f}};
    for (const Case& c : cases) EXPECT_NEAR(World::musicPositionFor(c.hours, c.intro), c.seconds, 1e-3f) << c.hours;
}

// --- Pausing and leaving ---------------------------------------------------------------------------

TEST_F(RunTest, PausingFadesTheMusicSnoringAndLoopsAndResumingBringsThemBack) {
    GameScene* scene = startRun(30);
    Character* character = scene->getCharacter();
    // Near the middle of the view, so that its snoring is audible, yet too high to be hit, which
    // would wake it.
    place<Obstacle>(scene, "bear", TerrainLayer::TAG_OBSTACLE,
                    outOfReach(scene, 0.6f * static_cast<float>(scene->getCanvasWidth())));
    step(120);
    const int snore = runningSound("obstacle_bear_sleep");
    const int loop = character->getLoopSound();
    ASSERT_NE(snore, -1);
    ASSERT_NE(loop, -1) << "a slide or fly loop plays";
    ASSERT_GT(sounds().effect(snore).volume, 0);

    GameSceneTestSeam::setPaused(scene, true);
    // 70 frames are about 1.17 s, enough for the longest of the fades, the creature's loop with 1
    // s.
    step(70);
    EXPECT_TRUE(sounds().music.paused) << "faded out in 0.5 s, then paused";
    EXPECT_FLOAT_EQ(sounds().music.volume, 0);
    EXPECT_FLOAT_EQ(sounds().effect(snore).volume, 0) << "the snoring fades in 0.5 s";
    EXPECT_TRUE(SoundEngine::isRunning(snore)) << "and keeps running";
    EXPECT_FLOAT_EQ(sounds().effect(loop).volume, 0) << "the creature's loop fades in 1 s";
    EXPECT_TRUE(SoundEngine::isRunning(loop));

    // No frame is stepped between this reading and the check of the seek, so both use the same
    // clock and the tolerance can be tight. The run is only a few seconds old, well before its
    // first midnight, so the intro is still the track.
    const float clock = scene->getWorld()->getTimeOfDay();
    GameSceneTestSeam::setPaused(scene, false);
    EXPECT_FALSE(sounds().music.paused);
    EXPECT_NEAR(sounds().music.seekedTo, World::musicPositionFor(clock, true), 1e-3f) << "back at the clock's place";
    step(70);
    EXPECT_FLOAT_EQ(sounds().music.volume, 1);
    EXPECT_GT(sounds().effect(snore).volume, 0) << "the next volume update restores the snoring";
    EXPECT_FLOAT_EQ(sounds().effect(loop).volume, 1);
}

TEST_F(RunTest, ATripToTheBackgroundSilencesEverythingAndComesBackToAPausedRun) {
    eng::Application& app = eng::Application::getInstance();
    GameScene* scene = startRun(30);
    place<Obstacle>(scene, "bear", TerrainLayer::TAG_OBSTACLE,
                    outOfReach(scene, 0.5f * static_cast<float>(scene->getCanvasWidth())));
    step(60);
    const int snore = runningSound("obstacle_bear_sleep");
    ASSERT_NE(snore, -1);

    // What the application delegate does on the way out and back.
    app.stopAnimation();
    app.getEventDispatcher().dispatchCustomEvent(AppDelegate::EVENT_DID_ENTER_BACKGROUND);
    EXPECT_TRUE(scene->isPaused()) << "the run pauses";
    EXPECT_TRUE(sounds().effect(snore).paused) << "and every sound with it";
    EXPECT_TRUE(sounds().music.paused);
    app.startAnimation();
    app.getEventDispatcher().dispatchCustomEvent(AppDelegate::EVENT_WILL_ENTER_FOREGROUND);
    EXPECT_FALSE(sounds().effect(snore).paused);
    // No frame ran while the application was away, so the fades begun by the pause still have to
    // play out: 0.5 s are 30 frames, and 40 leave some slack.
    step(40);
    EXPECT_TRUE(scene->isPaused()) << "back to the paused run";
    EXPECT_TRUE(sounds().music.paused) << "whose music stays paused";
    EXPECT_FLOAT_EQ(sounds().effect(snore).volume, 0) << "and whose snoring is faded out";

    // While dying the trip does not pause the run.
    GameSceneTestSeam::setPaused(scene, false);
    scene->getCharacter()->setHealth(0);
    // Health alone does not start the dying; the next update has to notice that it is 0.
    step(1);
    ASSERT_TRUE(scene->isDying());
    app.getEventDispatcher().dispatchCustomEvent(AppDelegate::EVENT_DID_ENTER_BACKGROUND);
    EXPECT_FALSE(scene->isPaused());
    // Completes the trip, so that this test does not leave the sounds in their background state
    // for the next one.
    app.getEventDispatcher().dispatchCustomEvent(AppDelegate::EVENT_WILL_ENTER_FOREGROUND);
}

TEST_F(RunTest, LeavingTheRunStopsItsLoopsAndItsMusic) {
    GameScene* scene = startRun(30);
    place<Obstacle>(scene, "wolf", TerrainLayer::TAG_OBSTACLE,
                    outOfReach(scene, 0.5f * static_cast<float>(scene->getCanvasWidth())));
    step(60);
    // The ids are copied while the run is alive. Once the scene is replaced it may be destroyed
    // with its world and creature, so nothing below may go through the scene pointer.
    const int snore = runningSound("obstacle_wolf_sleep"), ambience = scene->getWorld()->getAmbientSound();
    const int loop = scene->getCharacter()->getLoopSound();
    ASSERT_NE(snore, -1);
    ASSERT_NE(ambience, -1);
    eng::Application::getInstance().replaceScene(eng::Scene::create());
    step(2);
    for (int id : {snore, ambience, loop}) EXPECT_FALSE(SoundEngine::isRunning(id)) << id;
    EXPECT_FALSE(sounds().music.playing);
}

TEST_F(RunTest, ARunThatGoesAwayLateLeavesTheNextRunsMusicAlone) {
    GameScene* old = startRun(3);
    old->retain(); // still held by someone when the next run has started
    eng::Application::getInstance().replaceScene(GameScene::create(false, 0));
    step(3);
    ASSERT_TRUE(sounds().music.playing);
    // Gives back the reference taken above, so the old run is destroyed only here, with the new
    // run's music already playing.
    old->release();
    EXPECT_TRUE(sounds().music.playing) << "the old world stops only the music it started";
    // Both runs play the same intro, so the file name cannot tell whose music this is; that it
    // still plays is what shows the old run kept its hands off.
    EXPECT_EQ(sounds().music.file, musicFile("music_spring_intro"));
}

// --- The creature --------------------------------------------------------------------------------------

TEST_F(RunTest, TheCreatureSlidesAndFliesOnLoopsThatFadeIntoEachOther) {
    // Enabled before the run starts, so that the very first frames are already played. Without a
    // time to give up, it never plays to lose.
    enableAutoplay();
    GameScene* scene = startRun(3);
    Character* character = scene->getCharacter();
    std::map<int, int> replacedAt; // loop id → frame it gave way
    int last = -1, changes = 0;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        step(1);
        const int loop = character->getLoopSound();
        if (loop != last) {
            // A change to no loop at all, -1, also counts as giving way, so the old loop's fade is
            // timed from that frame too.
            if (last != -1) replacedAt[last] = frame;
            last = loop;
            ++changes;
        }
        // Skips the checks of the current loop, which does not exist now. The loops that gave way
        // stay in the map and are checked again on the next frame that has one.
        if (loop == -1) continue;
        EXPECT_TRUE(SoundEngine::isRunning(loop));
        EXPECT_TRUE(sounds().effect(loop).loop);
        // A loop that gave way fades out in 0.5 s and stops.
        for (const auto& [id, at] : replacedAt) {
            // 0.5 s are 30 frames, and 5 are slack: a loop replaced on frame 100 must be silent
            // from frame 136 on.
            if (frame - at > 35) {
                EXPECT_FALSE(SoundEngine::isRunning(id)) << "loop " << id << " frame " << frame;
            }
        }
    }
    EXPECT_GT(changes, 4);
    EXPECT_GT(timesPlayed("character_fly"), 0u) << "off the crests";
    // Diving and plain sliding have their own sounds, and which one plays depends on the
    // autoplay's presses, so either counts for a variant.
    EXPECT_GT(timesPlayed("character_slide_0") + timesPlayed("character_slide_dive_0"), 0u) << "down the slopes";
    EXPECT_GT(timesPlayed("character_slide_1") + timesPlayed("character_slide_dive_1"), 0u) << "the variants alternate";
}

TEST_F(RunTest, AHitPlaysTheCrashOrTheDyingSound) {
    GameScene* scene = startRun(30);
    Character* character = scene->getCharacter();
    touch(scene, place<Obstacle>(scene, "bear", TerrainLayer::TAG_OBSTACLE, character->getPosition())
                     ->getPhysicsNode()
                     ->getPhysicsBody());
    EXPECT_EQ(timesPlayed("character_crash"), 1u);
    EXPECT_EQ(timesPlayed("obstacle_bear_hit"), 1u);
    EXPECT_EQ(runningSound("obstacle_bear_sleep"), -1) << "a woken animal snores no more";
    character->startDiving(); // ends the crash
    // Little enough for one hit to use up. The health must then stop at exactly 0, and the dying
    // sound replaces the crash, whose count stays at 1.
    character->setHealth(5);
    touch(scene, place<Obstacle>(scene, "boar", TerrainLayer::TAG_OBSTACLE, character->getPosition())
                     ->getPhysicsNode()
                     ->getPhysicsBody());
    EXPECT_EQ(character->getHealth(), 0);
    EXPECT_EQ(timesPlayed("character_die"), 1u);
    EXPECT_EQ(timesPlayed("character_crash"), 1u);
}

// --- Animals and items ------------------------------------------------------------------------------------

TEST_F(RunTest, AnimalsSnoreLoudestInTheMiddleOfTheViewAndSilentAWidthAway) {
    struct Case {
        float offset; // canvas widths from the middle
        float volume;
    };
    // The volume is 1 less the distance from the middle in widths, alike on both sides and never
    // below 0: -0.5 gives 0.5, and 1.5 gives 0, not -0.5.
    const Case cases[] = {{0, 1}, {0.25f, 0.75f}, {-0.5f, 0.5f}, {0.999f, 0.001f}, {1, 0}, {-1, 0}, {1.5f, 0}};
    for (const Case& c : cases) EXPECT_NEAR(Obstacle::sleepVolume(c.offset), c.volume, 1e-4f) << c.offset;

    GameScene* scene = startRun(30);
    TerrainLayer* layer = scene->getTerrainLayer(scene->getCharacter()->isInForeground());
    const float w = static_cast<float>(scene->getCanvasWidth());
    (void)layer;
    Obstacle* boar = place<Obstacle>(scene, "boar", TerrainLayer::TAG_OBSTACLE, outOfReach(scene, 0.5f * w));
    step(1);
    const int snore = runningSound("obstacle_boar_sleep");
    ASSERT_NE(snore, -1);
    EXPECT_TRUE(sounds().effect(snore).loop);
    // Taken from where the boar is after the step, as the layer may have moved it off the middle:
    // at 0.45 w the offset is -0.05 and the volume 0.95.
    const float expected = Obstacle::sleepVolume((boar->convertToWorldSpace({0, 0}).x - 0.5f * w) / w);
    // Keeps the comparison below from passing on a boar that is out of hearing, where both volumes
    // would be 0.
    EXPECT_GT(expected, 0.5f);
    EXPECT_NEAR(sounds().effect(snore).volume, expected, 0.05f);
}

TEST_F(RunTest, NoCollectSoundVariantPlaysTwiceInARow) {
    GameScene* scene = startRun(30);
    const eng::Vec2 at = scene->getCharacter()->getPosition();
    for (int i = 0; i < 12; ++i) {
        // Collected by a direct call, without a contact or a frame between. The two kinds take
        // turns, so the rule has to hold within each kind although the other's sounds come in
        // between.
        place<Item>(scene, "berry", TerrainLayer::TAG_ITEM, at)->collect();
        place<Item>(scene, "firefly", TerrainLayer::TAG_ITEM, at)->collect();
    }
    place<Item>(scene, "life", TerrainLayer::TAG_ITEM, at)->collect();
    EXPECT_EQ(timesPlayed("life_collect"), 1u);
    for (const std::string prefix : {"sounds/berry_collect_", "sounds/firefly_collect_"}) {
        std::vector<std::string> played;
        // The comparison of neighbours below takes the effects in the order of this iteration, so
        // it relies on that being the order in which they were started.
        for (const auto& [id, effect] : sounds().effects) {
            // Searching backwards from position 0 can only match at the start, so this tests for
            // the prefix.
            if (effect.file.rfind(prefix, 0) == 0) played.push_back(effect.file);
        }
        ASSERT_GE(played.size(), 12u) << prefix;
        std::set<std::string> variants(played.begin(), played.end());
        EXPECT_EQ(variants.size(), prefix == "sounds/berry_collect_" ? 3u : 4u) << "every variant is used";
        for (std::size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]) << prefix << i;
    }
}

} // namespace
