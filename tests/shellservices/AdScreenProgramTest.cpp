// The whole desktop program, headless: a scene asks for a rewarded video ad
// through the bridge, the shell's ad screen runs on the frames' clock and
// reports through the native entry from the shell's thread, and the states
// reach the scene on the main thread in the order the protocol gives. The ad
// screen is drawn over the scene (checked on screenshots).

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <dlfcn.h>

#include <thread>

#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/LayerColor.h"
#include "services/PlatformBridge.h"
#include "services/VideoAdListener.h"
#include "shell/Runner.h"
#include "shell/overlay/Overlay.h"
#include "support/TestEnv.h"

namespace {

// Each run brings SDL and its GL context up and takes them down again, which
// unloads the GL driver: its allocations of the life of the process would
// then look like leaks of unknown origin. Keeping the driver's libraries
// loaded to the end lets the leak checker tell them apart (see the
// suppressions in tests/support).
const bool GL_DRIVER_KEPT = [] {
    for (const char* library : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLESv2.so.2", "libglapi.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    return true;
}();

struct State {
    std::string state;
    std::thread::id thread;
    std::uint64_t frame;
};

// A red scene that asks for an ad on its third frame.
class AdScene : public eng::Scene, public VideoAdListener {
public:
    static AdScene* create() { return eng::createAutoreleased<AdScene>(); }
    bool init() override {
        if (!eng::Scene::init()) return false;
        const eng::Size size = eng::Application::getInstance().getDesignResolutionSize();
        addChild(eng::LayerColor::create(eng::Color4B(230, 40, 40, 255), size.width, size.height));
        scheduleOnce([](float) { PlatformBridge::playVideoAd(true); }, 3 / 30.0f, "ask");
        return true;
    }
    void onReceivedVideoAdState(const std::string& state) override {
        states.push_back({state, std::this_thread::get_id(), eng::Application::getInstance().getTotalFrames()});
    }
    std::vector<State> states;
};

class AdDelegate : public eng::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override {
        eng::Application& app = eng::Application::getInstance();
        if (!app.getView() && !app.createView("Velmora")) return false;
        app.setDesignResolutionSize(320, 240, eng::ResolutionPolicy::SHOW_ALL);
        PlatformBridge::init();
        scene = AdScene::create();
        scene->retain();
        app.runWithScene(scene);
        return true;
    }
    ~AdDelegate() override {
        if (scene) scene->release();
    }
    AdScene* scene = nullptr;
};

// The colour at a fraction of a screenshot (x from the left, y from the top).
SDL_Color pixelAt(const std::string& file, float fx, float fy) {
    const auto image = testing_support::readPicture(file);
    if (!image) return {0, 0, 0, 0};
    const int x = static_cast<int>(fx * image->width), y = static_cast<int>(fy * image->height);
    const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

struct Choice {
    const char* option;
    std::vector<std::string> states;
};

class AdScreenProgram : public ::testing::TestWithParam<Choice> {};

TEST_P(AdScreenProgram, TheStatesArriveOnTheMainThreadInOrder) {
    const std::string dir = testing_support::tempDir(std::string("ad-program-") + GetParam().option);
    std::string error;
    // A cap far above what the ad needs: frames run unpaced, and the shell's
    // thread answers in its own time.
    auto options = shell::parseOptions({"--headless", "--fixed-dt", "0.0333333", "--frames", "20000", "--size",
                                        "320x240", "--data-dir", dir, "--video-ads", GetParam().option},
                                       error);
    ASSERT_TRUE(options) << error;
    const std::size_t expected = GetParam().states.size();
    std::vector<State> states;
    bool shotDuring = false;
    {
        AdDelegate delegate;
        shell::Runner runner(*options);
        long endAt = -1;
        runner.setFrameHook([&](long frame) {
            const shell::Overlay& overlay = runner.getOverlay();
            // Once the ad has been up for two seconds, and once it is over.
            if (!shotDuring && overlay.getAd() && overlay.getAd()->elapsed > 2.0f) {
                runner.requestScreenshot(dir + "during.png");
                shotDuring = true;
            }
            if (endAt < 0 && delegate.scene && delegate.scene->states.size() >= expected && !overlay.isModal()) {
                runner.requestScreenshot(dir + "after.png");
                endAt = frame + 10; // later states would still arrive
            }
            if (frame == endAt) eng::Application::getInstance().end();
        });
        const std::thread::id mainThread = std::this_thread::get_id();
        ASSERT_EQ(runner.run(delegate), 0);
        ASSERT_NE(delegate.scene, nullptr);
        states = delegate.scene->states;
        for (const State& s : states) EXPECT_EQ(s.thread, mainThread) << s.state;
        EXPECT_GE(endAt, 0) << "the run ended before the last state";
    }

    std::vector<std::string> names;
    for (const State& s : states) names.push_back(s.state);
    EXPECT_EQ(names, GetParam().states);

    const bool completes = expected == 3;
    EXPECT_EQ(shotDuring, completes) << "only an ad that is watched is up for two seconds";
    if (completes) {
        // Beside the ad's panel its dark backdrop covers the red scene.
        const SDL_Color during = pixelAt(dir + "during.png", 0.05f, 0.5f);
        EXPECT_LT(during.r, 80) << "the ad screen is drawn over the scene";
        EXPECT_LT(during.b, 80);
    }
    const SDL_Color after = pixelAt(dir + "after.png", 0.05f, 0.5f);
    EXPECT_GT(after.r, 200) << "the scene is seen again";
    EXPECT_LT(after.g, 80);
}

INSTANTIATE_TEST_SUITE_P(VideoAds, AdScreenProgram,
                         ::testing::Values(Choice{"complete", {"started", "completed", "ended"}},
                                           Choice{"skip", {"started", "ended"}},
                                           Choice{"unavailable", {"unavailable"}}),
                         [](const ::testing::TestParamInfo<Choice>& param) { return std::string(param.param.option); });

} // namespace
