// The terrain workers beside the main thread over 2,000 frames of an
// autoplayed run (run under ThreadSanitizer by `make test-tsan`).

#include "run/RunFixture.h"

#include <cstdlib>

namespace {

// The software GL driver rasterises on threads of its own, which the thread
// checker cannot see into; drawing on the calling thread leaves only ours.
const bool SINGLE_THREADED_GL = [] { return setenv("LP_NUM_THREADS", "0", 1) == 0; }();

TEST_F(RunTest, TwoThousandFramesWithBothTerrainWorkers) {
    GameState::setGraphicsQuality(0.3f);
    enableAutoplay();
    startRun();
    double cycles = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        step(1);
        if (GameScene* scene = running()) {
            cycles += scene->getTerrainLayer(true)->getLastCycleSeconds() > 0;
            // The data map the main thread copies is always a finished cycle.
            if (frame % 500 == 499) {
                const auto bytes = scene->getTerrainLayer(false)->copyDataBytes();
                EXPECT_EQ(bytes.size(), static_cast<std::size_t>(84 * 21 * 2));
            }
        }
    }
    EXPECT_GT(cycles, 1000) << "the worker ran a cycle after the updates";
}

} // namespace
