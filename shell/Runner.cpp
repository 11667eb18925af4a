#include "shell/Runner.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/app/Application.h"
#include "engine/audio/AudioEngine.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/network/HttpClient.h"
#include "engine/render/Renderer.h"
#include "kel/Settings.h"
#include "kel/Storage.h"
#include "shell/AudioSupport.h"
#include "shell/Autoplay.h"
#include "shell/DataLock.h"
#include "shell/DesktopPlatform.h"
#include "shell/DesktopView.h"
#include "shell/GameControllers.h"
#include "shell/InputMapper.h"
#include "shell/Screenshot.h"
#include "shell/ShellSettings.h"
#include "shell/Stats.h"
#include "shell/SystemFonts.h"
#include "shell/UiAutomation.h"
#include "shell/overlay/Overlay.h"
#include "shell/services/AdsService.h"
#include "shell/services/DesktopServices.h"

namespace shell {

namespace fs = std::filesystem;

Runner::Runner(Options options)
    : _options(std::move(options)), _overlay(std::make_unique<Overlay>(_options.headless)),
      _platform(std::make_unique<DesktopPlatform>()) {}

Runner::~Runner() { _tearDown(); }

std::string Runner::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora/";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora/";
    return "./velmora-data/";
}

std::string Runner::defaultAssetsDir() {
    if (const char* env = std::getenv("VELMORA_ASSETS"); env && *env) return env;
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return findAssetsDir(error ? fs::current_path(error).string() : exe.parent_path().string());
}

std::string Runner::findAssetsDir(const std::string& programDir) {
    const fs::path dir(programDir);
    for (const fs::path& candidate : {dir / "assets", dir / VELMORA_INSTALLED_ASSETS}) {
        std::error_code error;
        if (fs::is_directory(candidate, error)) return candidate.lexically_normal().string();
    }
    return {};
}

namespace {

std::string environmentLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::string(value) != "C" && std::string(value) != "POSIX") return value;
    }
    return "en";
}

} // namespace

bool isFullscreenToggle(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
    const SDL_Keycode key = event.key.keysym.sym;
    return key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT));
}

namespace {

// A script's key names: the game's key and the keyboard's that stands for it.
struct ScriptKey {
    const char* name;
    eng::KeyCode key;
    SDL_Keycode sdl;
};
constexpr ScriptKey SCRIPT_KEYS[] = {
    {"back", eng::KeyCode::BACK, SDLK_AC_BACK}, {"space", eng::KeyCode::SPACE, SDLK_SPACE},
    {"up", eng::KeyCode::UP, SDLK_UP},          {"down", eng::KeyCode::DOWN, SDLK_DOWN},
    {"left", eng::KeyCode::LEFT, SDLK_LEFT},    {"right", eng::KeyCode::RIGHT, SDLK_RIGHT},
    {"enter", eng::KeyCode::ENTER, SDLK_RETURN}};

ScriptKey scriptKey(const std::string& name) {
    for (const ScriptKey& key : SCRIPT_KEYS) {
        if (name == key.name) return key;
    }
    return {"", eng::KeyCode::OTHER, SDLK_UNKNOWN};
}

} // namespace

