/*
 * Brings the menu up inside the test process and drives it through its real input path. The suite
 * setup builds the state that tests share: the view, the files, the sound engine and the message
 * recorder. The setup of a single test then resets the player, the records and the random
 * generators on top of it. Input goes through an `InputMapper` that lives for one test, and its
 * effects come back as recorded messages, recorded sounds and the running scene. Time moves only
 * when a test steps frames, so a check made between two steps sees a fixed moment.
 */
#include "MenuFixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <chrono>
#include <cstdlib>

#include "MenuTestSeam.h"
#include "app/Locale.h"
#include "core/Cache.h"
#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/platform/PlatformChannel.h"
#include "kel/Globals.h"
#include "kel/PlatformBridge.h"
#include "kel/Screen.h"
#include "kel/Settings.h"
#include "kel/Storage.h"
#include "services/AdsPopup.h"
#include "services/PlatformBridge.h"
#include "shell/DesktopView.h"
#include "shell/InputMapper.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/TestEnv.h"
#include "ui/FastLabel.h"

namespace menu_test {

std::ostream& operator<<(std::ostream& out, const Message& message) {
    return out << message.function << " " << message.parameter;
}

// GoogleTest runs this once for each suite derived from the fixture, not once for the process, so
// what is installed here has to be undone in TearDownTestSuite before the next suite installs it
// again.
void MenuTest::SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    eng::Application& app = eng::Application::getInstance();
    auto view = shell::DesktopView::create("menu tests", 1280, 720, true, eng::GLContextAttrs{});
    ASSERT_TRUE(view) << "no offscreen GL ES 2 context";
    app.setView(std::move(view));
    app.setCurrentLanguageCode("en_GB");
    auto files = std::make_unique<FileUtilsCrypt>();
    files->init();
    eng::FileUtils::setInstance(std::move(files));
    const char* assets = std::getenv("VELMORA_ASSETS");
    eng::FileUtils::getInstance()->setSearchPaths({assets ? assets : "assets"});
    eng::FileUtils::getInstance()->setWritablePath(testing_support::tempDir("menu"));
    kel::resetScreenAttributes();
    GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
    Locale::load("en");
    auto fake = std::make_unique<FakeSoundBackend>();
    // The plain pointer has to be taken before the move, which leaves `fake` empty. It owns
    // nothing and serves the tests until the back-end is withdrawn in TearDownTestSuite.
    _sounds = fake.get();
    SoundEngineImpl::setBackend(std::move(fake));
    SoundEngine::init();
    PlatformBridge::init();
    // The recorder captures nothing and writes to the static `_sent`, so one installation serves
    // each test of the suite in turn.
    eng::PlatformChannel::setPlatformImplementation([](const std::string& function, const std::string& parameter) {
        _sent.push_back({function, parameter});
    });
    kel::Settings::setGameTimeClock(true);
    MenuScene::preload();
}

void MenuTest::TearDownTestSuite() {
    // What the process end lets go of (the delegate's teardown), while the
    // GL context is still there.
    Cache::clear();
    FastLabel::clearCache();
    eng::PlatformChannel::setPlatformImplementation({});
    kel::Settings::setGameTimeClock(false);
    SoundEngine::deinit();
    // The back-end is withdrawn after the engine has been shut down, and `_sounds` is nulled last
    // because it points into that back-end.
    SoundEngineImpl::setBackend(nullptr);
    _sounds = nullptr;
}

void MenuTest::SetUp() {
    // A storage of its own keeps a test from reading what another stored. For a parameterised test
    // the name includes the case, as in `.../rated`, so the cases are kept apart too. The storage
    // is opened before GameState::init, which reads the player back from it.
    kel::Storage::init(std::string("com.velmora.test.menu.") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    GameState::init();
    MenuSceneTestSeam::forgetPopups();
    PlatformBridge::setBusy(false);
    AdsPopup::setExternalBannerWidth(300);
    AdsPopup::setExternalBannerLoaded(true);
    kel::Settings::setBannerServerUrl("");
    kel::Settings::setWebSiteUrl("https://velmora.example");
    // The records are emptied after the calls above, so whatever those calls send or play is not
    // counted for the test.
    _sent.clear();
    _sounds->calls.clear();
    _sounds->effects.clear();
    _sounds->music = FakeSoundBackend::Music{};
    // The sound engine outlives a single test, so a mute left by an earlier one would otherwise
    // carry over.
    SoundEngine::unmuteMusic();
    SoundEngine::unmuteSounds();
    // Both the C library's generator and the engine's get a fixed seed, so random choices come out
    // the same on each run.
    srand48(7);
    eng::RandomEngine::seed(7);
    eng::Application& app = eng::Application::getInstance();
    _input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
}

// The mapper goes first, so no finger of this test can reach the scene that follows. The frame at
// the end lets the swap of scenes happen within this test.
void MenuTest::TearDown() {
    _input.reset();
    eng::Application& app = eng::Application::getInstance();
    // Leave no menu behind: an empty scene replaces it.
    app.replaceScene(eng::Scene::create());
    app.mainLoop(DT);
}

// The very first scene has to be started with runWithScene, as there is none to replace. The
// result is looked up after the steps and is null when the running scene is not a menu.
MenuScene* MenuTest::startMenu(bool openShop, int frames) {
    eng::Application& app = eng::Application::getInstance();
    MenuScene* scene = MenuScene::create(openShop);
    if (app.getRunningScene()) app.replaceScene(scene);
    else app.runWithScene(scene);
    step(frames);
    return running();
}

// Null stands both for no scene at all and for a scene of another kind; the tests use it to see
// that a run has not yet given way to the menu.
MenuScene* MenuTest::running() { return dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene()); }

