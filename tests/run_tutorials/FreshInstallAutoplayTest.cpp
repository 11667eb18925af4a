// The automatic player from a fresh installation: it learns the dive and the
// layer switch as a player does, answers every other tutorial it meets, and
// still gets far within a minute and a half.

#include "run/RunFixture.h"

#include <set>

#include "game/Tutorial.h"

namespace {

class FreshInstallAutoplay : public RunTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, false);
    }
};

TEST_P(FreshInstallAutoplay, PassesFifteenHundredMetresWithinNinetySecondsLearningEveryTutorialItMeets) {
    const int seed = GetParam();
    srand48(seed);
    eng::RandomEngine::seed(static_cast<std::uint64_t>(seed));
    enableAutoplay();
    GameScene* scene = startRun();
    Character* character = scene->getCharacter();
    std::set<int> met;
    int frame = 0;
    for (; frame < 90 * 60 && character->getPassedDistanceInMeters() < 1500; ++frame) {
        step(1);
        ASSERT_EQ(running(), scene) << "the run ended at frame " << frame;
        ASSERT_FALSE(scene->isDying()) << "died at frame " << frame;
        if (scene->getActiveTutorial() >= 0) met.insert(scene->getActiveTutorial());
    }
    RecordProperty("seconds_to_1500_m", frame / 60);
    EXPECT_GE(character->getPassedDistanceInMeters(), 1500) << "after " << frame / 60 << " s";
    EXPECT_FALSE(scene->isRunningTutorialSequence() && scene->getActiveTutorial() < 0)
        << "the hints ended before the real run's metres were counted";
    // A tutorial shown on the last frames is answered too.
    for (int extra = 0; extra < 3 * 60 && scene->getActiveTutorial() >= 0; ++extra) step(1);
    EXPECT_EQ(scene->getActiveTutorial(), -1);

    EXPECT_TRUE(met.count(Tutorial::DIVE) && met.count(Tutorial::SWITCH_LAYER)) << "a fresh save learns both";
    const std::string stored = kel::Storage::read("tutorials", std::string());
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(GameState::NUM_TUTORIALS));
    for (const int id : met) EXPECT_EQ(stored[static_cast<std::size_t>(id)], '1') << "tutorial " << id;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FreshInstallAutoplay, ::testing::Values(1, 2, 3));

} // namespace
