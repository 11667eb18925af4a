#include "jni/NativeGame.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/event/Event.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/PlatformChannel.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/FontFace.h"
#include "jni/JniLog.h"
#include "jni/JniView.h"
#include "kel/Settings.h"
#include "sound/PlatformAudioSupport.h"

namespace jni {

namespace {

// Everything the library keeps between the shell's calls. Two locks: the
// queue's, held briefly by any thread, and the engine's, held by the thread
// that runs the engine (frames, launch, teardown), so that a destroy from
// another thread never runs beside a frame.
struct State {
    std::mutex queueMutex;
    // --- under queueMutex ---
    bool created = false;
    std::vector<std::function<void()>> queue;
    std::string language = "en";
    std::set<std::string> reported; // misuse already reported since the last create or destroy

    std::mutex engineMutex;
    // --- under engineMutex ---
    NativeGame::Config config;
    std::unique_ptr<NativeGame::Shell> shell;
    std::unique_ptr<AppDelegate> delegate;
    JniView* view = nullptr; // owned by the application
    bool launched = false;
    bool paused = false;
    // Written under engineMutex, read by any thread to tell the render thread.
    std::atomic<bool> hasSurface{false};
    std::atomic<std::thread::id> renderThread{};
    std::atomic<bool> ended{false}; // the game ended itself in a frame
    std::map<int, std::unique_ptr<eng::Touch>> touches; // pointer id → touch
};

// Never destroyed: Java threads may still call while the process exits.
State& state() {
    static State* instance = new State();
    return *instance;
}

// One line per kind of misuse until the game is created or destroyed again.
void misuse(State& s, const std::string& call, const char* problem) {
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (!s.reported.insert(call + problem).second) return;
    }
    log("%s: %s; ignored", call.c_str(), problem);
}

bool onRenderThread(const State& s) { return s.hasSurface && s.renderThread.load() == std::this_thread::get_id(); }

// Whether this thread runs the engine now (inside one of the calls below): a
// call that comes back into the library from there, through the shell,
// must not take the engine's lock again.
thread_local bool IN_ENGINE = false;

// The engine's lock, taken only by a thread that does not hold it already.
class EngineLock {
public:
    explicit EngineLock(State& s) : _lock(s.engineMutex, std::defer_lock) {
        if (IN_ENGINE) return;
        _lock.lock();
        IN_ENGINE = true;
    }
    ~EngineLock() {
        if (_lock.owns_lock()) IN_ENGINE = false;
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;
    // False for a call made from within the engine's own run.
    bool held() const { return _lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> _lock;
};

bool isCreatedLocked(State& s) {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.created;
}

// Queues work for the render thread's next frame; false (reported) when
// there is no game to take it.
bool enqueue(State& s, const char* call, std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (s.created) {
            s.queue.push_back(std::move(work));
            return true;
        }
    }
    misuse(s, call, "the game is not created (before create or after destroy)");
    return false;
}

// The phone's own system font; the game ships its fonts, this is the
// engine's fallback for a font file that cannot be read.
std::string phoneSystemFont(const std::string&) {
    for (const char* file :
         {"/system/fonts/Roboto-Regular.ttf", "/system/fonts/NotoSans-Regular.ttf", "/system/fonts/DroidSans.ttf"}) {
        std::error_code error;
        if (std::filesystem::exists(file, error)) return file;
    }
    return {};
}

// --- The engine's side of the shell ---------------------------------------------------------

void installShell() {
    eng::PlatformChannel::setPlatformImplementation([](const std::string& function, const std::string& parameter) {
        if (NativeGame::Shell* shell = state().shell.get()) shell->callToPlatform(function, parameter);
    });
    PlatformAudioSupport::Methods methods;
    methods.setEffectVolume = [](int effectId, float volume) {
        if (NativeGame::Shell* shell = state().shell.get()) shell->setEffectVolume(effectId, volume);
    };
    methods.seekEffectTo = [](int effectId, float seconds) {
        if (NativeGame::Shell* shell = state().shell.get()) shell->seekEffectTo(effectId, seconds);
    };
    methods.seekBackgroundMusicTo = [](float seconds) {
        if (NativeGame::Shell* shell = state().shell.get()) shell->seekBackgroundMusicTo(seconds);
    };
    PlatformAudioSupport::install(methods);
}

void uninstallShell() {
    eng::PlatformChannel::setPlatformImplementation(nullptr);
    PlatformAudioSupport::install({});
}

// --- Input, on the render thread ----------------------------------------------------------------

void dispatchTouch(eng::EventTouch::EventCode code, eng::Touch* touch) {
    eng::EventTouch event(code, {touch});
    eng::Application::getInstance().getEventDispatcher().dispatchEvent(&event);
}

void applyTouch(State& s, NativeGame::TouchPhase phase, int pointerId, float x, float y) {
    if (!s.launched || !s.view) return;
    const eng::Vec2 location = s.view->frameToDesign({x, y});
    auto it = s.touches.find(pointerId);
    switch (phase) {
    case NativeGame::TouchPhase::DOWN: {
        // A finger that went down again without coming up: lift it first.
        if (it != s.touches.end()) applyTouch(s, NativeGame::TouchPhase::UP, pointerId, x, y);
        auto touch = std::make_unique<eng::Touch>(pointerId, location);
        eng::Touch* raw = touch.get();
        s.touches[pointerId] = std::move(touch);
        dispatchTouch(eng::EventTouch::EventCode::BEGAN, raw);
        break;
    }
    case NativeGame::TouchPhase::MOVE:
        if (it == s.touches.end()) {
            misuse(s, "touchMove", "the pointer is not down");
            return;
        }
        it->second->moveTo(location);
        dispatchTouch(eng::EventTouch::EventCode::MOVED, it->second.get());
        break;
    case NativeGame::TouchPhase::UP: {
        if (it == s.touches.end()) {
            misuse(s, "touchUp", "the pointer is not down");
            return;
        }
        std::unique_ptr<eng::Touch> touch = std::move(it->second);
        s.touches.erase(it);
        touch->moveTo(location);
        dispatchTouch(eng::EventTouch::EventCode::ENDED, touch.get());
        break;
    }
    }
}

void cancelTouches(State& s) {
    while (!s.touches.empty()) {
        std::unique_ptr<eng::Touch> touch = std::move(s.touches.begin()->second);
        s.touches.erase(s.touches.begin());
        dispatchTouch(eng::EventTouch::EventCode::CANCELLED, touch.get());
    }
}

void applyBackKey(State& s) {
    if (!s.launched) return;
    eng::EventDispatcher& dispatcher = eng::Application::getInstance().getEventDispatcher();
    eng::EventKeyboard down(eng::KeyCode::BACK, true);
    dispatcher.dispatchEvent(&down);
    eng::EventKeyboard up(eng::KeyCode::BACK, false);
    dispatcher.dispatchEvent(&up);
}

void applyPause(State& s, bool pause) {
    if (!s.launched) return;
    if (pause == s.paused) {
        misuse(s, pause ? "pause" : "resume", pause ? "the game is paused already" : "the game is not paused");
        return;
    }
    s.paused = pause;
    eng::Application& app = eng::Application::getInstance();
    if (pause) {
        cancelTouches(s);
        app.enterBackground();
    } else {
        app.enterForeground();
    }
}

void drainQueue(State& s) {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        work.swap(s.queue);
    }
    for (auto& task : work) task();
}

// --- Launch and teardown, on the render thread ------------------------------------------------------

bool launch(State& s, int width, int height, int dpi) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setSearchPaths({s.config.assetsDir});
    if (!files->createDirectory(s.config.dataDir)) {
        log("cannot create the data directory %s", s.config.dataDir.c_str());
        return false;
    }
    files->setWritablePath(s.config.dataDir);
    kel::Settings::setBannerServerUrl(s.config.bannerServerUrl);
    kel::Settings::setWebSiteUrl(s.config.webSiteUrl);
    eng::FontFace::setSystemFontFinder(&phoneSystemFont);

