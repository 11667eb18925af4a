#include "engine/platform/PlatformChannel.h"

#include <atomic>

namespace eng {

namespace {

PlatformChannel::PlatformImplementation& platformImplementation() {
    static PlatformChannel::PlatformImplementation implementation;
    return implementation;
}

// Read by shell threads, written on the main thread: a plain function
// pointer in an atomic, so no lock is needed.
std::atomic<PlatformChannel::GameEntry> GAME_ENTRY{nullptr};

} // namespace

void PlatformChannel::setPlatformImplementation(PlatformImplementation implementation) {
    platformImplementation() = std::move(implementation);
}

bool PlatformChannel::hasPlatformImplementation() { return static_cast<bool>(platformImplementation()); }

bool PlatformChannel::callToPlatform(const std::string& function, const std::string& parameter) {
    // A copy: the implementation may replace itself while it runs.
    const PlatformImplementation implementation = platformImplementation();
    if (!implementation) return false;
    implementation(function, parameter);
    return true;
}

void PlatformChannel::setGameEntry(GameEntry entry) { GAME_ENTRY.store(entry, std::memory_order_release); }

void PlatformChannel::nativeCallToGame(std::string_view function, std::string_view parameter) {
    const GameEntry entry = GAME_ENTRY.load(std::memory_order_acquire);
    if (!entry) return;
    entry(std::string(function), std::string(parameter));
}

} // namespace eng