bool Runner::_setUp() {
    if (!_options.scriptFile.empty()) {
        // A script is a few kB: a folder, or a file or device without end,
        // is refused rather than read into memory.
        constexpr std::size_t MAX_SCRIPT_BYTES = 16 << 20;
        std::error_code ignored;
        std::ifstream in;
        if (!fs::is_directory(_options.scriptFile, ignored)) in.open(_options.scriptFile, std::ios::binary);
        std::string text;
        char chunk[65536];
        while (in && text.size() <= MAX_SCRIPT_BYTES) {
            in.read(chunk, sizeof chunk);
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
        if (!in.is_open() || in.bad()) {
            std::fprintf(stderr, "velmora: cannot read the script %s\n", _options.scriptFile.c_str());
            return false;
        }
        if (text.size() > MAX_SCRIPT_BYTES) {
            std::fprintf(stderr, "velmora: the script %s is larger than %zu bytes\n", _options.scriptFile.c_str(),
                         MAX_SCRIPT_BYTES);
            return false;
        }
        std::string error;
        auto script = parseScript(text, error);
        if (!script) {
            std::fprintf(stderr, "velmora: %s: %s\n", _options.scriptFile.c_str(), error.c_str());
            return false;
        }
        _script = std::move(*script);
    }

    if (_options.headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // No sound card is expected: use OpenAL's silent output (which keeps
        // time) instead of probing the system's audio first.
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "velmora: cannot start SDL: %s\n", SDL_GetError());
        return false;
    }
    _sdlUp = true;
    // Without a window nothing has the focus, and the pads must still be heard.
    if (_options.headless) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "velmora: no game controllers: %s\n", SDL_GetError());
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SystemFonts::install();

    // Files: the compiled asset tree and the writable directory.
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::string assets = _options.assetsDir.empty() ? defaultAssetsDir() : _options.assetsDir;
    _assetsDir = assets;
    if (assets.empty()) {
        std::fprintf(stderr,
                     "velmora: no compiled asset tree beside the program (assets/ or %s); "
                     "--assets DIR names one\n",
                     VELMORA_INSTALLED_ASSETS);
        return false;
    }
    // A tree named by --assets or VELMORA_ASSETS that is not there would
    // start a game of placeholders and missing texts.
    if (std::error_code error; !fs::is_directory(assets, error)) {
        std::fprintf(stderr, "velmora: the asset tree %s is not a folder\n", assets.c_str());
        return false;
    }
    files->setSearchPaths({assets});
    const std::string data = _options.dataDir.empty() ? defaultDataDir() : _options.dataDir;
    if (!files->createDirectory(data)) {
        std::fprintf(stderr, "velmora: cannot create the data directory %s\n", data.c_str());
        return false;
    }
    files->setWritablePath(fs::absolute(data).string());
    // One game per data directory: a second one would overwrite the first's
    // progress. It goes before anything is read or written there.
    // A lock file that cannot be made (a read-only folder) keeps nobody out:
    // the game then plays, and its store tells the player what it cannot save.
    _dataLock = std::make_unique<DataLock>(files->getWritablePath());
    if (_dataLock->isHeldElsewhere()) {
        std::fprintf(stderr, "velmora: %s is in use by another game\n", files->getWritablePath().c_str());
        _exitCode = EXIT_DATA_IN_USE;
        return false;
    }
    if (!_dataLock->isHeld())
        std::fprintf(stderr, "velmora: %s cannot be locked; playing without the lock\n",
                     files->getWritablePath().c_str());
    if (!_options.headless) _loadShellSettings();

    // The game's settings: the maker's hosts, and the clock of its waits
    // (game time when every frame advances by the same fixed step).
    kel::Settings::setBannerServerUrl(resolveSetting(_options.bannerUrl, "VELMORA_BANNER_URL", DEFAULT_BANNER_URL));
    kel::Settings::setWebSiteUrl(resolveSetting(_options.webUrl, "VELMORA_WEB_URL", DEFAULT_WEB_URL));
    kel::Settings::setGameTimeClock(_options.fixedDt > 0);

    eng::Application& app = eng::Application::getInstance();
    app.setCurrentLanguageCode(_options.lang.empty() ? environmentLanguage() : _options.lang);
    if (_options.seed) {
        const long long seed = *_options.seed;
        srand48(static_cast<long>(seed));
        eng::RandomEngine::seed(static_cast<std::uint32_t>(seed));
        app.setFixedRandomSeed(seed);
    }
    app.setViewFactory([this](const std::string& title) -> std::unique_ptr<eng::View> {
        eng::Application& application = eng::Application::getInstance();
        const eng::GLContextAttrs attrs =
            application.getDelegate() ? application.getDelegate()->getGLContextAttrs() : eng::GLContextAttrs{};
        const WindowPlan plan = _planWindow();
        auto view = DesktopView::create(title, plan.width, plan.height, _options.headless, attrs, plan.fullscreen);
        if (!view) return nullptr;
        if (!_options.headless) view->setIcon((fs::path(_assetsDir) / "icons" / "velmora_256.png").string());
        int dpi = _options.dpi;
        if (dpi <= 0 && !_options.headless) dpi = view->queryDPI();
        application.setDPI(dpi > 0 ? dpi : 160);
        _view = view.get();
        return view;
    });
    return true;
}