    eng::Application& app = eng::Application::getInstance();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        app.setCurrentLanguageCode(s.language);
    }
    app.setDPI(dpi > 0 ? dpi : 160);
    auto view = std::make_unique<JniView>();
    view->setFrameSize({static_cast<float>(width), static_cast<float>(height)});
    s.view = view.get();
    app.setView(std::move(view));
    installShell();
    s.delegate = std::make_unique<AppDelegate>();
    app.setDelegate(s.delegate.get());
    s.launched = true;
    s.paused = false;
    if (!app.launch()) {
        log("the application did not start");
        return false;
    }
    return true;
}

void tearDown(State& s) {
    if (s.launched && eng::Application::hasInstance()) cancelTouches(s);
    s.touches.clear();
    // The delegate goes first: the caches it clears may hold engine objects
    // that need the application.
    if (eng::Application::hasInstance()) eng::Application::getInstance().setDelegate(nullptr);
    s.delegate.reset();
    uninstallShell();
    eng::Application::destroyInstance();
    s.view = nullptr;
    eng::AudioEngine::end();
    eng::HttpClient::destroyInstance();
    eng::SpriteFrameCache::destroyInstance();
    eng::TextureCache::destroyInstance();
    eng::AutoreleasePool::getInstance().drain();
    eng::FontFace::clearCache();
    eng::FileUtils::destroyInstance();
    s.launched = false;
    s.paused = false;
    s.hasSurface = false;
}

} // namespace

