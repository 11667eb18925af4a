#pragma once
// The shell's overlays over the running scene: toast, busy spinner, simulated
// external banner, video-ad screen, leaderboard screen and the game
// controller's highlight. Requests arrive
// from any thread (ShellUi) and are queued; the main thread applies them in
// update(), which also runs the overlays' clocks and calls their callbacks,
// and draws them with the engine's renderer at screen resolution in draw().
//
// In a window the ad and board screens wait for their close buttons (mouse,
// touch, Escape or Backspace) and take all pointer input while they show. In
// a headless run only a script can press a button: there the ad closes by
// itself a moment after it completed, the board after a few seconds.
//
// The close buttons carry automation names (kel::Button): "video.skip" until
// the ad completed, then "video.close"; "<screen>.close" for a board (e.g.
// "leaderboard.close", "achievements.close").
//
// Clocks run on the frames' delta times, so fixed-step runs are reproducible.

#include <SDL2/SDL.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "engine/base/Types.h"
#include "shell/overlay/ShellUi.h"

namespace eng {
class Node;
class Renderer;
} // namespace eng

namespace shell {

class OverlayView;

class Overlay : public ShellUi {
public:
    struct Timing {
        float toastSeconds = 3.0f;
        float adSeconds = 5.0f;          // until "completed"
        float skipAfterSeconds = 1.0f;   // SKIP: the viewer closes it then
        float adAutoCloseSeconds = 1.0f; // headless: closed this long after "completed"
        float boardAutoCloseSeconds = 3.0f;
    };

    explicit Overlay(bool headless, Timing timing);
    explicit Overlay(bool headless) : Overlay(headless, Timing{}) {}
    ~Overlay() override;

    // --- ShellUi (any thread) -----------------------------------------------------------
    void showToast(const std::string& text) override;
    void setSpinnerVisible(bool visible) override;
    void setBannerVisible(bool visible, int width) override;
    void playVideoAd(VideoAdChoice choice, bool sound, AdReport report) override;
    void showBoard(BoardContent content, std::function<void()> closed) override;

    // --- Main thread ------------------------------------------------------------------------
    // Applies the queued requests, then advances the clocks by dt seconds.
    void update(float dt);
    // Draws what is visible over the frame (after the scene); nothing at all
    // when no overlay shows.
    // `picture`: where the game's picture lies in the frame (the view's
    // viewport); the external banner sits in it.
    void draw(eng::Renderer& renderer, const eng::Size& frame, const eng::Rect& picture);
    // Pointer and key input while a screen shows; true when the overlay took
    // the event (the game must not get it). `frame` is the drawable size.
    // The release of a key pressed while a screen showed is taken too, also
    // after the press closed it (the back key would otherwise reach the game).
    bool handleEvent(const SDL_Event& event, const eng::Size& frame);
    // Closes what a close button would close (the ad screen, else the board).
    bool pressClose();
    // The game controller's highlight around the button it would press
    // (frame pixels, origin lower left), or none.
    void setHighlight(std::optional<eng::Rect> rect) { _highlight = rect; }
    const std::optional<eng::Rect>& getHighlight() const { return _highlight; }
    // Drops the drawing nodes (before the engine ends).
    void releaseNodes();
    // The nodes as the last draw laid them out, in frame pixels (origin lower
    // left); null while nothing shows or before the first draw.
    eng::Node* getDrawnNodes() const;

    // Automation names of the close buttons for the current state (empty
    // while that screen is not up), and of the one that a tap on the close
    // button's place presses now (the ad's lies over the board's).
    std::string getAdButtonName() const;
    std::string getBoardButtonName() const;
    std::string getActiveButtonName() const;

    // --- State (main thread) -------------------------------------------------------------------
    struct Toast {
        std::string text;
        float remaining = 0;
    };
    struct Ad {
        VideoAdChoice choice = VideoAdChoice::COMPLETE;
        bool sound = true;
        float elapsed = 0;
        bool started = false, completed = false;
        AdReport report;
    };
    struct Board {
        BoardContent content;
        float elapsed = 0;
        std::function<void()> closed;
    };
    const std::optional<Toast>& getToast() const { return _toast; }
    bool isSpinnerVisible() const { return _spinnerVisible; }
    float getSpinnerAngle() const { return _spinnerAngle; }
    bool isBannerVisible() const { return _bannerVisible; }
    int getBannerWidth() const { return _bannerWidth; }
    const std::optional<Ad>& getAd() const { return _ad; }
    const std::optional<Board>& getBoard() const { return _board; }
    const Timing& getTiming() const { return _timing; }
    bool isHeadless() const { return _headless; }
    bool isModal() const { return _ad.has_value() || _board.has_value(); }
    bool isAnythingVisible() const;

private:
    void _post(std::function<void()> command);
    void _closeAd();
    void _closeBoard();

    const bool _headless;
    const Timing _timing;

    std::mutex _mutex;
    std::vector<std::function<void()>> _commands;

    std::optional<Toast> _toast;
    bool _spinnerVisible = false;
    float _spinnerAngle = 0;
    bool _bannerVisible = false;
    int _bannerWidth = 0;
    std::optional<Ad> _ad;
    std::optional<Board> _board;
    std::optional<eng::Rect> _highlight;
    std::set<SDL_Keycode> _keysTaken; // pressed while a screen showed, not yet released
    std::unique_ptr<OverlayView> _view;
};

} // namespace shell
