/*
 * Runs platform calls and posted tasks from one queue on a worker thread, in the order they were
 * queued. A call's handler is looked up only when its task runs, so it may be registered after the
 * call was queued. One mutex guards the queue, the handlers and the busy and stopping flags.
 */
#include "shell/DesktopPlatform.h"

#include "engine/base/Log.h"
#include "engine/platform/PlatformChannel.h"

namespace shell {

// _thread is declared last, so the mutex, conditions and queue exist before _run uses them.
DesktopPlatform::DesktopPlatform() : _thread([this] { _run(); }) {}

DesktopPlatform::~DesktopPlatform() {
    uninstall();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void DesktopPlatform::install() {
    eng::PlatformChannel::setPlatformImplementation([this](const std::string& function, const std::string& parameter) {
        _enqueue([this, function, parameter] { _handle(function, parameter); });
    });
    _installed = true;
}

void DesktopPlatform::uninstall() {
    if (!_installed) return;
    eng::PlatformChannel::setPlatformImplementation(nullptr);
    _installed = false;
}

void DesktopPlatform::registerHandler(const std::string& function, Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _handlers[function] = std::move(handler);
}

void DesktopPlatform::post(std::function<void()> task) { _enqueue(std::move(task)); }

void DesktopPlatform::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(_mutex);
    // An empty queue is not enough, since the last task is popped before it runs. A task that
    // waits here would block forever, as _busy stays true until it returns.
    _idle.wait(lock, [this] { return _queue.empty() && !_busy; });
}

void DesktopPlatform::_enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queue.push_back(std::move(task));
    }
    _wake.notify_one();
}

void DesktopPlatform::_handle(const std::string& function, const std::string& parameter) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _handlers.find(function);
        // Copied so that the handler runs unlocked and may itself register handlers or post.
        if (it != _handlers.end()) handler = it->second;
    }
    if (!handler) {
        eng::logOnce(function, "no desktop service answers the platform call");
        return;
    }
    const Reply reply = [](const std::string& answer, const std::string& answerParameter) {
        eng::PlatformChannel::nativeCallToGame(answer, answerParameter);
    };
    handler(parameter, reply);
}

void DesktopPlatform::_run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_queue.empty()) break; // stopping, and every queued call is done
        std::function<void()> task = std::move(_queue.front());
        _queue.pop_front();
        _busy = true;
        lock.unlock();
        task();
        // Destroys the task's captures while unlocked and before waiters can see the queue as
        // idle.
        task = nullptr;
        lock.lock();
        _busy = false;
        if (_queue.empty()) _idle.notify_all();
    }
    _idle.notify_all();
}

} // namespace shell
