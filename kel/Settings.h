#pragma once
// Settings that the platform shell hands to the game at start-up, before the
// application launches: the addresses of the maker's banner server and web
// site, and which clock the game's waits are measured on. The game holds no
// address of its own; an empty address means there is none, and whatever
// would use it is skipped.
//
// The clock: a run whose frames advance by a fixed step (the shell's
// --fixed-dt) measures its waits in game time, the sum of the frames' steps,
// so that the same run is reproduced frame by frame; any other run measures
// them on the wall clock. Static members only; main thread only.

#include <string>

namespace kel {

class Settings {
public:
    Settings() = delete;

    // The banner server's base address, e.g. "https://ads.example.com" (no
    // trailing "/"); the ads popup asks it for a banner.
    static void setBannerServerUrl(const std::string& url) { _bannerServerUrl = _trimmed(url); }
    static const std::string& getBannerServerUrl() { return _bannerServerUrl; }
    // The maker's web site's base address (no trailing "/"): the apps page and
    // the legal pages are paths below it.
    static void setWebSiteUrl(const std::string& url) { _webSiteUrl = _trimmed(url); }
    static const std::string& getWebSiteUrl() { return _webSiteUrl; }

    // True: waits count game time (fixed-step runs). Default false.
    static void setGameTimeClock(bool on) { _gameTimeClock = on; }
    static bool isGameTimeClock() { return _gameTimeClock; }
    // Seconds on the game's clock: the wall clock (a steady one, from an
    // arbitrary start, with fractions, so that setting the system's time does
    // not shorten or stretch a wait), or the application's game time since
    // launch when the game-time clock is on.
    static double now();

private:
    static std::string _trimmed(const std::string& url);

    static std::string _bannerServerUrl;
    static std::string _webSiteUrl;
    static bool _gameTimeClock;
};

} // namespace kel
