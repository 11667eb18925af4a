#pragma once
// An autoplayed run of the game for the benchmarks, headless: the program's
// own start (file access with the encrypted read path, the asset tree of the
// build or $VELMORA_ASSETS, a scratch save in the temporary folder with every
// tutorial done), a fixed seed, and the automatic player pressing its input.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "game/GameScene.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Storage.h"
#include "shell/Autoplay.h"
#include "shell/DesktopView.h"
#include "shell/InputMapper.h"

namespace bench {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct GameSession {
    std::unique_ptr<shell::InputMapper> input;
    std::unique_ptr<shell::Autoplay> autoplay;
    double afterUpdate = 0; // when the last frame's update ended

    // A run at `quality` in a frame of width × height, its save in the
    // emptied temporary folder `folder`; false without a GL context.
    bool start(int width = 1280, int height = 720, float quality = 0.7f, const char* folder = "velmora-bench-run") {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        eng::Application& app = eng::Application::getInstance();
        auto view = shell::DesktopView::create("bench", width, height, true, eng::GLContextAttrs{});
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
        const std::string data = std::filesystem::temp_directory_path() / folder / "";
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        eng::FileUtils::getInstance()->setWritablePath(data);
        kel::resetScreenAttributes();
        GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
        kel::Storage::init("com.velmora.bench");
        GameState::init();
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, true);
        GameState::setGraphicsQuality(quality);
        srand48(1);
        eng::RandomEngine::seed(1);
        input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
        autoplay = std::make_unique<shell::Autoplay>(*input);
        app.getEventDispatcher().addCustomEventListener(eng::Application::EVENT_AFTER_UPDATE,
                                                        [this](eng::EventCustom*) { afterUpdate = now(); });
        app.runWithScene(GameScene::create(false, 0));
        return true;
    }

    // One frame of 1/60 s with the automatic player's input.
    void frame() {
        autoplay->onFrame();
        eng::Application::getInstance().mainLoop(1.0f / 60);
    }

    GameScene* scene() const { return dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene()); }
};

} // namespace bench
