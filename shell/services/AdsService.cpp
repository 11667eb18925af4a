/*
 * Answers the game's ad messages with a simulated banner and simulated video ads. registerWith
 * installs the handlers, which turn a message into calls on ShellUi and send JSON answers back.
 * The video ad is the indirect case: its states arrive later on the main thread and are posted to
 * the platform's thread before they reach the game.
 */
#include "shell/services/AdsService.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/PlatformChannel.h"
#include "services/Json.h"

namespace shell {

AdsService::AdsService(ShellUi& ui, DesktopPlatform& platform, VideoAdChoice videoAds, int bannerWidth)
    : _ui(ui), _platform(platform), _videoAds(videoAds), _bannerWidth(bannerWidth) {}

int AdsService::bannerWidthFor(int screenWidth, int dpi) {
    const int natural = static_cast<int>(std::lround(300.0 * std::max(dpi, 1) / 160.0));
    // At 320 dpi the natural width is 600, but a screen 1280 wide limits it to 512. The result is
    // at least 1, even for a screen width of zero.
    return std::max(1, std::min(natural, static_cast<int>(screenWidth * 0.4)));
}

// The handlers capture this, so the service must outlive their use by the platform.
void AdsService::registerWith(DesktopPlatform& platform) {
    platform.registerHandler("initAds", [this](const std::string&, const DesktopPlatform::Reply& reply) {
        reply("onInitedAds", json::ObjectWriter().add("width", _bannerWidth).str());
        // The simulated banner has nothing to download.
        reply("onReceivedAdsLoadedState", json::ObjectWriter().add("loaded", true).str());
    });
    platform.registerHandler("setAdsVisible", [this](const std::string& parameter, const DesktopPlatform::Reply&) {
        bool visible = false;
        auto object = json::ObjectReader::parse(parameter);
        // A parameter that can't be read leaves the banner as it is.
        if (!object || !object->getBool("visible", visible)) return;
        _ui.setBannerVisible(visible, _bannerWidth);
    });
    platform.registerHandler("playVideoAd", [this](const std::string& parameter, const DesktopPlatform::Reply& reply) {
        auto state = [](const std::string& name) { return json::ObjectWriter().add("state", name).str(); };
        // Answered right here, because ShellUi::playVideoAd takes only COMPLETE or SKIP.
        if (_videoAds == VideoAdChoice::UNAVAILABLE) {
            reply("onReceivedVideoAdState", state("unavailable"));
            return;
        }
        bool sound = true;
        if (auto object = json::ObjectReader::parse(parameter)) object->getBool("sound", sound);
        DesktopPlatform* shellPlatform = &_platform;
        // The screen reports on the main thread; the shell answers from its own.
        _ui.playVideoAd(_videoAds, sound, [shellPlatform, state](const std::string& name) {
            const std::string parameterText = state(name);
            shellPlatform->post(
                [parameterText] { eng::PlatformChannel::nativeCallToGame("onReceivedVideoAdState", parameterText); });
        });
    });
}

} // namespace shell
