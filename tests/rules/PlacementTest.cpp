// Where obstacles and items stand on the track.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "engine/io/Random.h"
#include "game/GameLogic.h"

namespace {

struct Placed {
    bool obstacle;
    std::string type;
    float x;
    int call;        // which request placed it
    bool foreground; // the layer of that request
};

class FakeRun : public GameLogic::Host {
public:
    bool isRunningTutorialSequence() const override { return tutorialSequence; }
    bool isDay() const override { return day; }
    bool tutorialSequence = false;
    bool day = true;
};

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        sandbox.restart();
        eng::RandomEngine::seed(12345);
        completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
    }
    void TearDown() override { eng::setLogEnabled(true); }

    static void completeTutorials(std::initializer_list<int> done) {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, false);
        for (int i : done) GameState::setTutorialCompleted(i, true);
    }

    // Asks for one structure of one layer until nothing more is due, as the
    // terrain does.
    void request(GameLogic& logic, bool foreground, float start, float end, float distance) {
        int calls = 0;
        while (logic.requestObjectToPlaceOnTerrain(foreground, start, end, distance,
                                                   [&](bool obstacle, const std::string& type, float x) {
                                                       placed.push_back({obstacle, type, x, call, foreground});
                                                   })) {
            ++call;
            ASSERT_LT(++calls, 1000) << "the rules must run out of objects for a structure";
        }
        ++call;
    }
    // Structures of `width` metres on both layers from `from` to `to`, the
    // character `behind` metres behind their start (never below 0).
    void drive(GameLogic& logic, float from, float to, float width = 20, float behind = 0) {
        for (float s = from; s < to; s += width) {
            const float distance = std::max(0.0f, s - behind);
            request(logic, true, s, s + width, distance);
            request(logic, false, s, s + width, distance);
        }
    }
    std::vector<Placed> of(const std::string& type) const {
        std::vector<Placed> out;
        std::copy_if(placed.begin(), placed.end(), std::back_inserter(out),
                     [&](const Placed& p) { return p.type == type; });
        return out;
    }
    std::vector<Placed> obstacles() const {
        std::vector<Placed> out;
        std::copy_if(placed.begin(), placed.end(), std::back_inserter(out), [](const Placed& p) { return p.obstacle; });
        return out;
    }

    StorageSandbox sandbox{"placement"};
    FakeRun run;
    std::vector<Placed> placed;
    int call = 0;
};

TEST(PlacementIntervals, ShrinkOrGrowWithTheDistance) {
    const std::pair<float, float> obstacle[] = {{0, 40},    {2816, 36}, {2817, 35}, {4493, 30}, {5852, 25},
                                                {7042, 20}, {8122, 15}, {9121, 10}, {10000, 6}, {50000, 6}};
    for (auto [d, metres] : obstacle) EXPECT_EQ(GameLogic::obstacleIntervalAt(d), metres) << d;
    const std::pair<float, float> firefly[] = {{0, 20},    {2200, 24},   {4400, 36},  {6600, 56},
                                               {8800, 84}, {10000, 103}, {30000, 103}};
    for (auto [d, metres] : firefly) EXPECT_EQ(GameLogic::fireflyIntervalAt(d), metres) << d;
    const std::pair<float, float> life[] = {{0, 60}, {2200, 66}, {4400, 92}, {6600, 148}, {8800, 241}, {10000, 309}};
    for (auto [d, metres] : life) EXPECT_EQ(GameLogic::lifeIntervalAt(d), metres) << d;
    EXPECT_EQ(GameLogic::berryIntervalAt(0), 25);
    EXPECT_EQ(GameLogic::berryIntervalAt(9000), 25);
    const std::pair<float, int> group[] = {{0, 1},    {601, 1},  {602, 2},  {1681, 3}, {3727, 3},
                                           {3728, 4}, {7148, 4}, {7149, 5}, {40000, 5}};
    for (auto [d, size] : group) EXPECT_EQ(GameLogic::berryGroupSizeAt(d), size) << d;
}

TEST_F(PlacementTest, NoObstacleStandsInTheFirst200Metres) {
    GameLogic logic(&run);
    drive(logic, 0, 3000);
    const auto all = obstacles();
    ASSERT_GT(all.size(), 30u);
    for (const Placed& p : all) EXPECT_GT(p.x, 200) << p.type;
    EXPECT_LT(all.front().x, 260) << "the first obstacle comes soon after 200 m";
}

TEST_F(PlacementTest, NoObstacleBeforeTheLayerSwitchTutorialOrDuringATutorialSequence) {
    completeTutorials({0, 2, 3, 4, 5, 6, 7});
    GameLogic withoutTutorial(&run);
    drive(withoutTutorial, 0, 2000);
    EXPECT_TRUE(obstacles().empty());
    EXPECT_FALSE(of("berry").empty()) << "items still come";

    completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
    placed.clear();
    GameLogic logic(&run);
    run.tutorialSequence = true;
    drive(logic, 0, 1000);
    EXPECT_TRUE(obstacles().empty());
    // Once the sequence ends the next structure on the obstacle's layer gets one.
    run.tutorialSequence = false;
    drive(logic, 1000, 1040);
    ASSERT_FALSE(obstacles().empty());
    EXPECT_EQ(obstacles().front().x, 1000);
}