void Runner::_loadShellSettings() {
    _shellSettingsFile =
        (fs::path(eng::FileUtils::getInstance()->getWritablePath()) / ShellSettings::FILE_NAME).string();
    const ShellSettings::Loaded loaded = ShellSettings::load(_shellSettingsFile);
    _shellSettings = loaded.settings;
    if (!loaded.damaged) return;
    if (loaded.keptAs.empty()) {
        std::fprintf(stderr, "velmora: the window settings %s are damaged; what could not be read is left as it was\n",
                     _shellSettingsFile.c_str());
    } else {
        std::fprintf(stderr, "velmora: the window settings %s were damaged; kept as %s\n", _shellSettingsFile.c_str(),
                     loaded.keptAs.c_str());
    }
}

Runner::WindowPlan Runner::_planWindow() const {
    WindowPlan plan{_options.width, _options.height, false};
    if (_options.headless) return plan;
    // --size wins over the remembered size; either is kept on the display.
    if (!_options.sizeGiven && _shellSettings.hasWindowSize()) {
        plan.width = _shellSettings.windowWidth;
        plan.height = _shellSettings.windowHeight;
    }
    plan.fullscreen = _shellSettings.fullscreen;
    const eng::Size fitted = fitWindowToDisplay(
        eng::Size(static_cast<float>(plan.width), static_cast<float>(plan.height)), DesktopView::usableDisplaySize());
    plan.width = static_cast<int>(fitted.width);
    plan.height = static_cast<int>(fitted.height);
    return plan;
}

void Runner::_saveShellSettings() {
    if (_options.headless || !_view || _shellSettingsFile.empty()) return;
    const eng::Size size = _view->getWindowedSize();
    _shellSettings.windowWidth = static_cast<int>(size.width);
    _shellSettings.windowHeight = static_cast<int>(size.height);
    _shellSettings.fullscreen = _view->isFullscreen();
    if (!_shellSettings.save(_shellSettingsFile)) {
        std::fprintf(stderr, "velmora: cannot write the window settings %s\n", _shellSettingsFile.c_str());
    }
}

void Runner::_pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) _handleEvent(event);
}

void Runner::_handleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        _close();
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        _handleWindowEvent(event.window.event);
        return;
    }
    if (_controllers && _controllers->handle(event)) return;
    if (_view && !_options.headless && isFullscreenToggle(event)) {
        _view->setFullscreen(!_view->isFullscreen());
        return;
    }
    // Mouse positions in the frame's pixels, where the picture is laid out.
    const SDL_Event input = _view ? _view->toFramePixels(event) : event;
    // A screen of the shell over the game takes the pointer and keys.
    if (_overlay && _view && _overlay->handleEvent(input, _view->getFrameSize())) return;
    if (_input) _input->handle(input);
}

void Runner::_close() {
    // As a phone ends an app that was left: the game goes to the background
    // first (a run pauses and keeps what it holds), then it ends, as the
    // back key in the main menu ends it.
    if (!_quit && !_presence.isInBackground()) {
        if (_controllers) _controllers->cancelAll();
        if (_input) _input->cancelAll();
        eng::Application::getInstance().enterBackground();
    }
    _quit = true;
}

void Runner::_handleWindowEvent(std::uint8_t event) {
    if (event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (_view) _view->updateViewport();
        return;
    }
    if (_options.headless) return;
    eng::Application& app = eng::Application::getInstance();
    switch (_presence.onWindowEvent(event)) {
    case WindowPresence::Change::ENTER_BACKGROUND:
        if (_controllers) _controllers->cancelAll();
        if (_input) _input->cancelAll();
        app.enterBackground();
        break;
    case WindowPresence::Change::ENTER_FOREGROUND: app.enterForeground(); break;
    case WindowPresence::Change::NONE: break;
    }
}

