// The store's writes during an autoplayed run (every berry writes the player
// state), headless at 1280 × 720: frame times of a minute of game time
// (3,600 frames of 1/60 s) on the disk as it is and on a disk whose every
// flush takes 50 ms, and, for comparison, on the slow disk with the frame
// waiting for each berry's write to finish (what a write on the main thread
// costs). Counters: frames, berry frames (those that wrote the store), the
// file flushes the writer made, frame medians, 99th percentiles and maxima
// in milliseconds, and the frames longer than 50 ms.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "game/GameScene.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Storage.h"
#include "shell/Autoplay.h"
#include "shell/DesktopView.h"
#include "shell/InputMapper.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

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

struct Session {
    std::unique_ptr<shell::InputMapper> input;
    std::unique_ptr<shell::Autoplay> autoplay;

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
        const std::string data = std::filesystem::temp_directory_path() / "velmora-bench-savewrites/";
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        eng::FileUtils::getInstance()->setWritablePath(data);
        kel::resetScreenAttributes();
        GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
        kel::Storage::init("com.velmora.bench");
        GameState::init();
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, true);
        GameState::setGraphicsQuality(0.7f);
        input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
        autoplay = std::make_unique<shell::Autoplay>(*input);
        return true;
    }
};

Session& session() {
    static Session s;
    static bool started = s.start();
    if (!started) std::abort();
    return s;
}

enum Disk { AS_IT_IS, SLOW, SLOW_AND_WAITED_FOR };

void BM_RunWritingTheStore(benchmark::State& state) {
    Session& s = session();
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
            const double start = now();
            app.mainLoop(1.0f / 60);
            const bool wrote = GameState::getNumBerries() != before;
            if (wrote && disk == SLOW_AND_WAITED_FOR) kel::Storage::flush();
            const double ms = (now() - start) * 1000;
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
