#pragma once
// The application: owns the frame loop, the running scene, the main scheduler,
// action manager and event dispatcher, the view and the renderer.
//
// One frame (`mainLoop`): switch to a pending scene; the scheduler's update
// (per-frame hooks, keyed callbacks); the default action manager; the
// main-thread task queue; the after-update event; drawing; the autorelease
// pool. The shell polls input and dispatches it before each frame. Main
// thread only, except `Scheduler::performInMainThread`.

#include <functional>
#include <memory>
#include <string>

#include "engine/app/ApplicationDelegate.h"
#include "engine/base/Types.h"
#include "engine/platform/View.h"

namespace eng {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

// The custom event dispatched after the renderer was recreated (its GL
// context was lost and made anew, or a test simulates that). By the time it
// is dispatched every GL program has rebuilt itself in place (program states
// stay valid) and, after a real loss, textures have their pixels back
// (render targets come back cleared).
inline constexpr const char* EVENT_RENDERER_RECREATED = "event_renderer_recreated";

class Application {
public:
    // Name of the custom event dispatched after every frame's updates.
    static constexpr const char* EVENT_AFTER_UPDATE = "eng_after_update";

    static Application& getInstance();
    static bool hasInstance();
    // Ends the current application object (tests start afresh with it).
    static void destroyInstance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // --- Delegate and lifecycle -----------------------------------------------
    void setDelegate(ApplicationDelegate* delegate) { _delegate = delegate; }
    ApplicationDelegate* getDelegate() const { return _delegate; }
    // Calls the delegate's launch; false when it refused.
    bool launch();
    void enterBackground();
    void enterForeground();

    // --- View and renderer ---------------------------------------------------
    // The shell supplies how views are made; the game asks for one by title.
    void setViewFactory(std::function<std::unique_ptr<View>(const std::string& title)> factory);
    View* createView(const std::string& title);
    // Takes ownership. A view with a GL context gets a renderer.
    void setView(std::unique_ptr<View> view);
    View* getView() const { return _view.get(); }
    Renderer* getRenderer() const { return _renderer.get(); }
    // Rebuilds GL objects and dispatches EVENT_RENDERER_RECREATED. The shell
    // calls it with contextLost = true after it made a new GL context; tests
    // call it without, in the live context (programs are rebuilt, the rest is
    // kept).
    void notifyRendererRecreated(bool contextLost = false);

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const;
    // The design area in design units (origin and size); with show-all it is
    // the whole design resolution.
    Size getVisibleSize() const { return getDesignResolutionSize(); }
    Vec2 getVisibleOrigin() const { return {0, 0}; }

    // --- Scenes -------------------------------------------------------------
    // Runs the first scene at once.
    void runWithScene(Scene* scene);
    // Replaces the running scene between frames.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // Ends the application after the current frame.
    void end() { _ending = true; }
    // Between end() and the frame loop's call that shuts down, which draws nothing.
    bool isEnding() const { return _ending && !_ended; }
    bool isEnded() const { return _ended; }

    // --- Frame loop -----------------------------------------------------------
    // Runs one frame of dt seconds. Does nothing while the loop is stopped.
    void mainLoop(float dt);
    // Stops and restarts the frame loop (no frames, no updates meanwhile).
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    float getDeltaTime() const { return _deltaTime; }
    std::uint64_t getTotalFrames() const { return _totalFrames; }
    // Seconds of game time since launch (the sum of the frames' dt).
    double getTotalTime() const { return _totalTime; }
    // Draws the running scene and presents it (part of every frame).
    void drawScene();
    // Called after the scene is drawn and before the frame is presented: the
    // shell draws its overlays and takes screenshots there.
    void setPostDrawHook(std::function<void()> hook) { _postDrawHook = std::move(hook); }

    // --- Services --------------------------------------------------------------
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher& getEventDispatcher() { return *_eventDispatcher; }

    // --- Device ---------------------------------------------------------------
    void setCurrentLanguageCode(const std::string& code) { _languageCode = code; }
    const std::string& getCurrentLanguageCode() const { return _languageCode; }
    void setDPI(int dpi) { _dpi = dpi; }
    int getDPI() const { return _dpi; }
    // The seed for generators seeded "with the time at start": the wall clock in
    // seconds, unless the shell fixed a seed for a reproducible run.
    void setFixedRandomSeed(std::int64_t seed) {
        _fixedSeed = seed;
        _hasFixedSeed = true;
    }
    std::int64_t getRandomSeed() const;

private:
    Application();
    ~Application();

    void _setNextScene();
    void _shutdown();

    ApplicationDelegate* _delegate = nullptr;
    std::function<std::unique_ptr<View>(const std::string&)> _viewFactory;
    std::unique_ptr<View> _view;
    std::unique_ptr<Renderer> _renderer;
    Size _designSize;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    std::unique_ptr<EventDispatcher> _eventDispatcher;

    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr;    // retained
    bool _animating = true;
    bool _ending = false;
    bool _ended = false;
    float _deltaTime = 0;
    std::uint64_t _totalFrames = 0;
    double _totalTime = 0;

    std::string _languageCode = "en";
    int _dpi = 160;
    std::int64_t _fixedSeed = 0;
    bool _hasFixedSeed = false;
    std::function<void()> _postDrawHook;
};

} // namespace eng
