// Fill rate: what one frame of an autoplayed run costs the rasteriser, in
// units of one full-screen textured blit measured in the same run, so that
// the figure carries across machines. On Mesa's software GL (llvmpipe) the
// cost is the CPU time of the whole process (the rasteriser's threads
// included); the figure stands in for a cheap phone GPU's fill rate.
//
// For each time of day (day, dusk, night) the clock is set, the run goes on
// for a moment, and then rounds alternate frames and blits (each one
// finished with glFinish); the median of the rounds' ratios is the frame's
// cost. One more frame is drawn with the renderer's draw timing, which waits
// for the GL around every draw call: its passes, in blits.
//
// Options: --size WxH (default 1280x720), --quality Q (default 0.7): any
// frame size and graphics quality runs and reports. Prints the figures and
// "summary:" lines for scripts/bench.sh. Meaningless under GALLIUM_NOOP=1,
// which rasterises nothing: it then says so and stops.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "bench/GameSession.h"
#include "engine/render/GL.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "game/Character.h"
#include "game/TerrainLayer.h"
#include "game/World.h"

namespace {

constexpr int ROUNDS = 7, FRAMES_PER_ROUND = 8, BLITS_PER_ROUND = 8;
constexpr float FILL_GOAL = 4.0f; // blits per frame

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One opaque textured quad over the whole frame (or over its lower left
// `cover` × `cover` pixels), drawn by the renderer.
class Blit {
public:
    Blit(int width, int height, int cover = 0) : _width(width), _height(height) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(x ^ y);
                p[3] = 255;
            }
        }
        _texture = new eng::Texture2D();
        _texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, width, height);
        const float w = static_cast<float>(cover > 0 ? cover : width),
                    h = static_cast<float>(cover > 0 ? cover : height);
        const float corners[4][4] = {{0, 0, 0, 1}, {w, 0, 1, 1}, {0, h, 0, 0}, {w, h, 1, 0}};
        for (int i = 0; i < 4; ++i) {
            _quad[i] = {corners[i][0], corners[i][1], 0, 255, 255, 255, 255, corners[i][2], corners[i][3]};
        }
    }
    ~Blit() { _texture->release(); }
    Blit(const Blit&) = delete;
    Blit& operator=(const Blit&) = delete;

    // Draws the blit into the frame and waits for it.
    void draw() {
        eng::Renderer& renderer = *eng::Application::getInstance().getRenderer();
        const float w = static_cast<float>(_width), h = static_cast<float>(_height);
        renderer.pushRenderTarget(eng::RenderTarget{0, eng::Rect(0, 0, w, h), nullptr},
                                  glm::ortho(0.0f, w, 0.0f, h, -1.0f, 1.0f));
        renderer.addQuads(0, eng::RenderState{_texture, nullptr, eng::BlendFunc::DISABLE}, _quad, 1);
        renderer.popRenderTarget();
        eng::GL.Finish();
    }

private:
    int _width, _height;
    eng::Texture2D* _texture = nullptr;
    eng::V3F_C4B_T2F _quad[4];
};

// What a timed draw call was, by what the game draws with.
struct Labeller {
    const eng::Texture2D* canvas = nullptr;
    const eng::Texture2D* stripFg = nullptr;
    const eng::Texture2D* stripBg = nullptr;
    // Each layer has programs of its own.
    std::set<const eng::GLProgram*> stripPrograms, decorationPrograms, darkeningPrograms;

    explicit Labeller(GameScene* scene) {
        for (eng::Node* child : scene->getChildren()) {
            if (auto* rt = dynamic_cast<eng::RenderTexture*>(child)) {
                if (!canvas) canvas = rt->getTexture();
            }
        }
        for (bool fg : {true, false}) {
            TerrainLayer* layer = scene->getTerrainLayer(fg);
            eng::Sprite* strip = layer->getStrip();
            (fg ? stripFg : stripBg) = strip->getTexture();
            if (strip->getGLProgramState()) stripPrograms.insert(strip->getGLProgramState()->getGLProgram());
            for (eng::Node* child : layer->getChildren()) {
                if (child != strip && child->getTag() == TerrainLayer::TAG_DECORATION && child->getGLProgramState())
                    decorationPrograms.insert(child->getGLProgramState()->getGLProgram());
            }
        }
        for (eng::Node* child : scene->getWorld()->getChildren()) {
            if (child->getGLProgramState()) darkeningPrograms.insert(child->getGLProgramState()->getGLProgram());
        }
    }

