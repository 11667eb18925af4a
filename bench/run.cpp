// One in-game day (90 s, 5,400 frames of 1/60 s) of an autoplayed run,
// headless at 1280 × 720 and graphics quality 0.7: the main thread's update
// (simulation, without drawing the canvas) and draw-submit time per frame,
// the frame's CPU time (every thread of the process: the terrain workers and
// a software rasteriser's threads too; with GALLIUM_NOOP=1 that is update
// plus submission), how long it waits for the terrain workers, and their
// cycle time. Reported as counters: medians and 99th percentiles in
// milliseconds.
//
// VELMORA_BENCH_LONG=1 adds a 10-minute run that reports the resident memory
// after 2 and after 10 minutes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/GameSession.h"
#include "game/TerrainLayer.h"
#include "shell/Stats.h"

namespace {

using bench::now;

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

bench::GameSession& session() {
    static bench::GameSession s;
    static bool started = s.start();
    if (!started) std::abort();
    return s;
}

void BM_RunOneDay(benchmark::State& state) {
    bench::GameSession& s = session();
    eng::Application& app = eng::Application::getInstance();
    for (auto _ : state) {
        std::vector<double> update, draw, cpu, wait, cycle;
        for (int frame = 0; frame < 5400; ++frame) {
            s.autoplay->onFrame();
            const double start = now(), cpuStart = cpuNow();
            app.mainLoop(1.0f / 60);
            const double end = now(), cpuEnd = cpuNow();
            auto* scene = s.scene();
            if (!scene || frame < 10) continue;
            const double canvas = scene->getLastCanvasDrawSeconds();
            update.push_back((s.afterUpdate - start - canvas) * 1000);
            draw.push_back((end - s.afterUpdate + canvas) * 1000);
            cpu.push_back((cpuEnd - cpuStart) * 1000);
            wait.push_back(scene->getLastTerrainWaitSeconds() * 1000);
            cycle.push_back(scene->getTerrainLayer(true)->getLastCycleSeconds() * 1000);
            cycle.push_back(scene->getTerrainLayer(false)->getLastCycleSeconds() * 1000);
        }
        state.counters["update_ms_median"] = percentile(update, 0.5);
        state.counters["update_ms_p99"] = percentile(update, 0.99);
        state.counters["draw_ms_median"] = percentile(draw, 0.5);
        state.counters["draw_ms_p99"] = percentile(draw, 0.99);
        state.counters["frame_cpu_ms_median"] = percentile(cpu, 0.5);
        state.counters["frame_cpu_ms_p99"] = percentile(cpu, 0.99);
        state.counters["terrain_wait_ms_median"] = percentile(wait, 0.5);
        state.counters["terrain_wait_ms_p99"] = percentile(wait, 0.99);
        state.counters["worker_cycle_ms_median"] = percentile(cycle, 0.5);
        state.counters["worker_cycle_ms_p99"] = percentile(cycle, 0.99);
        state.counters["rss_kb"] = static_cast<double>(shell::Stats::residentKilobytes());
        state.counters["run_frames"] = static_cast<double>(cpu.size()); // frames of the game scene
        const char* noop = std::getenv("GALLIUM_NOOP");
        const bool noRaster = noop && *noop && std::string(noop) != "0";
        const char* what = noRaster ? "GALLIUM_NOOP, update plus submission" : "llvmpipe, rasterising included";
        std::printf("summary: run frame CPU time, one autoplayed day at 1280x720, quality 0.7, %s (median ms)|%.2f|no "
                    "goal set|-\n",
                    what, percentile(cpu, 0.5));
        std::printf("summary: run frame CPU time, %s (99th percentile ms)|%.2f|no goal set|-\n", what,
                    percentile(cpu, 0.99));
    }
}
BENCHMARK(BM_RunOneDay)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RunMemoryTenMinutes(benchmark::State& state) {
    bench::GameSession& s = session();
    eng::Application& app = eng::Application::getInstance();
    for (auto _ : state) {
        double atTwo = 0;
        for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
            s.autoplay->onFrame();
            app.mainLoop(1.0f / 60);
            if (frame == 2 * 60 * 60) atTwo = static_cast<double>(shell::Stats::residentKilobytes());
        }
        const double atTen = static_cast<double>(shell::Stats::residentKilobytes());
        state.counters["rss_kb_2min"] = atTwo;
        state.counters["rss_kb_10min"] = atTen;
        state.counters["rss_growth_percent"] = atTwo > 0 ? (atTen - atTwo) / atTwo * 100 : 0;
    }
}

const bool LONG_REGISTERED = [] {
    const char* enabled = std::getenv("VELMORA_BENCH_LONG");
    if (enabled && std::string(enabled) == "1") {
        benchmark::RegisterBenchmark("BM_RunMemoryTenMinutes", BM_RunMemoryTenMinutes)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
