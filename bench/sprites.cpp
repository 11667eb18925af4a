// Sprite throughput: the same N textured, tinted, rotated 24-pixel sprites per
// frame drawn by our renderer through the scene graph (sprites as nodes under
// a few parents, each frame changing every rotation, so every transform is
// recomputed and re-submitted) and by SDL's own SDL_Renderer (GLES2 back-end,
// batching on), in one headless run. Each frame ends with glFinish, so the
// rasterising is part of the time; run it with GALLIUM_NOOP=1 to measure only
// the CPU cost of submitting. Prints the ratio of sprites per second
// (ours ÷ SDL_Renderer) by the process's CPU time (every thread: the GL
// driver's and a software rasteriser's too), which the machine's other load
// disturbs far less than the wall time, printed beside it, and by the CPU
// time of the thread that submits alone.
//
// Each peer draws one frame before the measured ones (the first frame sorts,
// builds and uploads what later frames reuse). Under callgrind
// (--instr-atstart=no) only the measured frames are instrumented:
// scripts/bench.sh counts the instructions per sprite of each peer that way,
// with VELMORA_BENCH_FRAMES setting the frames per round.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "bench/RoundsReporter.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "shell/DesktopView.h"

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, SPRITE = 24, PARENTS = 4;
constexpr int N = 10000;
// Frames per round: rasterising makes a frame some 60 times slower, so the
// no-op driver gets more frames for a comparable round length.
int FRAMES = 60;

struct Placement {
    float x, y, angle;
    std::uint8_t r, g, b;
};

std::vector<Placement> placements() {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> x(0, WIDTH), y(0, HEIGHT), angle(0, 360);
    std::uniform_int_distribution<int> channel(64, 255);
    std::vector<Placement> out(N);
    for (Placement& p : out) {
        p = {x(random),
             y(random),
             angle(random),
             static_cast<std::uint8_t>(channel(random)),
             static_cast<std::uint8_t>(channel(random)),
             static_cast<std::uint8_t>(channel(random))};
    }
    return out;
}

// A soft white disc, RGBA, rows top first.
std::vector<std::uint8_t> discPixels() {
    std::vector<std::uint8_t> pixels(SPRITE * SPRITE * 4);
    for (int y = 0; y < SPRITE; ++y) {
        for (int x = 0; x < SPRITE; ++x) {
            const float dx = x + 0.5f - SPRITE / 2.f, dy = y + 0.5f - SPRITE / 2.f;
            const float a = std::clamp(SPRITE / 2.f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * SPRITE + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(a * 255);
        }
    }
    return pixels;
}

void ourRenderer(benchmark::State& state) {
    const std::vector<Placement> sprites = placements();
    eng::Application& app = eng::Application::getInstance();
    auto view = shell::DesktopView::create("bench", WIDTH, HEIGHT, true, eng::GLContextAttrs{});
    if (!view) {
        state.SkipWithError("no GL context");
        return;
    }
    app.setView(std::move(view));
    app.setDesignResolutionSize(WIDTH, HEIGHT, eng::ResolutionPolicy::SHOW_ALL);
    const std::vector<std::uint8_t> pixels = discPixels();
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, SPRITE, SPRITE);

    eng::Scene* scene = eng::Scene::create();
    std::vector<eng::Sprite*> nodes;
    std::vector<eng::Node*> parents;
    for (int p = 0; p < PARENTS; ++p) {
        eng::Node* parent = eng::Node::create();
        scene->addChild(parent);
        parents.push_back(parent);
    }
    for (int i = 0; i < N; ++i) {
        const Placement& p = sprites[static_cast<std::size_t>(i)];
        eng::Sprite* s = eng::Sprite::createWithTexture(texture);
        s->setPosition(p.x, p.y);
        s->setRotation(p.angle);
        s->setColor({p.r, p.g, p.b});
        parents[static_cast<std::size_t>(i % PARENTS)]->addChild(s, i % 3); // local z: sorted once
        nodes.push_back(s);
    }
    app.runWithScene(scene);
    eng::AutoreleasePool::getInstance().drain();

    float spin = 0;
    auto frame = [&] {
        spin += 1;
        for (int i = 0; i < N; ++i)
            nodes[static_cast<std::size_t>(i)]->setRotation(sprites[static_cast<std::size_t>(i)].angle + spin);
        app.drawScene();
        eng::GL.Finish();
    };
    frame(); // first frame: the children's sort, the quads, the buffers
    double threadCpu = 0;
    for (auto _ : state) {
        const double start = RoundsReporter::threadCpuSeconds();
        CALLGRIND_START_INSTRUMENTATION;
        for (int f = 0; f < FRAMES; ++f) frame();
        CALLGRIND_STOP_INSTRUMENTATION;
        threadCpu += RoundsReporter::threadCpuSeconds() - start;
    }
    state.counters["thread_cpu"] = threadCpu;
    state.SetItemsProcessed(state.iterations() * FRAMES * N);
    state.counters["draw_calls"] = app.getRenderer()->getDrawCalls();
    state.counters["quads"] = app.getRenderer()->getQuads();
    texture->release();
    eng::Application::destroyInstance();
}