UiAutomation Runner::getUiAutomation() const {
    eng::Application& app = eng::Application::getInstance();
    return UiAutomation(app.getRunningScene(), *_view, _overlay.get(), app.getEventDispatcher());
}

void Runner::press(const std::string& name) { _press(name, false); }

bool Runner::tryPress(const std::string& name) { return _press(name, true); }

bool Runner::_press(const std::string& name, bool quiet) {
    if (!_input || !_view) return false;
    _liftPressFinger();
    const UiAutomation::Press found = getUiAutomation().findPress(name, _input->getNextTouchId());
    if (found.status != UiAutomation::PressStatus::READY) {
        if (!quiet) std::fprintf(stderr, "velmora: press %s: %s\n", name.c_str(), UiAutomation::describe(found.status));
        return false;
    }
    _pressFingerDown = true;
    _pressFrame = _frame;
    _pressPoint = found.point;
    _handleEvent(pressFingerEvent(true, _pressPoint, _view->getFrameSize()));
    return true;
}

void Runner::drag(const std::string& name, float fraction) {
    if (!_input || !_view) return;
    _liftPressFinger();
    const UiAutomation::Drag found = getUiAutomation().findDrag(name, fraction, _input->getNextTouchId());
    const char* refusal = found.status != UiAutomation::PressStatus::READY ? UiAutomation::describe(found.status)
                          : !found.slider                                  ? "not a slider"
                                                                           : nullptr;
    if (refusal) {
        std::fprintf(stderr, "velmora: drag %s: %s\n", name.c_str(), refusal);
        return;
    }
    // Down on the handle, along the track in a few moves as a finger would;
    // the finger is lifted at the end in the next frame.
    constexpr int MOVES = 8;
    const eng::Size window = _view->getFrameSize();
    _pressFingerDown = true;
    _pressFrame = _frame;
    _pressPoint = found.to;
    _handleEvent(fingerEvent(SDL_FINGERDOWN, found.from, window));
    for (int i = 1; i <= MOVES; ++i) {
        const float t = static_cast<float>(i) / MOVES;
        _handleEvent(fingerEvent(SDL_FINGERMOTION, found.from + (found.to - found.from) * t, window));
    }
}

void Runner::_liftPressFinger() {
    if (!_pressFingerDown) return;
    _pressFingerDown = false;
    _handleEvent(pressFingerEvent(false, _pressPoint, _view->getFrameSize()));
}

void Runner::_runScript() {
    if (!_input || !_view) return;
    const eng::Size design = _view->getDesignResolutionSize();
    // A press that went down in an earlier frame: one frame ran with it held.
    if (_pressFrame < _frame) _liftPressFinger();
    while (_nextCommand < _script.size() && _script[_nextCommand].frame <= _frame) {
        const ScriptCommand& c = _script[_nextCommand++];
        const eng::Vec2 p(c.x * design.width, c.y * design.height);
        switch (c.kind) {
        case ScriptCommand::Kind::DOWN: _input->fingerDown(InputMapper::SOURCE_SCRIPT, p); break;
        case ScriptCommand::Kind::MOVE: _input->fingerMove(InputMapper::SOURCE_SCRIPT, p); break;
        case ScriptCommand::Kind::UP: _input->fingerUp(InputMapper::SOURCE_SCRIPT); break;
        case ScriptCommand::Kind::TAP:
            _input->fingerDown(InputMapper::SOURCE_SCRIPT, p);
            _input->fingerUp(InputMapper::SOURCE_SCRIPT);
            break;
        case ScriptCommand::Kind::PRESS: press(c.name); break;
        case ScriptCommand::Kind::DRAG: drag(c.name, c.x); break;
        case ScriptCommand::Kind::KEY:
        case ScriptCommand::Kind::KEY_DOWN:
        case ScriptCommand::Kind::KEY_UP: {
            // The keys go the keyboard's way: a screen of the shell takes
            // them first (the back key closes it), then the input mapper
            // (Space and Down hold one dive between them, Up and Right tap
            // the switch); the keys it leaves alone reach the game as keys.
            const ScriptKey key = scriptKey(c.key);
            auto send = [this, &key](bool down) {
                SDL_Event event{};
                event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.sym = key.sdl;
                if (_overlay && _view && _overlay->handleEvent(event, _view->getFrameSize())) return;
                if (!_input->handle(event)) _input->key(key.key, down);
            };
            if (c.kind != ScriptCommand::Kind::KEY_UP) send(true);
            if (c.kind != ScriptCommand::Kind::KEY_DOWN) send(false);
            break;
        }
        case ScriptCommand::Kind::QUIT: _quit = true; break;
        }
    }
}

