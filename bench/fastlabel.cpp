// A counting label: its text changes every frame, through the numbers 0 to
// 100,000. FastLabel (sprites into a shared glyph atlas) against an engine
// TTF label re-rasterised with the same text, same font and size, in one
// headless run. Two measures per peer:
//   change            only the text change (setText / setString, including
//                     the TTF label's texture upload, and the release of the
//                     replaced glyph sprites at the frame's end);
//   change_and_frame  the change plus drawing the frame (glFinish included),
//                     every 10th number.
// Rounds alternate the peers; the medians of the time per change are
// compared and printed as ratios (TTF ÷ FastLabel: how many times faster
// FastLabel is). The headline is change_and_frame: a relabelled counter is
// drawn, and FastLabel builds its glyph quads at draw time, which the
// change alone leaves out. Its wall time is mostly llvmpipe filling the
// 1280 × 720 frame on its own threads, the same for both peers; the main
// thread's CPU time per frame is printed beside it.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/RoundsReporter.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/render/GL.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/StringUtils.h"
#include "shell/DesktopView.h"
#include "shell/SystemFonts.h"
#include "ui/FastLabel.h"

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int LAST = 100000;
constexpr int FRAME_STEP = 10; // numbers per drawn frame in change_and_frame
constexpr int ROUNDS = 3;

std::string font;

std::string pickFont() {
    if (const char* assets = std::getenv("VELMORA_ASSETS")) {
        const std::string shipped = std::string(assets) + "/fonts/font.ttf";
        if (std::filesystem::exists(shipped)) return shipped;
    }
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::filesystem::exists(dejavu)) return dejavu;
    return shell::SystemFonts::find("sans-serif");
}

// The text node under test in a running scene, and how to change it.
struct Counter {
    virtual ~Counter() = default;
    virtual void set(const std::string& text) = 0;
};

struct FastCounter : Counter {
    FastLabel* label;
    FastCounter() {
        label = FastLabel::create("0", font, FastLabel::LOW, FastLabel::NONE);
        // Every digit seen once: the steady state of a counter.
        label->setText("0123456789");
        label->setText("0");
    }
    void set(const std::string& text) override { label->setText(text); }
};

struct TtfCounter : Counter {
    eng::Label* label;
    TtfCounter() { label = eng::Label::createWithTTF("0", font, 0.9f * static_cast<float>(UI_UNIT)); }
    void set(const std::string& text) override { label->setString(text); }
};

template <typename C>
void change(benchmark::State& state) {
    eng::Application& app = eng::Application::getInstance();
    eng::Scene* scene = eng::Scene::create();
    C counter;
    eng::Node* node = counter.label;
    node->setPosition(WIDTH / 2.0f, HEIGHT / 2.0f);
    scene->addChild(node);
    app.runWithScene(scene);
    int n = 0;
    for (auto _ : state) {
        counter.set(kel::intToString(n));
        // As at the end of every frame: the replaced glyph sprites go.
        eng::AutoreleasePool::getInstance().drain();
        n = n == LAST ? 0 : n + 1;
    }
    state.SetItemsProcessed(state.iterations());
    app.replaceScene(eng::Scene::create());
    app.mainLoop(0);
    eng::AutoreleasePool::getInstance().drain();
}