    // `hillsSeen`: a strip was drawn before this call in the canvas.
    std::string label(const eng::Renderer::DrawTiming& t, bool& hillsSeen) const {
        if (!t.program) return "frame clear";
        if (t.texture == canvas && t.framebuffer == 0) return "canvas blit to the screen";
        if (t.framebuffer == 0) return "over the canvas (HUD, popups)";
        // The strips' textures are theirs alone (their deep ground draws with
        // the default program).
        if (t.texture == stripFg || t.texture == stripBg || stripPrograms.count(t.program)) {
            hillsSeen = true;
            return t.texture == stripFg ? "terrain strip foreground" : "terrain strip background";
        }
        if (decorationPrograms.count(t.program)) return "decorations";
        if (darkeningPrograms.count(t.program)) return "night overlay";
        return hillsSeen ? "sprites among the hills" : "backdrop sprites";
    }
};

struct PhaseResult {
    std::string name;
    double frameBlits = 0, frameBlitsWall = 0;
    double blitCpuMs = 0, frameCpuMs = 0, overheadMs = 0;
    std::vector<std::pair<std::string, double>> passes; // blits, largest first
};

PhaseResult measurePhase(bench::GameSession& session, const char* name, float hour, Blit& blit, Blit& pixel) {
    PhaseResult result;
    result.name = name;
    GameScene* scene = session.scene();
    scene->getWorld()->setTimeOfDay(hour);
    for (int i = 0; i < 30; ++i) session.frame();

    std::vector<double> ratios, wallRatios, frameCpu, blitCpu;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<double> frames, blits, framesWall, blitsWall;
        for (int i = 0; i < FRAMES_PER_ROUND; ++i) {
            const double c = cpuNow(), w = bench::now();
            session.frame();
            eng::GL.Finish();
            frames.push_back(cpuNow() - c);
            framesWall.push_back(bench::now() - w);
        }
        for (int i = 0; i < BLITS_PER_ROUND; ++i) {
            const double c = cpuNow(), w = bench::now();
            blit.draw();
            blits.push_back(cpuNow() - c);
            blitsWall.push_back(bench::now() - w);
        }
        const double f = median(frames), b = median(blits);
        ratios.push_back(f / b);
        wallRatios.push_back(median(framesWall) / median(blitsWall));
        frameCpu.push_back(f);
        blitCpu.push_back(b);
    }
    result.frameBlits = median(ratios);
    result.frameBlitsWall = median(wallRatios);
    result.frameCpuMs = median(frameCpu) * 1000;
    result.blitCpuMs = median(blitCpu) * 1000;

    // The passes: the draw calls of a timed frame, by what they draw, each
    // against a blit timed the same way; what waiting around a draw call
    // costs by itself (timed on a one-pixel blit) is taken off both.
    eng::Renderer& renderer = *eng::Application::getInstance().getRenderer();
    auto timed = [](Blit& b) {
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            eng::GL.Finish();
            const double c = cpuNow();
            b.draw();
            times.push_back(cpuNow() - c);
        }
        return median(times);
    };
    const double overhead = timed(pixel);
    const double unit = std::max(timed(blit) - overhead, 1e-6);
    result.overheadMs = overhead * 1000;
    renderer.setDrawTimingEnabled(true);
    session.frame();
    renderer.setDrawTimingEnabled(false);
    const Labeller labeller(session.scene());
    std::map<std::string, double> sums;
    bool hillsSeen = false;
    for (const eng::Renderer::DrawTiming& t : renderer.getDrawTimings()) {
        sums[labeller.label(t, hillsSeen)] += std::max(t.cpuSeconds - overhead, 0.0) / unit;
    }
    result.passes.assign(sums.begin(), sums.end());
    std::sort(result.passes.begin(), result.passes.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return result;
}

