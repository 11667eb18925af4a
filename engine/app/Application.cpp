/*
 * Runs the game one frame at a time and owns the objects a frame needs: scheduler, action manager,
 * event dispatcher, view, renderer and scenes. A scene change or an end request is only recorded
 * when it is made, and mainLoop acts on it at the start of a later call. Scene pointers carry a
 * reference that moves from the pending to the running slot. Shutdown empties both slots, clears
 * actions and callbacks and drains the pool, after which mainLoop does nothing.
 */
#include "engine/app/Application.h"

#include <cassert>
#include <ctime>

#include "engine/action/ActionManager.h"
#include "engine/base/Ref.h"
#include "engine/event/EventDispatcher.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/time/Scheduler.h"

namespace eng {

namespace {
Application* INSTANCE = nullptr;
} // namespace

Application& Application::getInstance() {
    if (!INSTANCE) INSTANCE = new Application();
    return *INSTANCE;
}

bool Application::hasInstance() { return INSTANCE != nullptr; }

void Application::destroyInstance() {
    if (!INSTANCE) return;
    // INSTANCE stays set until the object is deleted, so scene code that calls getInstance during
    // shutdown gets this object and doesn't create another.
    INSTANCE->_shutdown();
    delete INSTANCE;
    INSTANCE = nullptr;
}

Application::Application() {
    _scheduler = Scheduler::create();
    _scheduler->retain();
    _actionManager = ActionManager::create();
    _actionManager->retain();
    _eventDispatcher = std::make_unique<EventDispatcher>();
    // The pool lets go of the two autoreleased references at its next drain;
    // draining here would free objects that callers autoreleased before the
    // application existed and still use.
}

Application::~Application() {
    _eventDispatcher->removeAllEventListeners();
    // The renderer goes before the view, whose GL context it was created for.
    _renderer.reset();
    _view.reset();
    _actionManager->release();
    _scheduler->release();
}

// --- Delegate and lifecycle -------------------------------------------------------------

bool Application::launch() { return _delegate && _delegate->applicationDidFinishLaunching(); }

void Application::enterBackground() {
    if (_delegate) _delegate->applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (_delegate) _delegate->applicationWillEnterForeground();
}

// --- View -------------------------------------------------------------------------------------

void Application::setViewFactory(std::function<std::unique_ptr<View>(const std::string&)> factory) {
    _viewFactory = std::move(factory);
}

View* Application::createView(const std::string& title) {
    if (!_viewFactory) return nullptr;
    setView(_viewFactory(title));
    return _view.get();
}

void Application::setView(std::unique_ptr<View> view) {
    // Dropped before the old view is replaced, so no renderer outlives the view it belongs to.
    _renderer.reset();
    _view = std::move(view);
    if (_view) {
        if (_designSize.width > 0)
            _view->setDesignResolutionSize(_designSize.width, _designSize.height, ResolutionPolicy::SHOW_ALL);
        // Without a GL context there is no renderer, and drawScene then returns at once while
        // updates still run.
        if (_view->hasGLContext()) _renderer = std::make_unique<Renderer>();
    }
}

void Application::notifyRendererRecreated(bool contextLost) {
    // Without a renderer this block is skipped even after a loss, but programs are still reloaded
    // and the event is still sent.
    if (_renderer && contextLost) {
        _renderer->recreateDeviceObjects();
        Texture2D::restoreAll();
    }
    GLProgram::reloadAll(contextLost);
    _eventDispatcher->dispatchCustomEvent(EVENT_RENDERER_RECREATED);
}

void Application::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    _designSize = Size(width, height);
    if (_view) _view->setDesignResolutionSize(width, height, policy);
}

Size Application::getDesignResolutionSize() const { return _designSize; }

// --- Scenes ----------------------------------------------------------------------------------

void Application::runWithScene(Scene* scene) {
    assert(scene && !_runningScene && "runWithScene starts the first scene; use replaceScene afterwards");
    if (!scene) return;
    // Reached only where asserts are compiled out; a second call then acts as a scene replacement.
    if (_runningScene) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    // Set before onEnter so that code in it already sees this scene as the running one.
    _runningScene = scene;
    _runningScene->onEnter();
}

void Application::replaceScene(Scene* scene) {
    if (!scene) return;
    // Retained before the old pending scene is released, so passing the same scene twice can't
    // destroy it: its count goes up by one, then down by one. With several calls in one frame the
    // last scene wins.
    scene->retain();
    if (_nextScene) _nextScene->release();
    _nextScene = scene;
}

// Needs a pending scene; mainLoop checks for it. The reference taken in replaceScene passes to
// _runningScene, so nothing is retained here.
void Application::_setNextScene() {
    Scene* next = _nextScene;
    // Cleared before any scene code runs, so a replaceScene call from onExit or onEnter stays
    // pending for the next frame.
    _nextScene = nullptr;
    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = next;
    _runningScene->onEnter();
}

void Application::_shutdown() {
    if (_nextScene) {
        // The pending scene never entered, so it gets no onExit or cleanup.
        _nextScene->release();
        _nextScene = nullptr;
    }
    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
        _runningScene = nullptr;
    }
    // A node that runs an action without ever entering a scene is held by
    // the default action manager; let it go too, and every callback.
    _actionManager->removeAllActions();
    _scheduler->unscheduleAll();
    AutoreleasePool::getInstance().drain();
    _ended = true;
}

// --- Frame loop --------------------------------------------------------------------------------

void Application::mainLoop(float dt) {
    if (_ended) return;
    // Checked before _animating, so end() takes effect even while the loop is stopped.
    if (_ending) {
        _shutdown();
        return;
    }
    if (!_animating) return;
    if (_nextScene) _setNextScene();

    // Stored before the updates, so callbacks that ask for the delta time get this frame's value.
    _deltaTime = dt;
    _totalTime += dt;
    _scheduler->update(dt);
    _actionManager->update(dt);
    _scheduler->runPendingTasks();
    _eventDispatcher->dispatchCustomEvent(EVENT_AFTER_UPDATE);
    drawScene();
    ++_totalFrames;
    // Drained last, so objects autoreleased during the updates live until the frame is drawn.
    AutoreleasePool::getInstance().drain();
}

void Application::drawScene() {
    if (!_view || !_renderer) return;
    _renderer->beginFrame(_view->getFrameSize(), _view->getViewport(), getDesignResolutionSize(),
                          _runningScene && _runningScene->isOpaque());
    if (_runningScene) _runningScene->render(*_renderer);
    _renderer->endFrame();
    if (_postDrawHook) _postDrawHook();
    _view->swapBuffers();
}

std::int64_t Application::getRandomSeed() const {
    return _hasFixedSeed ? _fixedSeed : static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace eng
