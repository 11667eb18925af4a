#pragma once
// A game run in this process, as the program runs it: an offscreen GL view
// of 640 × 360, the compiled asset tree, the encrypting file utility over a
// private writable directory, the sound engine over a back-end that records
// what it is asked to play, and a player state with every tutorial
// completed, so that the run places every kind of item and animal. Each
// test starts a fresh run with a fixed seed and steps whole frames of 1/60 s.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "game/Item.h"
#include "game/TerrainLayer.h"
#include "game/World.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Storage.h"
#include "shell/Autoplay.h"
#include "shell/DesktopView.h"
#include "shell/InputMapper.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/FakeSoundBackend.h"
#include "support/RunTestSeams.h"
#include "support/TestEnv.h"

class RunTest : public ::testing::Test {
protected:
    static constexpr float DT = 1.0f / 60;

    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        eng::Application& app = eng::Application::getInstance();
        auto view = shell::DesktopView::create("run tests", 640, 360, true, eng::GLContextAttrs{});
        ASSERT_TRUE(view) << "no offscreen GL ES 2 context";
        app.setView(std::move(view));
        auto files = std::make_unique<FileUtilsCrypt>();
        files->init();
        eng::FileUtils::setInstance(std::move(files));
        const char* assets = std::getenv("VELMORA_ASSETS");
        eng::FileUtils::getInstance()->setSearchPaths({assets ? assets : "assets"});
        eng::FileUtils::getInstance()->setWritablePath(testing_support::tempDir("run"));
        kel::resetScreenAttributes();
        GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
        auto fake = std::make_unique<FakeSoundBackend>();
        _sounds = fake.get();
        SoundEngineImpl::setBackend(std::move(fake));
        SoundEngine::init();
    }

    static void TearDownTestSuite() {
        SoundEngine::deinit();
        SoundEngineImpl::setBackend(nullptr);
        _sounds = nullptr;
    }

    // What the sound engine was asked to play.
    static FakeSoundBackend& sounds() { return *_sounds; }
    // The sound engine's id of the running sound "name" (the first found);
    // -1 when none runs.
    static int runningSound(const std::string& name) {
        for (const auto& [id, effect] : _sounds->effects) {
            if (effect.file == SoundEngineImpl::fileFor(name) && SoundEngine::isRunning(id)) return id;
        }
        return -1;
    }
    // How often "name" was started.
    static std::size_t timesPlayed(const std::string& name) {
        return _sounds->idsOf(SoundEngineImpl::fileFor(name)).size();
    }

    void SetUp() override {
        // A fresh save with every tutorial completed.
        kel::Storage::init(std::string("com.velmora.test.") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        GameState::init();
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, true);
        GameState::setLastSeason("spring");
        // Each test sees only what it played.
        _sounds->calls.clear();
        _sounds->effects.clear();
        _sounds->music = FakeSoundBackend::Music{};
        srand48(7);
        eng::RandomEngine::seed(7);
    }

    void TearDown() override {
        _autoplay.reset();
        _input.reset();
        eng::Application& app = eng::Application::getInstance();
        // Leave no run behind: an empty scene replaces it.
        app.replaceScene(eng::Scene::create());
        app.mainLoop(DT);
    }

    // Starts a run and steps into it (the first updates only start the frame
    // ring).
    GameScene* startRun(int frames = 3) {
        eng::Application& app = eng::Application::getInstance();
        GameScene* scene = GameScene::create(false, 0);
        if (app.getRunningScene()) app.replaceScene(scene);
        else app.runWithScene(scene);
        step(frames);
        return running();
    }

    // A new item of that type on the creature's layer, touched by the
    // creature as a physics step reports it: collected, if it can be.
    static Item* collect(GameScene* scene, const std::string& type) {
        Character* character = scene->getCharacter();
        Item* item = Item::create(scene, type);
        item->setTag(TerrainLayer::TAG_ITEM);
        scene->getTerrainLayer(character->isInForeground())->addChild(item, 2);
        eng::PhysicsContact contact(eng::PhysicsContact::Phase::BEGIN, character->getBody()->getFirstShape(),
                                    item->getPhysicsNode()->getPhysicsBody()->getFirstShape(), nullptr);
        GameSceneTestSeam::handlePhysicsContact(scene, 0, contact);
        return item;
    }

    static GameScene* running() { return dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene()); }

    // giveUpAfter: seconds into each run after which it plays to lose; 0 never.
    void enableAutoplay(double giveUpAfter = 0) {
        eng::Application& app = eng::Application::getInstance();
        _input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
        _autoplay = std::make_unique<shell::Autoplay>(*_input, shell::Autoplay::Presser{}, giveUpAfter);
    }

    void step(int frames) {
        eng::Application& app = eng::Application::getInstance();
        for (int i = 0; i < frames; ++i) {
            if (_autoplay) _autoplay->onFrame();
            app.mainLoop(DT);
        }
    }

    std::unique_ptr<shell::InputMapper> _input;
    std::unique_ptr<shell::Autoplay> _autoplay;
    static inline FakeSoundBackend* _sounds = nullptr;
};