TEST_F(PlacementTest, ObstaclesKeepTheirIntervalAndNeverRepeatATypeInARow) {
    GameLogic logic(&run);
    drive(logic, 0, 12000, 7);
    const auto all = obstacles();
    ASSERT_GT(all.size(), 300u);
    std::set<std::string> types;
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_NE(all[i].type, all[i - 1].type) << "obstacle " << i;
        EXPECT_GE(all[i].x - all[i - 1].x, GameLogic::obstacleIntervalAt(all[i].x)) << "obstacle " << i;
        types.insert(all[i].type);
    }
    EXPECT_EQ(types, (std::set<std::string>{"bear", "boar", "wolf"}));
}

TEST_F(PlacementTest, FirefliesComeOnlyByDayButTheirSpacingRunsOnAtNight) {
    GameLogic logic(&run);
    run.day = false;
    drive(logic, 0, 1000);
    EXPECT_TRUE(of("firefly").empty());
    EXPECT_FALSE(of("life").empty()) << "lives do not wait for the day";

    run.day = true;
    drive(logic, 1000, 1400);
    const auto fireflies = of("firefly");
    ASSERT_FALSE(fireflies.empty());
    // The night used the spacing up: the first one by day stands near where
    // the night left off, not 20 m after the start.
    const float interval = GameLogic::fireflyIntervalAt(1000);
    EXPECT_GT(fireflies.front().x, 1000 - 2 - interval - 8);
    for (std::size_t i = 1; i < fireflies.size(); ++i) {
        EXPECT_GE(fireflies[i].x - fireflies[i - 1].x, GameLogic::fireflyIntervalAt(fireflies[i].x) - 8);
    }
}

TEST_F(PlacementTest, EachItemWaitsForItsTutorialWhileItsRecordAdvances) {
    struct Case {
        std::initializer_list<int> tutorials;
        bool fireflies, lives, berries;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 5, 6}, false, true, true}, // no tutorial 4: no fireflies
        {{0, 1, 4, 5, 6}, true, false, true},    // neither 2 nor 3: no lives
        {{0, 1, 2, 4}, true, true, false},       // no tutorial 6: no berries
        {{0, 1, 3}, false, true, false},
    };
    for (const Case& c : cases) {
        completeTutorials(c.tutorials);
        placed.clear();
        GameLogic logic(&run);
        drive(logic, 0, 1500);
        EXPECT_EQ(!of("firefly").empty(), c.fireflies);
        EXPECT_EQ(!of("life").empty(), c.lives);
        EXPECT_EQ(!of("berry").empty(), c.berries);
        // Completing the tutorials later does not bring back the skipped
        // spacing: the records stand near the end of the track.
        completeTutorials({0, 1, 2, 3, 4, 5, 6, 7});
        placed.clear();
        drive(logic, 1500, 1600);
        for (const std::string type : {"firefly", "life", "berry"}) {
            ASSERT_FALSE(of(type).empty()) << type;
            EXPECT_GT(of(type).front().x, 1500 - 2 - GameLogic::lifeIntervalAt(1500) - 8) << type;
        }
    }
}

