// The store's writes during an autoplayed run (every berry writes the player
// state), headless at 1280 × 720: frame times of a minute of game time
// (3,600 frames of 1/60 s) on the disk as it is and on a disk whose every
// flush takes 50 ms, and, for comparison, on the slow disk with the frame
// waiting for each berry's write to finish (what a write on the main thread
// costs). Counters: frames, berry frames (those that wrote the store), the
// file flushes the writer made, frame medians, 99th percentiles and maxima
// in milliseconds, and the frames longer than 50 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/GameSession.h"
#include "core/AtomicFile.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/io/Random.h"
#include "game/GameScene.h"
#include "kel/Storage.h"

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::atomic<int> FLUSHES{0};
int countedSync(int fd) {
    ++FLUSHES;
    return ::fsync(fd);
}
int slowSync(int fd) {
    ++FLUSHES;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ::fsync(fd);
}

bench::GameSession& session() {
    static bench::GameSession s;
    static bool started = s.start(1280, 720, 0.7f, "velmora-bench-savewrites");
    if (!started) std::abort();
    return s;
}

enum Disk { AS_IT_IS, SLOW, SLOW_AND_WAITED_FOR };

void BM_RunWritingTheStore(benchmark::State& state) {
    bench::GameSession& s = session();
    eng::Application& app = eng::Application::getInstance();
    const auto disk = static_cast<Disk>(state.range(0));
    for (auto _ : state) {
        // The same run each time: the same seeds, a fresh scene.
        srand48(1);
        eng::RandomEngine::seed(1);
        app.runWithScene(GameScene::create(false, 0));
        app.mainLoop(1.0f / 60);
        kel::Storage::flush();
        AtomicFile::setSyncFunction(disk == AS_IT_IS ? countedSync : slowSync);
        FLUSHES = 0;
        std::vector<double> all, berries;
        int longFrames = 0;
        for (int frame = 0; frame < 3600; ++frame) {
            const int before = GameState::getNumBerries();
            s.autoplay->onFrame();
            const double start = bench::now();
            app.mainLoop(1.0f / 60);
            const bool wrote = GameState::getNumBerries() != before;
            if (wrote && disk == SLOW_AND_WAITED_FOR) kel::Storage::flush();
            const double ms = (bench::now() - start) * 1000;
            all.push_back(ms);
            if (wrote) berries.push_back(ms);
            if (ms > 50) ++longFrames;
        }
        kel::Storage::flush();
        AtomicFile::setSyncFunction(nullptr);
        state.counters["frames"] = static_cast<double>(all.size());
        state.counters["berry_frames"] = static_cast<double>(berries.size());
        state.counters["file_flushes"] = FLUSHES.load();
        state.counters["frame_ms_median"] = percentile(all, 0.5);
        state.counters["frame_ms_p99"] = percentile(all, 0.99);
        state.counters["frame_ms_max"] = percentile(all, 1);
        state.counters["berry_frame_ms_median"] = percentile(berries, 0.5);
        state.counters["berry_frame_ms_max"] = percentile(berries, 1);
        state.counters["frames_over_50ms"] = longFrames;
    }
}
BENCHMARK(BM_RunWritingTheStore)
    ->ArgName("disk")
    ->Arg(AS_IT_IS)
    ->Arg(SLOW)
    ->Arg(SLOW_AND_WAITED_FOR)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
