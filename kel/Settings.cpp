/*
 * Keeps the shell's settings in static members and picks the clock that waits are measured on.
 */
#include "kel/Settings.h"

#include <chrono>

#include "engine/app/Application.h"

namespace kel {

std::string Settings::_bannerServerUrl;
std::string Settings::_webSiteUrl;
bool Settings::_gameTimeClock = false;

std::string Settings::_trimmed(const std::string& url) {
    // Strips every trailing slash, so a text of slashes alone becomes empty, meaning no address.
    std::string text = url;
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

double Settings::now() {
    if (_gameTimeClock) return eng::Application::getInstance().getTotalTime();
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceStart).count();
}

} // namespace kel
