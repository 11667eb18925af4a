#include "kel/PlatformBridge.h"

#include "engine/app/Application.h"
#include "engine/platform/PlatformChannel.h"
#include "engine/time/Scheduler.h"

namespace kel {

std::map<std::string, PlatformBridge::Handler> PlatformBridge::_toGameCallbacks;

void PlatformBridge::callToPlatform(const std::string& function, const std::string& parameter) {
    eng::PlatformChannel::callToPlatform(function, parameter);
}

void PlatformBridge::callToGame(const std::string& function, const std::string& parameter) {
    // Never make the application from a shell thread: without one (start-up
    // or teardown) the message is dropped.
    if (!eng::Application::hasInstance()) return;
    // The queue of the engine is the only hand-over between the threads: the
    // task owns its copies, and the table is read on the main thread only.
    eng::Application::getInstance().getScheduler()->performInMainThread(
        [function, parameter] { _runToGame(function, parameter); });
}

void PlatformBridge::registerToGameCallback(const std::string& function, Handler handler) {
    eng::PlatformChannel::setGameEntry(&PlatformBridge::callToGame);
    _toGameCallbacks[function] = std::move(handler);
}

void PlatformBridge::unregisterToGameCallback(const std::string& function) { _toGameCallbacks.erase(function); }

void PlatformBridge::_runToGame(const std::string& function, const std::string& parameter) {
    auto it = _toGameCallbacks.find(function);
    if (it == _toGameCallbacks.end() || !it->second) return;
    // A copy: the handler may replace or remove itself.
    const Handler handler = it->second;
    handler(parameter);
}

} // namespace kel
