// Particles and skeletons against plain sprites: the same number of quads
// per frame drawn as N rotating sprites of one texture, as particle systems
// (simulated every frame) and as animated skeletons (posed every frame), in
// one headless run through the application's frame (update, draw, glFinish).
// Reports quads per second for each, the ratios to the sprites, and the draw
// calls of a frame.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/RoundsReporter.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "shell/DesktopView.h"

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int QUADS = 10000;
constexpr int SYSTEMS = 10; // particle systems of QUADS / SYSTEMS each
constexpr int SLOTS = 10;   // quads per skeleton
constexpr int SKELETONS = QUADS / SLOTS;
constexpr int FRAMES = 60;
constexpr float DT = 1.0f / 60;

// A soft white disc, RGBA, rows top first.
eng::Texture2D* makeDisc(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - size / 2.f, dy = y + 0.5f - size / 2.f;
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::clamp(size / 2.f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255);
        }
    }
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, size, size);
    texture->autorelease();
    return texture;
}

// A chain of SLOTS bones, one 24 × 24 region each, all turning.
std::string chainJson() {
    std::string json = R"({"skeleton": {"width": 100, "height": 100}, "bones": [)";
    for (int i = 0; i < SLOTS; ++i) {
        json += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + "\"" +
                (i ? R"(, "parent": "b)" + std::to_string(i - 1) + "\", \"x\": 10" : "") + "}";
    }
    json += R"(], "slots": [)";
    for (int i = 0; i < SLOTS; ++i) {
        json += std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
                std::to_string(i) + R"(", "attachment": "disc"})";
    }
    json += R"(], "attachments": {)";
    for (int i = 0; i < SLOTS; ++i) {
        json += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(": {"disc": {"width": 24, "height": 24}})";
    }
    json += R"(}, "animations": {"wave": {"bones": {)";
    for (int i = 0; i < SLOTS; ++i) {
        json +=
            std::string(i ? "," : "") + R"("b)" + std::to_string(i) +
            R"(": {"rotate": [{"time": 0, "curve": "smooth"}, {"time": 0.5, "angle": 20, "curve": "smooth"}, {"time": 1}]})";
    }
    return json + "}}}}";
}

// Sets up a view and a scene, lets `build` fill it, runs the frames and
// records the counters.
template <typename Build>
void runScene(benchmark::State& state, Build build) {
    eng::Application& app = eng::Application::getInstance();
    auto view = shell::DesktopView::create("bench", WIDTH, HEIGHT, true, eng::GLContextAttrs{});
    if (!view) {
        state.SkipWithError("no GL context");
        return;
    }
    app.setView(std::move(view));
    app.setDesignResolutionSize(WIDTH, HEIGHT, eng::ResolutionPolicy::SHOW_ALL);
    eng::Scene* scene = eng::Scene::create();
    build(scene, makeDisc(24));
    app.runWithScene(scene);
    // Warm up: particle systems fill up to their maximum.
    for (int i = 0; i < 30; ++i) app.mainLoop(DT);
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            app.mainLoop(DT);
            eng::GL.Finish();
        }
    }
    state.SetItemsProcessed(state.iterations() * FRAMES * app.getRenderer()->getQuads());
    state.counters["draw_calls"] = app.getRenderer()->getDrawCalls();
    state.counters["quads"] = app.getRenderer()->getQuads();
    eng::Application::destroyInstance();
}

void sprites(benchmark::State& state) {
    runScene(state, [](eng::Scene* scene, eng::Texture2D* disc) {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(0, WIDTH), y(0, HEIGHT);
        auto nodes = std::make_shared<std::vector<eng::Sprite*>>();
        for (int i = 0; i < QUADS; ++i) {
            eng::Sprite* s = eng::Sprite::createWithTexture(disc);
            s->setPosition(x(random), y(random));
            scene->addChild(s);
            nodes->push_back(s);
        }
        // Every sprite turns every frame, as every particle and bone moves.
        scene->schedule(
            [nodes](float) {
                for (eng::Sprite* s : *nodes) s->setRotation(s->getRotation() + 1);
            },
            "spin");
    });
}

void particles(benchmark::State& state) {
    runScene(state, [](eng::Scene* scene, eng::Texture2D* disc) {
        eng::ParticleDescription d;
        d.maxParticles = QUADS / SYSTEMS;
        d.life = 0.4f; // short lives: births and deaths every frame
        d.emissionRate = static_cast<float>(d.maxParticles) / d.life * 1.5f;
        d.speed = 200;
        d.angleVariance = 180;
        d.gravity = {0, -100};
        d.startSize = 24;
        d.endSize = 8;
        d.positionVariance = {100, 100};
        for (int i = 0; i < SYSTEMS; ++i) {
            eng::ParticleSystem* system = eng::ParticleSystem::createWithDescription(d);
            system->setTexture(disc);
            system->setPosition(WIDTH * (i + 0.5f) / SYSTEMS, HEIGHT * 0.5f);
            scene->addChild(system);
        }
    });
}

void skeletons(benchmark::State& state) {
    runScene(state, [](eng::Scene* scene, eng::Texture2D* disc) {
        eng::SkeletonAtlas atlas{{"disc", eng::SpriteFrame::createWithTexture(disc, eng::Rect(0, 0, 24, 24))}};
        eng::SkeletonData* data = eng::SkeletonJson::readText(chainJson(), atlas, "bench chain");
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(0, WIDTH), y(0, HEIGHT), start(0, 1);
        for (int i = 0; i < SKELETONS; ++i) {
            eng::SkeletonAnimation* node = eng::SkeletonAnimation::createWithData(data);
            node->setPosition(x(random), y(random));
            node->setAnimation(0, "wave", true);
            node->update(start(random)); // out of step with each other
            scene->addChild(node);
        }
    });
}

constexpr int ROUNDS = 5;

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_particles: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    // Rounds alternate the peers, so that a change in the machine's load hits
    // them alike; the medians are compared.
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        using Fn = void (*)(benchmark::State&);
        for (auto [name, fn] :
             {std::pair<const char*, Fn>{"sprites", sprites}, std::pair<const char*, Fn>{"particles", particles},
              std::pair<const char*, Fn>{"skeletons", skeletons}}) {
            benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), fn)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = RoundsReporter::median(reporter.families["sprites"].itemsPerSecond);
    for (const char* peer : {"particles", "skeletons"}) {
        const double rate = RoundsReporter::median(reporter.families[peer].itemsPerSecond);
        if (base > 0 && rate > 0) {
            std::printf("%s / sprites (median quads per second of %d rounds, %d quads a frame, updated and drawn): "
                        "%.2f  [%.0f vs %.0f quads/s]\n",
                        peer, ROUNDS, QUADS, rate / base, rate, base);
            std::printf("summary: %s / sprites, quads per second updated and drawn|%.2f|no goal set|-\n", peer,
                        rate / base);
        } else {
            std::printf("%s / sprites: not measured\n", peer);
            std::printf("summary: %s / sprites|not measured|no goal set|-\n", peer);
        }
    }
    SDL_Quit();
    return 0;
}