TEST_F(PlacementTest, BerriesComeInGroupsThatGrowWithTheDistance) {
    // The first fill before the character moves (distance 0): single berries
    // every 23.5 m.
    GameLogic logic(&run);
    drive(logic, 0, 100, 50, 1000);
    const auto first = of("berry");
    ASSERT_EQ(first.size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_FLOAT_EQ(first[i].x, 23.5f * static_cast<float>(i + 1));

    // Far out, each request places a row of g berries 1.5 m apart.
    completeTutorials({0, 2, 3, 4, 5, 6, 7}); // no obstacles to step aside for
    GameLogic far(&run);
    placed.clear();
    far.setLastObstacleAndItemDeltaXInMeters(8000);
    drive(far, 8000, 8400, 20, 400);
    const int g = GameLogic::berryGroupSizeAt(7700);
    ASSERT_EQ(g, 5);
    std::map<int, std::vector<float>> groups;
    for (const Placed& p : of("berry")) groups[p.call].push_back(p.x);
    ASSERT_GT(groups.size(), 5u);
    float previousEnd = 8000;
    for (const auto& [request, xs] : groups) {
        ASSERT_EQ(static_cast<int>(xs.size()), g) << "request " << request;
        for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_FLOAT_EQ(xs[i] - xs[i - 1], 1.5f);
        EXPECT_FLOAT_EQ(xs.front() - previousEnd, 25 - 1.5f * static_cast<float>(g));
        previousEnd = xs.back();
    }
}

TEST_F(PlacementTest, ItemsStepBackFromAnObstaclePlacedInTheSameRequest) {
    GameLogic logic(&run);
    drive(logic, 0, 20000, 9, 30);
    int sameRequest = 0;
    for (const Placed& obstacle : obstacles()) {
        bool groupStart = true;
        for (const Placed& item : placed) {
            if (item.obstacle || item.call != obstacle.call) continue;
            ++sameRequest;
            // Only a group's first berry is moved; the rest follow it.
            if (item.type != "berry" || groupStart) {
                EXPECT_GE(std::fabs(item.x - obstacle.x), 2.0f) << item.type << " at " << item.x;
            }
            if (item.type == "berry") groupStart = false;
        }
    }
    EXPECT_GT(sameRequest, 200) << "the run must put items into requests with obstacles";
}

TEST_F(PlacementTest, BerryGroupsFollowTheirRecordAndStepBackExactlyFourMetresFromAnObstacle) {
    // Berries have no jitter: each group starts 25 - 1.5 g after the last
    // berry of the previous group on either layer, moved 4 m back when that
    // start lies within 2 m of an obstacle placed in the same request.
    GameLogic logic(&run);
    drive(logic, 0, 20000, 9, 30);
    std::map<int, std::vector<float>> groups;
    std::map<int, float> obstacleOfCall;
    for (const Placed& p : placed) {
        if (p.type == "berry") groups[p.call].push_back(p.x);
        if (p.obstacle) obstacleOfCall[p.call] = p.x;
    }
    ASSERT_GT(groups.size(), 500u);
    float previousEnd = 0;
    int steppedBack = 0;
    for (const auto& [request, xs] : groups) {
        const float g = static_cast<float>(xs.size());
        float expected = previousEnd + 25.0f - 1.5f * g;
        auto obstacle = obstacleOfCall.find(request);
        if (obstacle != obstacleOfCall.end() && std::fabs(obstacle->second - expected) < 2) {
            expected -= 4;
            ++steppedBack;
        }
        EXPECT_FLOAT_EQ(xs.front(), expected) << "request " << request;
        previousEnd = xs.back();
    }
    EXPECT_GT(steppedBack, 5) << "the run must put berry groups next to obstacles";
}

TEST_F(PlacementTest, EachKindKeepsItsFirstLayerUntilTheCharacterMovesThenDrawsItAfresh) {
    auto layersOf = [&](auto&& wanted) {
        std::map<bool, int> layers;
        for (const Placed& p : placed) {
            if (wanted(p)) ++layers[p.foreground];
        }
        return layers;
    };
    const std::pair<const char*, std::function<bool(const Placed&)>> kinds[] = {
        {"obstacle", [](const Placed& p) { return p.obstacle; }},
        {"firefly", [](const Placed& p) { return p.type == "firefly"; }},
        {"life", [](const Placed& p) { return p.type == "life"; }},
        {"berry", [](const Placed& p) { return p.type == "berry"; }},
    };
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        eng::RandomEngine::seed(seed);
        placed.clear();
        GameLogic logic(&run);
        // The terrain's first fill: the character has not moved (distance 0).
        drive(logic, 0, 3000, 20, 1e9f);
        for (const auto& [kind, wanted] : kinds) {
            const auto layers = layersOf(wanted);
            ASSERT_FALSE(layers.empty()) << kind;
            EXPECT_EQ(layers.size(), 1u) << kind << " changed its layer while the distance was 0, seed " << seed;
        }
        // Moving: every placement draws the next layer of its kind afresh.
        placed.clear();
        drive(logic, 3000, 9000, 20, 0);
        for (const auto& [kind, wanted] : kinds) {
            const auto layers = layersOf(wanted);
            EXPECT_EQ(layers.size(), 2u) << kind << " stayed on one layer, seed " << seed;
        }
        // With an even chance the next obstacle stands on the same layer as
        // the last one about half of the time: neither always (no new draw)
        // nor never (plain alternation).
        const auto all = obstacles();
        ASSERT_GT(all.size(), 150u);
        int sameLayer = 0;
        for (std::size_t i = 1; i < all.size(); ++i) sameLayer += all[i].foreground == all[i - 1].foreground;
        const int pairs = static_cast<int>(all.size()) - 1;
        EXPECT_NEAR(sameLayer, pairs / 2, pairs / 5) << "seed " << seed;
    }
}

TEST_F(PlacementTest, ShiftingTheRecordsMovesWhereTheNextObjectsStand) {
    completeTutorials({0, 2, 3, 4, 5, 6, 7});
    GameLogic logic(&run);
    drive(logic, 0, 500, 20, 100);
    const float lastBerry = of("berry").back().x;
    placed.clear();
    logic.setLastObstacleAndItemDeltaXInMeters(-400);
    drive(logic, 100, 200, 20, 100);
    ASSERT_FALSE(of("berry").empty());
    const float g = static_cast<float>(GameLogic::berryGroupSizeAt(0));
    EXPECT_FLOAT_EQ(of("berry").front().x, lastBerry - 400 + 25 - 1.5f * g);
}

} // namespace
