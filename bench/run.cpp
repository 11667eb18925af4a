// One in-game day (90 s, 5,400 frames of 1/60 s) of an autoplayed run,
// headless at 1280 × 720 and graphics quality 0.7: the main thread's update
// (simulation, without drawing the canvas) and draw-submit time per frame,
// how long it waits for the terrain workers, and their cycle time. Reported
// as counters: medians and 99th percentiles in milliseconds.
//
// VELMORA_BENCH_LONG=1 adds a 10-minute run that reports the resident memory
// after 2 and after 10 minutes.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "game/TerrainLayer.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Storage.h"
#include "shell/Autoplay.h"
#include "shell/DesktopView.h"
#include "shell/InputMapper.h"
#include "shell/Stats.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct Session {
    std::unique_ptr<shell::InputMapper> input;
    std::unique_ptr<shell::Autoplay> autoplay;
    double afterUpdate = 0;

    bool start() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        eng::Application& app = eng::Application::getInstance();
        auto view = shell::DesktopView::create("bench", 1280, 720, true, eng::GLContextAttrs{});
        if (!view) return false;
        app.setView(std::move(view));
        auto files = std::make_unique<FileUtilsCrypt>();
        files->init();
        eng::FileUtils::setInstance(std::move(files));
        const char* assets = std::getenv("VELMORA_ASSETS");
        const std::filesystem::path tree =
            assets ? std::filesystem::path(assets)
                   : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
        eng::FileUtils::getInstance()->setSearchPaths({tree.string()});
        const std::string data = std::filesystem::temp_directory_path() / "velmora-bench-run/";
        std::filesystem::create_directories(data);
        eng::FileUtils::getInstance()->setWritablePath(data);
        kel::resetScreenAttributes();
        GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
        kel::Storage::init("com.velmora.bench");
        GameState::init();
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, true);
        GameState::setGraphicsQuality(0.7f);
        srand48(1);
        eng::RandomEngine::seed(1);
        input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
        autoplay = std::make_unique<shell::Autoplay>(*input);
        app.getEventDispatcher().addCustomEventListener(eng::Application::EVENT_AFTER_UPDATE,
                                                        [this](eng::EventCustom*) { afterUpdate = now(); });
        app.runWithScene(GameScene::create(false, 0));
        return true;
    }
};

Session& session() {
    static Session s;
    static bool started = s.start();
    if (!started) std::abort();
    return s;
}

void BM_RunOneDay(benchmark::State& state) {
    Session& s = session();
    eng::Application& app = eng::Application::getInstance();
    for (auto _ : state) {
        std::vector<double> update, draw, wait, cycle;
        for (int frame = 0; frame < 5400; ++frame) {
            s.autoplay->onFrame();
            const double start = now();
            app.mainLoop(1.0f / 60);
            const double end = now();
            auto* scene = dynamic_cast<GameScene*>(app.getRunningScene());
            if (!scene || frame < 10) continue;
            const double canvas = scene->getLastCanvasDrawSeconds();
            update.push_back((s.afterUpdate - start - canvas) * 1000);
            draw.push_back((end - s.afterUpdate + canvas) * 1000);
            wait.push_back(scene->getLastTerrainWaitSeconds() * 1000);
            cycle.push_back(scene->getTerrainLayer(true)->getLastCycleSeconds() * 1000);
            cycle.push_back(scene->getTerrainLayer(false)->getLastCycleSeconds() * 1000);
        }
        state.counters["update_ms_median"] = percentile(update, 0.5);
        state.counters["update_ms_p99"] = percentile(update, 0.99);
        state.counters["draw_ms_median"] = percentile(draw, 0.5);
        state.counters["draw_ms_p99"] = percentile(draw, 0.99);
        state.counters["terrain_wait_ms_median"] = percentile(wait, 0.5);
        state.counters["terrain_wait_ms_p99"] = percentile(wait, 0.99);
        state.counters["worker_cycle_ms_median"] = percentile(cycle, 0.5);
        state.counters["worker_cycle_ms_p99"] = percentile(cycle, 0.99);
        state.counters["rss_kb"] = static_cast<double>(shell::Stats::residentKilobytes());
    }
}
BENCHMARK(BM_RunOneDay)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RunMemoryTenMinutes(benchmark::State& state) {
    Session& s = session();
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
