/*
 * Turns requests into commands that change plain state on the main thread, where that state can
 * then be read without a lock. A toast, ad or board is up exactly while its optional holds a
 * value, and its clock lives inside it. Closing by timer, click or key goes through the same two
 * close functions, which clear the state before they call back. Drawing and the automation names
 * merely read this state.
 */
#include "shell/overlay/Overlay.h"

#include <cmath>

#include "shell/overlay/OverlayLayout.h"
#include "shell/overlay/OverlayView.h"

namespace shell {

Overlay::Overlay(bool headless, Timing timing) : _headless(headless), _timing(timing) {}

Overlay::~Overlay() = default;

// --- Requests (any thread) ---------------------------------------------------------------------

void Overlay::_post(std::function<void()> command) {
    // The lock covers just the queue. A request changes nothing visible until the next update().
    std::lock_guard<std::mutex> lock(_mutex);
    _commands.push_back(std::move(command));
}

void Overlay::showToast(const std::string& text) {
    // A new toast replaces the one on show and starts with its full time.
    _post([this, text] { _toast = Toast{text, _timing.toastSeconds}; });
}

void Overlay::setSpinnerVisible(bool visible) {
    _post([this, visible] { _spinnerVisible = visible; });
}

void Overlay::setBannerVisible(bool visible, int width) {
    _post([this, visible, width] {
        _bannerVisible = visible;
        _bannerWidth = width;
    });
}

void Overlay::playVideoAd(VideoAdChoice choice, bool sound, AdReport report) {
    _post([this, choice, sound, report = std::move(report)] {
        // Tested when the command runs, as _ad belongs to the main thread. A second ad is turned
        // down at once, not kept for later.
        if (_ad || choice == VideoAdChoice::UNAVAILABLE) {
            if (report) report("unavailable");
            return;
        }
        Ad ad;
        ad.choice = choice;
        ad.sound = sound;
        ad.report = report;
        _ad = std::move(ad);
    });
}

void Overlay::showBoard(BoardContent content, std::function<void()> closed) {
    _post([this, content = std::move(content), closed = std::move(closed)] {
        // The old board's callback runs before the new board takes its place, so each board shown
        // gets its closing call.
        if (_board) _closeBoard();
        _board = Board{content, 0, closed};
    });
}

// --- Main thread ---------------------------------------------------------------------------------

void Overlay::update(float dt) {
    std::vector<std::function<void()>> commands;
    {
        // The queue is swapped out so that the commands run without the lock: a callback that
        // makes a new request would otherwise block on the same mutex. Such a request waits for
        // the next update().
        std::lock_guard<std::mutex> lock(_mutex);
        commands.swap(_commands);
    }
    for (auto& command : commands) command();

    if (_toast) {
        _toast->remaining -= dt;
        if (_toast->remaining <= 0) _toast.reset();
    }
    // One turn per second, kept below 360: at 350 degrees a step of 0.05 s gives 368, which
    // becomes 8.
    if (_spinnerVisible) _spinnerAngle = std::fmod(_spinnerAngle + dt * 360.0f, 360.0f);

    if (_ad) {
        Ad& ad = *_ad;
        if (!ad.started) {
            // The first frame the screen is up.
            ad.started = true;
            if (ad.report) ad.report("started");
        } else {
            ad.elapsed += dt;
        }
        // A skipped ad goes from "started" to "ended" without "completed", and closes by itself in
        // a window too.
        if (ad.choice == VideoAdChoice::SKIP) {
            if (ad.elapsed >= _timing.skipAfterSeconds) _closeAd();
        } else {
            if (!ad.completed && ad.elapsed >= _timing.adSeconds) {
                ad.completed = true;
                if (ad.report) ad.report("completed");
            }
            // Checked apart from the completion above, so one long step can complete and close the
            // ad in the same update.
            if (ad.completed && _headless && ad.elapsed >= _timing.adSeconds + _timing.adAutoCloseSeconds) _closeAd();
        }
    }
    if (_board) {
        // The board's clock also runs while an ad lies over it.
        _board->elapsed += dt;
        if (_headless && _board->elapsed >= _timing.boardAutoCloseSeconds) _closeBoard();
    }
}

void Overlay::_closeAd() {
    if (!_ad) return;
    // The callback is moved out and the ad cleared first, so the callback already finds the screen
    // gone and does not run from inside an object being destroyed.
    AdReport report = std::move(_ad->report);
    _ad.reset();
    if (report) report("ended");
}

void Overlay::_closeBoard() {
    if (!_board) return;
    std::function<void()> closed = std::move(_board->closed);
    _board.reset();
    if (closed) closed();
}

bool Overlay::pressClose() {
    if (_ad) {
        _closeAd();
        return true;
    }
    if (_board) {
        _closeBoard();
        return true;
    }
    return false;
}

bool Overlay::handleEvent(const SDL_Event& event, const eng::Size& frame) {
    // Comes before the modal check because the press may have closed the last screen: Escape down
    // closes the ad, and Escape up then arrives with nothing showing.
    if (event.type == SDL_KEYUP && _keysTaken.erase(event.key.keysym.sym)) return true;
    if (!isModal()) return false;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MOUSEWHEEL: {
        // The screen lies over the whole game: every pointer event is ours.
        eng::Vec2 p(-1, -1);
        bool release = false;
        // SDL can report one tap both as a finger and as a mouse event. Counting both would close
        // the ad and then the board under it.
        if (event.type == SDL_MOUSEBUTTONUP && event.button.which != SDL_TOUCH_MOUSEID &&
            event.button.button == SDL_BUTTON_LEFT) {
            // SDL counts y down from the top, the layout up from the bottom: y 40 in a frame 600
            // high becomes 560. Finger positions below are fractions of the frame.
            p = {static_cast<float>(event.button.x), frame.height - static_cast<float>(event.button.y)};
            release = true;
        } else if (event.type == SDL_FINGERUP) {
            p = {event.tfinger.x * frame.width, (1.0f - event.tfinger.y) * frame.height};
            release = true;
        }
        if (release && overlay_layout::closeButton(frame).containsPoint(p)) pressClose();
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (event.type == SDL_KEYDOWN) _keysTaken.insert(key);
        if (key == SDLK_ESCAPE || key == SDLK_BACKSPACE || key == SDLK_AC_BACK) {
            // Repeats are ignored, so holding the key closes one screen, not the next one as well.
            if (event.type == SDL_KEYDOWN && !event.key.repeat) pressClose();
            return true;
        }
        // Game keys must not reach the game under the screen either.
        return true;
    }
    default: return false;
    }
}

