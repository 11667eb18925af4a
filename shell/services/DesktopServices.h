#pragma once
// Every service of the desktop shell that answers the game's platform
// messages, registered on the shell's platform thread: links and the store
// page (LinkOpener), system messages and the busy indicator (the overlay's
// toast and spinner), the banner and video ads (AdsService) and the local
// game-services account (GameServicesAccount).
//
//   "showMessage" {"message"}      a toast over the game for a few seconds;
//   "setBusyAnimation" {"visible"} a spinner over the game while visible.
//
// The services must outlive the platform thread that calls them: destroy the
// DesktopPlatform (which joins it) first.

#include <memory>
#include <string>

#include "shell/overlay/ShellUi.h"

namespace shell {

class AdsService;
class DesktopPlatform;
class GameServicesAccount;
class LinkOpener;

struct ServicesConfig {
    bool headless = false;
    std::string dataDir;  // the writable directory, ending in "/"
    std::string storeUrl; // the game's store page
    VideoAdChoice videoAds = VideoAdChoice::COMPLETE;
    bool refuseSignIn = false;
    int bannerWidth = 300; // screen pixels
};

class DesktopServices {
public:
    DesktopServices(const ServicesConfig& config, ShellUi& ui, DesktopPlatform& platform);
    ~DesktopServices();

    LinkOpener& getLinkOpener() const { return *_links; }
    GameServicesAccount& getAccount() const { return *_account; }

private:
    std::unique_ptr<LinkOpener> _links;
    std::unique_ptr<AdsService> _ads;
    std::unique_ptr<GameServicesAccount> _account;
};

} // namespace shell
