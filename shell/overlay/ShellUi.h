#pragma once
// What the desktop shell's services show over the game: a toast, a busy
// spinner, the simulated external banner, the simulated video-ad screen and
// the leaderboard or achievements screen. The services call these from the
// shell's platform thread; the overlay (Overlay.h) carries them out on the
// main thread and draws them over the running scene.
//
// Callbacks given here are called on the main thread.

#include <functional>
#include <string>
#include <vector>

namespace shell {

// How the simulated video ad goes (--video-ads).
enum class VideoAdChoice {
    COMPLETE,    // watched to the end: "started", "completed", then "ended" on closing
    SKIP,        // the viewer skips it after a moment: "started", "ended"
    UNAVAILABLE, // no ad to show: "unavailable"
};

// A leaderboard or achievements screen: a title and columns of lines.
struct BoardContent {
    struct Column {
        std::string heading;
        std::vector<std::string> lines;
    };
    std::string title;
    std::vector<Column> columns;
    // The screen's part of its close button's automation name ("<screen>.close").
    std::string screen = "board";
};

class ShellUi {
public:
    using AdReport = std::function<void(const std::string& state)>;

    virtual ~ShellUi() = default;

    // Any thread.
    virtual void showToast(const std::string& text) = 0;
    virtual void setSpinnerVisible(bool visible) = 0;
    // Width in screen pixels.
    virtual void setBannerVisible(bool visible, int width) = 0;
    // Shows the ad screen (choice COMPLETE or SKIP) and reports its states in
    // order; while another ad is on screen it reports "unavailable" instead.
    virtual void playVideoAd(VideoAdChoice choice, bool sound, AdReport report) = 0;
    // Shows the screen until it is closed, then calls `closed`. A new board
    // replaces one on screen (whose `closed` is called first).
    virtual void showBoard(BoardContent content, std::function<void()> closed) = 0;
};

} // namespace shell