// --- Life ------------------------------------------------------------------------------------------------

bool NativeGame::create(const Config& config, std::unique_ptr<Shell> shell) {
    State& s = state();
    EngineLock engine(s);
    if (!engine.held()) {
        misuse(s, "create", "called from within a frame");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (s.created) {
            const bool first = s.reported.insert("create twice").second;
            if (first) log("create: the game is created already (destroy it first); the running game is kept");
            return false;
        }
        s.created = true;
        s.queue.clear();
        s.reported.clear();
    }
    s.config = config;
    s.shell = std::move(shell);
    return true;
}

void NativeGame::destroy() {
    State& s = state();
    EngineLock engine(s);
    if (!engine.held()) return misuse(s, "destroy", "called from within a frame");
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (!s.created) {
            const bool first = s.reported.insert("destroy twice").second;
            if (first) log("destroy: the game is not created; ignored");
            return;
        }
        s.created = false;
        s.queue.clear();
        s.reported.clear();
    }
    if (s.launched && s.hasSurface && !onRenderThread(s)) {
        log("destroy: called off the render thread; GL objects are left to the context's end");
    }
    tearDown(s);
    s.shell.reset();
    s.ended = false;
}

bool NativeGame::isCreated() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.created;
}

bool NativeGame::isLaunched() {
    State& s = state();
    EngineLock engine(s);
    return s.launched;
}

// --- Surface and frames ---------------------------------------------------------------------------------

void NativeGame::surfaceCreated() {
    State& s = state();
    if (!isCreated()) return misuse(s, "surfaceCreated", "the game is not created (before create or after destroy)");
    EngineLock engine(s);
    if (!engine.held()) return misuse(s, "surfaceCreated", "called from within a frame");
    const bool recreated = s.hasSurface && s.launched;
    s.hasSurface = true;
    s.renderThread = std::this_thread::get_id();
    // A second surface means the last context and its GL objects are gone.
    if (recreated) eng::Application::getInstance().notifyRendererRecreated(true);
}

void NativeGame::surfaceChanged(int width, int height, int dpi) {
    State& s = state();
    if (!isCreated()) return misuse(s, "surfaceChanged", "the game is not created (before create or after destroy)");
    EngineLock engine(s);
    if (!engine.held()) return misuse(s, "surfaceChanged", "called from within a frame");
    if (!s.hasSurface) return misuse(s, "surfaceChanged", "no surface was created");
    if (!onRenderThread(s)) return misuse(s, "surfaceChanged", "called off the render thread");
    if (width <= 0 || height <= 0) return misuse(s, "surfaceChanged", "the size is not positive");
    if (!s.launched) {
        if (!launch(s, width, height, dpi)) tearDown(s);
        return;
    }
    eng::Application::getInstance().setDPI(dpi > 0 ? dpi : 160);
    s.view->setFrameSize({static_cast<float>(width), static_cast<float>(height)});
}