void sdlRenderer(benchmark::State& state) {
    const std::vector<Placement> sprites = placements();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name) != "opengles2") {
        state.SkipWithError("no SDL_Renderer with the GLES2 back-end");
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        return;
    }
    std::vector<std::uint8_t> pixels = discPixels();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), SPRITE, SPRITE, 32, SPRITE * 4, SDL_PIXELFORMAT_ABGR8888);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Bilinear filtering, as our sprite's texture has: SDL_Renderer's default
    // is the nearest texel, which a software rasteriser samples far more
    // cheaply.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    auto* finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));

    float spin = 0;
    auto frame = [&] {
        spin += 1;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Placement& p : sprites) {
            // SDL's y runs down; the same picture mirrored does the same work.
            const SDL_FRect dst{p.x - SPRITE / 2.f, p.y - SPRITE / 2.f, SPRITE, SPRITE};
            SDL_SetTextureColorMod(texture, p.r, p.g, p.b);
            SDL_RenderCopyExF(renderer, texture, nullptr, &dst, p.angle + spin, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer);
        if (finish) finish();
    };
    frame(); // first frame: the shaders, the buffers
    double threadCpu = 0;
    for (auto _ : state) {
        const double start = RoundsReporter::threadCpuSeconds();
        CALLGRIND_START_INSTRUMENTATION;
        for (int f = 0; f < FRAMES; ++f) frame();
        CALLGRIND_STOP_INSTRUMENTATION;
        threadCpu += RoundsReporter::threadCpuSeconds() - start;
    }
    state.counters["thread_cpu"] = threadCpu;
    state.SetItemsProcessed(state.iterations() * FRAMES * N);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

// Rounds alternate the two peers, so that a change in the machine's load
// during the run hits both alike; the medians are compared.
constexpr int ROUNDS = 5;

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* noopDriver = std::getenv("GALLIUM_NOOP");
    if (noopDriver && *noopDriver && std::string(noopDriver) != "0") FRAMES = 1200;
    if (const char* frames = std::getenv("VELMORA_BENCH_FRAMES")) FRAMES = std::max(1, std::atoi(frames));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_sprites: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("sprites: %d per frame, %d frames per round\n", N, FRAMES);
    std::fflush(stdout);
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("sprites/ours_scene_graph" + suffix).c_str(), ourRenderer)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
        benchmark::RegisterBenchmark(("sprites/sdl_renderer_gles2" + suffix).c_str(), sdlRenderer)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const RoundsReporter::Figures& ours = reporter.families["sprites/ours_scene_graph"];
    const RoundsReporter::Figures& sdl = reporter.families["sprites/sdl_renderer_gles2"];
    const double oursCpu = RoundsReporter::median(ours.cpuPerIteration);
    const double sdlCpu = RoundsReporter::median(sdl.cpuPerIteration);
    const double oursWall = RoundsReporter::median(ours.wallPerIteration);
    const double sdlWall = RoundsReporter::median(sdl.wallPerIteration);
    const double oursThread = RoundsReporter::median(ours.threadCpuPerIteration);
    const double sdlThread = RoundsReporter::median(sdl.threadCpuPerIteration);
    const char* noop = std::getenv("GALLIUM_NOOP");
    const bool noRaster = noop && *noop && std::string(noop) != "0";
    const char* driver = noRaster ? "GALLIUM_NOOP" : "llvmpipe";
    const double perFrame = static_cast<double>(FRAMES) * N;
    if (oursCpu > 0 && sdlCpu > 0 && oursWall > 0 && sdlWall > 0) {
        std::printf("sprite ratio (ours / SDL_Renderer, %d sprites, median of %d rounds, %s): %.2f by CPU time "
                    "[%.1f vs %.1f ns per sprite], %.2f by wall time [%.1f vs %.1f ns]\n",
                    N, ROUNDS, driver, sdlCpu / oursCpu, oursCpu / perFrame * 1e9, sdlCpu / perFrame * 1e9,
                    sdlWall / oursWall, oursWall / perFrame * 1e9, sdlWall / perFrame * 1e9);
        const double goal = noRaster ? 1.5 : 1.2;
        // Judged by CPU time; the wall time (how soon each frame is finished)
        // stands beside it, as the rasteriser's threads share that work.
        std::printf("summary: sprite submission at %d rotating sprites, %s (ours / SDL_Renderer by CPU time)|%.2f "
                    "(wall time %.2f)|>= %.1f|%s\n",
                    N, driver, sdlCpu / oursCpu, sdlWall / oursWall, goal,
                    sdlCpu / oursCpu >= goal ? "met" : "not met");
        // The submitting thread alone: the scene graph, the batch and the GL
        // driver's work on the caller's thread (with a software rasteriser,
        // its vertex set-up and binning), without the rasteriser's threads,
        // which shade the same pixels for both peers. Shown beside the goal.
        if (oursThread > 0 && sdlThread > 0) {
            std::printf("sprite ratio by the submitting thread's CPU time (%s): %.2f [%.1f vs %.1f ns per sprite]\n",
                        driver, sdlThread / oursThread, oursThread / perFrame * 1e9, sdlThread / perFrame * 1e9);
            std::printf("summary: sprite submission at %d rotating sprites, %s (ours / SDL_Renderer by the "
                        "submitting thread's CPU time)|%.2f|no goal set|-\n",
                        N, driver, sdlThread / oursThread);
        }
    } else {
        std::printf("sprite ratio: not measured\n");
        std::printf("summary: sprite submission, %s|not measured|>= %.1f|not met\n", driver, noRaster ? 1.5 : 1.2);
    }
    SDL_Quit();
    return 0;
}