bool parseSize(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

} // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720;
    float quality = 0.7f;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && !parseSize(argv[i + 1], width, height)) {
            std::fprintf(stderr, "bench_fill: --size wants WxH, not %s\n", argv[i + 1]);
            return 2;
        }
        if (std::strcmp(argv[i], "--quality") == 0) quality = std::strtof(argv[i + 1], nullptr);
    }
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* noop = std::getenv("GALLIUM_NOOP");
    if (noop && *noop && std::string(noop) != "0") {
        std::printf("bench_fill: GALLIUM_NOOP rasterises nothing; the fill benchmark needs a rasteriser\n");
        return 0;
    }
    bench::GameSession session;
    if (!session.start(width, height, quality) || !session.scene()) {
        std::fprintf(stderr, "bench_fill: no GL context or no game scene\n");
        return 1;
    }
    for (int i = 0; i < 120; ++i) session.frame();
    Blit blit(width, height), pixel(width, height, 1);
    const std::string where =
        std::to_string(width) + "x" + std::to_string(height) + ", quality " + std::to_string(quality).substr(0, 4);
    std::printf("fill of an autoplayed run at %s (canvas %dx%d), in full-screen blits of the same run\n", where.c_str(),
                session.scene()->getCanvasWidth(), session.scene()->getCanvasHeight());

    const struct {
        const char* name;
        float hour;
    } phases[] = {{"day", 10.0f}, {"dusk", 18.5f}, {"night", 22.0f}};
    std::vector<PhaseResult> results;
    for (const auto& phase : phases) {
        if (!session.scene() || session.scene()->getCharacter()->getHealth() <= 0) {
            std::printf("fill at %s: not measured (the run has ended)\n", phase.name);
            continue;
        }
        results.push_back(measurePhase(session, phase.name, phase.hour, blit, pixel));
        const PhaseResult& r = results.back();
        std::printf("\nfill at %s (%.1f h): frame %.2f blits CPU time (%.2f wall time); frame %.1f ms CPU, blit "
                    "%.2f ms CPU; median of %d rounds\n",
                    r.name.c_str(), static_cast<double>(phase.hour), r.frameBlits, r.frameBlitsWall, r.frameCpuMs,
                    r.blitCpuMs, ROUNDS);
        double total = 0;
        for (const auto& pass : r.passes) total += pass.second;
        std::printf("  %-34s %7s %7s\n", "pass (draw calls of a timed frame)", "blits", "share");
        std::printf("  (each draw call waited for; the wait itself, %.2f ms, taken off)\n", r.overheadMs);
        for (const auto& [label, blits] : r.passes) {
            std::printf("  %-34s %7.2f %6.1f%%\n", label.c_str(), blits, total > 0 ? blits / total * 100 : 0);
        }
    }
    std::printf("\n");
    // The goal is set for the phone-like frame of 1280 x 720 at quality 0.7;
    // at other sizes the figure is reported beside it. In a tiny frame the
    // draw calls' fixed cost outweighs their pixels.
    const bool goalSize = width == 1280 && height == 720 && quality == 0.7f;
    for (const PhaseResult& r : results) {
        if (goalSize) {
            std::printf("summary: fill at %s, %s (blits per frame)|%.2f|<= %.0f|%s\n", r.name.c_str(), where.c_str(),
                        r.frameBlits, static_cast<double>(FILL_GOAL), r.frameBlits <= FILL_GOAL ? "met" : "not met");
        } else {
            std::printf("summary: fill at %s, %s (blits per frame)|%.2f|none at this size|-\n", r.name.c_str(),
                        where.c_str(), r.frameBlits);
        }
    }
    if (results.empty()) std::printf("summary: fill, %s|not measured|runs and reports|not met\n", where.c_str());
    eng::Application::destroyInstance();
    SDL_Quit();
    return 0;
}