bool Overlay::isAnythingVisible() const {
    return _toast.has_value() || _spinnerVisible || (_bannerVisible && _bannerWidth > 0) || isModal() ||
           _highlight.has_value();
}

void Overlay::draw(eng::Renderer& renderer, const eng::Size& frame, const eng::Rect& picture) {
    if (!isAnythingVisible() || frame.width <= 0 || frame.height <= 0) return;
    // The view is made on the first draw that shows something, and again after releaseNodes().
    if (!_view) _view = std::make_unique<OverlayView>();
    _view->draw(*this, renderer, frame, picture);
}

void Overlay::releaseNodes() { _view.reset(); }

// The view outlives what it drew, so visibility is checked to avoid handing out an old layout.
eng::Node* Overlay::getDrawnNodes() const { return _view && isAnythingVisible() ? _view->getRoot() : nullptr; }

std::string Overlay::getAdButtonName() const {
    if (!_ad) return {};
    return _ad->completed ? "video.close" : "video.skip";
}

std::string Overlay::getBoardButtonName() const { return _board ? _board->content.screen + ".close" : std::string(); }

// The ad comes first, in the same order as pressClose().
std::string Overlay::getActiveButtonName() const { return _ad ? getAdButtonName() : getBoardButtonName(); }

} // namespace shell