void MenuTest::step(int frames) {
    for (int i = 0; i < frames; ++i) eng::Application::getInstance().mainLoop(DT);
}

// The condition is checked before the time, so one that already holds costs no frame. The time is
// checked between frames, so a slow frame can overrun the limit a little. A steady clock is used
// because changes to the system time do not move it.
bool MenuTest::stepUntil(const std::function<bool()>& done, double wallSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step(1);
    }
    return true;
}

MenuTest::Status MenuTest::pressStatus(const std::string& name) const {
    eng::Application& app = eng::Application::getInstance();
    const shell::UiAutomation automation(app.getRunningScene(), *app.getView(), nullptr, app.getEventDispatcher());
    return automation.findPress(name, _input->getNextTouchId()).status;
}

MenuTest::Status MenuTest::press(const std::string& name) {
    eng::Application& app = eng::Application::getInstance();
    const shell::UiAutomation automation(app.getRunningScene(), *app.getView(), nullptr, app.getEventDispatcher());
    const shell::UiAutomation::Press found = automation.findPress(name, _input->getNextTouchId());
    // Nothing has been sent to the game at this point, so a refused press leaves it untouched.
    if (found.status != Status::READY) return found.status;
    const eng::Size window = app.getView()->getFrameSize();
    _input->handle(shell::pressFingerEvent(true, found.point, window));
    step(1);
    // No frame follows the release, so callers see what it caused directly: the settings tests
    // read the new state right after the press.
    _input->handle(shell::pressFingerEvent(false, found.point, window));
    return Status::READY;
}

MenuTest::Status MenuTest::drag(const std::string& name, float fraction) {
    eng::Application& app = eng::Application::getInstance();
    const shell::UiAutomation automation(app.getRunningScene(), *app.getView(), nullptr, app.getEventDispatcher());
    const shell::UiAutomation::Drag found = automation.findDrag(name, fraction, _input->getNextTouchId());
    if (found.status != Status::READY || !found.slider) return found.status;
    const eng::Size window = app.getView()->getFrameSize();
    _input->handle(shell::fingerEvent(SDL_FINGERDOWN, found.from, window));
    // The eight moves end exactly on the target, as the last one has t = 8/8. For a way of 80
    // units they land at 10, 20 and so on up to 80, so the slider meets the steps in between
    // rather than one jump.
    for (int i = 1; i <= 8; ++i) {
        const float t = static_cast<float>(i) / 8;
        _input->handle(shell::fingerEvent(SDL_FINGERMOTION, found.from + (found.to - found.from) * t, window));
    }
    step(1);
    _input->handle(shell::fingerEvent(SDL_FINGERUP, found.to, window));
    return Status::READY;
}

void MenuTest::fingerDown(eng::Vec2 at) { _input->fingerDown(shell::InputMapper::SOURCE_SCRIPT, at); }

void MenuTest::fingerMove(eng::Vec2 at) { _input->fingerMove(shell::InputMapper::SOURCE_SCRIPT, at); }

void MenuTest::fingerUp() { _input->fingerUp(shell::InputMapper::SOURCE_SCRIPT); }

void MenuTest::backKey() {
    _input->key(eng::KeyCode::BACK, true);
    _input->key(eng::KeyCode::BACK, false);
}

bool MenuTest::wasSent(const std::string& function) {
    for (const Message& message : _sent) {
        if (message.function == function) return true;
    }
    return false;
}

void MenuTest::receive(const std::string& function, const std::string& parameter) {
    kel::PlatformBridge::callToGame(function, parameter);
}

// Starts are counted whatever their volume: an effect begun while the sounds are muted is in the
// list as well.
std::size_t MenuTest::timesPlayed(const std::string& name) {
    return _sounds->idsOf(SoundEngineImpl::fileFor(name)).size();
}

} // namespace menu_test