template <typename C>
void changeAndFrame(benchmark::State& state) {
    eng::Application& app = eng::Application::getInstance();
    eng::Scene* scene = eng::Scene::create();
    C counter;
    eng::Node* node = counter.label;
    node->setPosition(WIDTH / 2.0f, HEIGHT / 2.0f);
    scene->addChild(node);
    app.runWithScene(scene);
    int n = 0;
    for (auto _ : state) {
        counter.set(kel::intToString(n));
        app.drawScene();
        eng::GL.Finish();
        eng::AutoreleasePool::getInstance().drain();
        n = n + FRAME_STEP > LAST ? 0 : n + FRAME_STEP;
    }
    state.SetItemsProcessed(state.iterations());
    app.replaceScene(eng::Scene::create());
    app.mainLoop(0);
    eng::AutoreleasePool::getInstance().drain();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_fastlabel: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    font = pickFont();
    eng::Application& app = eng::Application::getInstance();
    auto view = shell::DesktopView::create("bench", WIDTH, HEIGHT, true, eng::GLContextAttrs{});
    if (!view || font.empty()) {
        std::fprintf(stderr, "bench_fastlabel: no GL context or no font\n");
        return 1;
    }
    app.setView(std::move(view));
    app.setDesignResolutionSize(WIDTH, HEIGHT, eng::ResolutionPolicy::SHOW_ALL);
    const kel::ScreenAttributes screen = kel::computeScreenAttributes(WIDTH, HEIGHT, 160);
    SCREEN_WIDTH = screen.width;
    SCREEN_HEIGHT = screen.height;
    UI_UNIT = screen.uiUnit;
    std::printf("font %s, raster size %.1f px (UI unit %d)\n", font.c_str(), 0.9 * UI_UNIT, UI_UNIT);

    for (int round = 0; round < ROUNDS; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("change/fast_label" + suffix).c_str(), change<FastCounter>)
            ->Iterations(LAST + 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("change/ttf_label" + suffix).c_str(), change<TtfCounter>)
            ->Iterations(LAST + 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("change_and_frame/fast_label" + suffix).c_str(), changeAndFrame<FastCounter>)
            ->Iterations(LAST / FRAME_STEP + 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("change_and_frame/ttf_label" + suffix).c_str(), changeAndFrame<TtfCounter>)
            ->Iterations(LAST / FRAME_STEP + 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto perIteration = [&](const std::string& family, const std::string& peer, bool wallTime) {
        const RoundsReporter::Figures& f = reporter.families[family + "/" + peer];
        return RoundsReporter::median(wallTime ? f.wallPerIteration : f.cpuPerIteration);
    };
    // The ratio TTF ÷ FastLabel of a family; 0 when a peer was not measured.
    auto ratio = [&](const std::string& family, bool wallTime) {
        const double fast = perIteration(family, "fast_label", wallTime);
        const double ttf = perIteration(family, "ttf_label", wallTime);
        return fast > 0 && ttf > 0 ? ttf / fast : 0.0;
    };
    for (const char* family : {"change", "change_and_frame"}) {
        for (const bool wallTime : {true, false}) {
            const double fast = perIteration(family, "fast_label", wallTime);
            const double ttf = perIteration(family, "ttf_label", wallTime);
            if (fast > 0 && ttf > 0) {
                std::printf("fastlabel %s (%s): FastLabel %.2f us, TTF label %.2f us per change: %.1fx faster "
                            "(median of %d rounds)\n",
                            family, wallTime ? "wall time" : "main-thread CPU", fast * 1e6, ttf * 1e6, ttf / fast,
                            ROUNDS);
            } else {
                std::printf("fastlabel %s: not measured\n", family);
            }
        }
    }
    const double wall = ratio("change_and_frame", true), cpu = ratio("change_and_frame", false);
    if (wall > 0 && cpu > 0) {
        std::printf("fastlabel headline, relabel plus frame: %.1fx faster by wall time, %.1fx by main-thread CPU "
                    "(the change alone: %.0fx by wall time)\n",
                    wall, cpu, ratio("change", true));
        std::printf("summary: FastLabel relabel plus frame, TTF label / FastLabel (wall time)|%.2f|no goal set|-\n",
                    wall);
        std::printf("summary: FastLabel relabel plus frame, TTF label / FastLabel (main-thread CPU)|%.2f|no goal "
                    "set|-\n",
                    cpu);
    } else {
        std::printf("summary: FastLabel relabel plus frame, TTF label / FastLabel|not measured|no goal set|-\n");
    }
    FastLabel::clearCache();
    eng::AutoreleasePool::getInstance().drain();
    eng::Application::destroyInstance();
    SDL_Quit();
    return 0;
}
