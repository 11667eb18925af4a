#pragma once
// Command-line options of the desktop shell.

#include <optional>
#include <string>
#include <vector>

namespace shell {

// A file to write once a given frame is drawn (--screenshot, --ui-dump).
struct FrameFileRequest {
    long frame = 0;
    std::string file;
};

struct Options {
    bool headless = false;
    long frames = -1;   // stop after this many frames; -1: run until closed
    double fixedDt = 0; // 0: wall clock
    std::optional<long long> seed;
    int width = 1280, height = 720;
    bool sizeGiven = false; // --size: a window opens at that size, not at the remembered one
    int dpi = 0;            // 0: from SDL (headless: 160)
    std::string lang;       // empty: from the environment
    std::string dataDir;    // empty: $XDG_DATA_HOME/velmora
    std::string assetsDir;  // empty: assets/ next to the binary
    std::string scriptFile;
    std::string statsFile;
    std::string demo; // an engine or toolkit demo instead of the game
    bool autoplay = false;
    double autoplayGiveUpAfter = 0; // seconds into each run; 0: never
    std::vector<FrameFileRequest> screenshots;
    std::vector<FrameFileRequest> uiDumps; // what the screen shows, as JSON
    // The desktop's platform services.
    std::string videoAds = "complete"; // complete | skip | unavailable
    bool refuseSignIn = false;         // --sign-in=refuse: every game-services sign-in fails
    std::string storeUrl;              // empty: $VELMORA_STORE_URL, else DEFAULT_STORE_URL
    // The maker's hosts, handed to the game (kel::Settings).
    std::string bannerUrl; // empty: $VELMORA_BANNER_URL, else DEFAULT_BANNER_URL
    std::string webUrl;    // empty: $VELMORA_WEB_URL, else DEFAULT_WEB_URL
    bool help = false;
    bool version = false;
};

// The game's store page when neither --store-url nor VELMORA_STORE_URL says.
inline constexpr const char* DEFAULT_STORE_URL = "https://velmora.example/store/com.velmora.game";
// The maker's banner server (the ads popup asks it for a banner) and web site
// (the ads popup's apps page, the legal pages) when neither the option nor
// the environment variable says.
inline constexpr const char* DEFAULT_BANNER_URL = "https://ads.velmora.example";
inline constexpr const char* DEFAULT_WEB_URL = "https://velmora.example";

// A setting of the shell: the option's value when one was given, else the
// environment variable's when it is set and not empty, else the default.
std::string resolveSetting(const std::string& option, const char* environmentVariable, const char* fallback);

// Parses argv. On an unknown or malformed option returns nothing and writes
// the reason into `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The usage text printed by --help and after a bad option.
std::string usageText();
// What --version prints: "velmora " and the version, one line.
std::string versionText();

} // namespace shell