void Runner::_afterDraw() {
    if (_stats) _stats->onFrameDrawn();
    if (!_view) return;
    // The pads' highlight follows the buttons as this frame drew them.
    if (_controllers) _controllers->onFrame(_frameDt);
    // The shell's overlays lie over the scene, in screenshots too.
    if (eng::Renderer* renderer = eng::Application::getInstance().getRenderer()) {
        _overlay->draw(*renderer, _view->getFrameSize(), _view->getViewport());
    }
    const eng::Size size = _view->getFrameSize();
    for (const FrameFileRequest& request : _options.screenshots) {
        if (request.frame != _frame) continue;
        if (!writeScreenshot(request.file, static_cast<int>(size.width), static_cast<int>(size.height))) _exitCode = 1;
    }
    for (const std::string& file : _requestedScreenshots) {
        if (!writeScreenshot(file, static_cast<int>(size.width), static_cast<int>(size.height))) _exitCode = 1;
    }
    _requestedScreenshots.clear();
    for (const FrameFileRequest& request : _options.uiDumps) {
        if (request.frame == _frame) _writeUiDump(request.file);
    }
}

void Runner::_writeUiDump(const std::string& file) {
    const std::string text = uiSnapshotToJson(getUiAutomation().snapshot(), _frame);
    makeFolderFor(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "velmora: cannot write the UI dump %s\n", file.c_str());
        _exitCode = 1;
    }
}

void Runner::_startServices() {
    ServicesConfig config;
    config.headless = _options.headless;
    config.dataDir = eng::FileUtils::getInstance()->getWritablePath();
    config.storeUrl = resolveSetting(_options.storeUrl, "VELMORA_STORE_URL", DEFAULT_STORE_URL);
    config.videoAds = _options.videoAds == "skip"          ? VideoAdChoice::SKIP
                      : _options.videoAds == "unavailable" ? VideoAdChoice::UNAVAILABLE
                                                           : VideoAdChoice::COMPLETE;
    config.refuseSignIn = _options.refuseSignIn;
    config.bannerWidth = AdsService::bannerWidthFor(_options.width, _options.dpi > 0 ? _options.dpi : 160);
    _services = std::make_unique<DesktopServices>(config, *_overlay, *_platform);
    AudioSupport::install();
}

void Runner::_startControllers() {
    GameControllers::Hooks hooks;
    hooks.buttons = [this] { return getUiAutomation().pressableButtons(_input->getNextTouchId()); };
    hooks.press = [this](const std::string& name) { return tryPress(name); };
    hooks.back = [this](bool down) {
        // The back key of a keyboard: the overlay's screens close on it too.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_AC_BACK;
        _handleEvent(event);
    };
    hooks.highlight = [this](std::optional<eng::Rect> rect) { _overlay->setHighlight(rect); };
    hooks.window = [this] { return _view->getFrameSize(); };
    _controllers = std::make_unique<GameControllers>(*_input, std::move(hooks), _options.headless);
    _controllers->openAttached();
}

