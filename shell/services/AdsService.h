#pragma once
// The shell's ads: a simulated external banner and simulated rewarded video
// ads, answering as the phone's ad services would.
//
//   "initAds"       answers "onInitedAds" {"width"} with the banner's width in
//                   screen pixels, then "onReceivedAdsLoadedState" {"loaded": true};
//   "setAdsVisible" shows or hides the banner over the game;
//   "playVideoAd"   shows the ad screen and reports "onReceivedVideoAdState"
//                   {"state"}: "started", then "completed" and "ended" (COMPLETE),
//                   "started" and "ended" (SKIP), or "unavailable" alone.
//
// States are sent from the platform thread, in the order the screen reaches
// them. Handlers run on the platform thread.

#include "shell/DesktopPlatform.h"
#include "shell/overlay/ShellUi.h"

namespace shell {

class AdsService {
public:
    // `bannerWidth`: the banner's width in screen pixels.
    AdsService(ShellUi& ui, DesktopPlatform& platform, VideoAdChoice videoAds, int bannerWidth);

    void registerWith(DesktopPlatform& platform);

    // A banner of 300 units at 160 dots per inch, at most 40 % of the screen.
    static int bannerWidthFor(int screenWidth, int dpi);

private:
    ShellUi& _ui;
    DesktopPlatform& _platform;
    const VideoAdChoice _videoAds;
    const int _bannerWidth;
};

} // namespace shell