void NativeGame::drawFrame(float seconds) {
    State& s = state();
    if (!isCreated()) return misuse(s, "drawFrame", "the game is not created (before create or after destroy)");
    EngineLock engine(s);
    if (!engine.held()) return misuse(s, "drawFrame", "called from within a frame");
    if (!s.launched) return misuse(s, "drawFrame", "the surface has no size yet (surfaceChanged launches the game)");
    if (!onRenderThread(s)) return misuse(s, "drawFrame", "called off the render thread");
    drainQueue(s);
    eng::Application& app = eng::Application::getInstance();
    app.mainLoop(seconds > 0 ? seconds : 0);
    if (app.isEnded()) s.ended = true;
}

bool NativeGame::hasEnded() { return state().ended; }

// --- Input and messages ----------------------------------------------------------------------------------

void NativeGame::touch(TouchPhase phase, int pointerId, float x, float y) {
    const char* call = phase == TouchPhase::DOWN ? "touchDown" : phase == TouchPhase::MOVE ? "touchMove" : "touchUp";
    State& s = state();
    enqueue(s, call, [&s, phase, pointerId, x, y] { applyTouch(s, phase, pointerId, x, y); });
}

void NativeGame::backKey() {
    State& s = state();
    enqueue(s, "backKey", [&s] { applyBackKey(s); });
}

namespace {
// Pause and resume on the render thread apply at once (a shell pauses the
// game just before its render thread stops); from any other thread they
// wait for the next frame.
void pauseOrResume(bool pause) {
    State& s = state();
    const char* call = pause ? "pause" : "resume";
    if (onRenderThread(s) && !IN_ENGINE) {
        EngineLock engine(s);
        if (!isCreatedLocked(s)) return misuse(s, call, "the game is not created (before create or after destroy)");
        drainQueue(s); // what came before goes first
        applyPause(s, pause);
        return;
    }
    enqueue(s, call, [&s, pause] { applyPause(s, pause); });
}
} // namespace

void NativeGame::pause() { pauseOrResume(true); }

void NativeGame::resume() { pauseOrResume(false); }

void NativeGame::callToGame(const std::string& function, const std::string& parameter) {
    State& s = state();
    enqueue(s, "callToGame", [function, parameter] { eng::PlatformChannel::nativeCallToGame(function, parameter); });
}

void NativeGame::setLanguage(const std::string& code) {
    State& s = state();
    bool late = false;
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.language = code;
        late = s.created;
    }
    // The texts are loaded when the application launches.
    if (late && isLaunched())
        log("setLanguage: the game runs already; \"%s\" applies from the next create", code.c_str());
}

// --- Audio support ------------------------------------------------------------------------------------------

namespace {
// The audio service is the engine's: only the thread that runs it may ask.
bool mayUseAudio(const char* call) {
    State& s = state();
    if (IN_ENGINE && onRenderThread(s)) return true;
    misuse(s, call, "called outside a frame of the render thread");
    return false;
}
} // namespace

void NativeGame::applyEffectVolume(int effectId, float volume) {
    if (mayUseAudio("setEffectVolume")) eng::AudioEngine::setEffectVolume(effectId, volume);
}

void NativeGame::applyEffectSeek(int effectId, float seconds) {
    if (mayUseAudio("seekEffectTo")) eng::AudioEngine::seekEffect(effectId, seconds);
}

void NativeGame::applyBackgroundMusicSeek(float seconds) {
    if (mayUseAudio("seekBackgroundMusicTo")) eng::AudioEngine::seekBackgroundMusic(seconds);
}

} // namespace jni