int Runner::run(eng::ApplicationDelegate& delegate) {
    if (!_setUp()) return _exitCode != 0 ? _exitCode : 1;
    eng::Application& app = eng::Application::getInstance();
    _startServices();
    _platform->install();
    app.setDelegate(&delegate);
    app.setPostDrawHook([this] { _afterDraw(); });
    if (!app.launch()) {
        std::fprintf(stderr, "velmora: the application did not start\n");
        return 1;
    }
    if (!app.getView() && !app.createView("Velmora")) return 1;
    _input = std::make_unique<InputMapper>(app.getEventDispatcher(), *app.getView());
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) _startControllers();
    if (_options.autoplay) {
        _autoplay = std::make_unique<Autoplay>(
            *_input, [this](const std::string& name) { return tryPress(name); }, _options.autoplayGiveUpAfter);
    }
    if (!_options.statsFile.empty()) {
        _stats = std::make_unique<Stats>(_options.statsFile);
        if (!_stats->isOpen()) {
            std::fprintf(stderr, "velmora: cannot write the statistics file %s\n", _options.statsFile.c_str());
            return 1;
        }
        _stats->install();
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!app.isEnded()) {
        _pollEvents();
        if (_frameHook) _frameHook(_frame);
        if (_autoplay) _autoplay->onFrame();
        if (_stats) _stats->onFrameStart(_frame);
        _runScript();

        const auto now = Clock::now();
        double dt = _options.fixedDt;
        if (dt <= 0) dt = std::min(0.25, std::chrono::duration<double>(now - last).count());
        last = now;

        // The call after the game's end shuts down and draws no frame.
        const bool animating = app.isAnimating() && !app.isEnding();
        _frameDt = static_cast<float>(dt);
        if (animating) {
            const bool wasModal = _overlay->isModal();
            _overlay->update(static_cast<float>(dt));
            // A screen that comes up over the game lifts the fingers under it.
            if (_overlay->isModal() && !wasModal && _input) _input->cancelAll();
        }
        app.mainLoop(static_cast<float>(dt));
        if (_view && _view->takeContextRecreated()) app.notifyRendererRecreated(true);
        if (animating) ++_frame;
        if (_quit || (_options.frames >= 0 && _frame >= _options.frames)) {
            if (_stats) _stats->finish(); // while the last scene still runs
            app.end();
        }

        if (!app.isAnimating()) {
            SDL_WaitEventTimeout(nullptr, 50);
        } else if (_options.headless && _options.fixedDt <= 0) {
            // Without a display nothing paces the frames; keep to 60 a second.
            const double spent = std::chrono::duration<double>(Clock::now() - now).count();
            if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
        }
    }
    if (_stats) _stats->finish();
    if (_stats && _stats->hasFailed()) {
        std::fprintf(stderr, "velmora: cannot write the statistics file %s\n", _options.statsFile.c_str());
        _exitCode = 1;
    }
    // What the game could not save (a full disk, a folder in the save's
    // place) is lost once the program ends: the exit code says so too.
    if (!kel::Storage::flush()) {
        std::fprintf(stderr, "velmora: the progress could not be saved in %s\n",
                     eng::FileUtils::getInstance()->getWritablePath().c_str());
        _exitCode = 1;
    }
    // Asked-for frames the game ended before: say so, as nothing was written.
    for (const auto* requests : {&_options.screenshots, &_options.uiDumps}) {
        for (const FrameFileRequest& request : *requests) {
            if (request.frame < _frame) continue;
            std::fprintf(stderr, "velmora: the game ended after %ld frames, before frame %ld: %s was not written\n",
                         _frame, request.frame, request.file.c_str());
        }
    }
    _saveShellSettings();
    return _exitCode;
}

void Runner::_tearDown() {
    _stats.reset();
    _autoplay.reset();
    _controllers.reset();
    _input.reset();
    // The platform thread ends first: it calls the services and the overlay.
    if (_platform) _platform->uninstall();
    _platform.reset();
    _services.reset();
    AudioSupport::uninstall();
    if (_overlay) _overlay->releaseNodes();
    if (eng::Application::hasInstance()) {
        eng::Application::getInstance().setPostDrawHook(nullptr);
        eng::Application::destroyInstance();
    }
    _view = nullptr;
    eng::AudioEngine::end();
    eng::HttpClient::destroyInstance();
    if (_sdlUp) {
        IMG_Quit();
        SDL_Quit();
        _sdlUp = false;
    }
}

} // namespace shell
