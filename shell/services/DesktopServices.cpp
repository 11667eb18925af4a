/*
 * Creates the desktop services and connects them to the platform's messages. The constructor
 * builds the service objects, lets each register its own handlers, then adds two small handlers
 * that pass messages and the busy state straight to the overlay.
 */
#include "shell/services/DesktopServices.h"

#include "services/Json.h"
#include "shell/DesktopPlatform.h"
#include "shell/services/AdsService.h"
#include "shell/services/GameServicesAccount.h"
#include "shell/services/LinkOpener.h"

namespace shell {

DesktopServices::DesktopServices(const ServicesConfig& config, ShellUi& ui, DesktopPlatform& platform)
    : _links(std::make_unique<LinkOpener>(!config.headless, config.storeUrl)),
      _ads(std::make_unique<AdsService>(ui, platform, config.videoAds, config.bannerWidth)),
      _account(std::make_unique<GameServicesAccount>(config.dataDir, config.refuseSignIn, ui)) {
    // The objects exist before any handler that refers to them is registered.
    _links->registerWith(platform);
    _ads->registerWith(platform);
    _account->registerWith(platform);

    // Captures ui, not this, so ui must stay alive while the handler can be called. A message that
    // can't be read shows nothing.
    platform.registerHandler("showMessage", [&ui](const std::string& parameter, const DesktopPlatform::Reply&) {
        std::string message;
        auto object = json::ObjectReader::parse(parameter);
        if (object && object->getString("message", message)) ui.showToast(message);
    });
    platform.registerHandler("setBusyAnimation", [&ui](const std::string& parameter, const DesktopPlatform::Reply&) {
        bool visible = false;
        auto object = json::ObjectReader::parse(parameter);
        if (object && object->getBool("visible", visible)) ui.setSpinnerVisible(visible);
    });
}

// Defined here because the unique_ptr members need the complete service types, which the header
// only declares.
DesktopServices::~DesktopServices() = default;

} // namespace shell
