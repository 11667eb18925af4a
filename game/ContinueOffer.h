#pragma once
// The offer to continue a run whose health ran out: a card (popup id 2)
// with a sad creature, a refill button that pays berries and, when video
// ads were available when it was built, a video button, while the digits
// 5 … 1 count down above it. The countdown's end and the card's close
// button give up: the run ends with its results. Too few berries bring the
// not-enough-berries card (id 4), whose closing returns to the offer
// without a countdown; a video watched to the end brings the video-result
// card (id 6), whose closing or continue button goes on with the run.
//
// A rewarded video is asked for through the platform: the scene's buttons
// hold VIDEO_LOCK and the back key does nothing while it plays. Its states
// count only while a video this offer asked for plays: "started" clears
// the busy indicator; "completed" while the offer shows brings the
// video-result card; "ended" (and "unavailable", which also tells the
// player that there is no video) frees the buttons. Any other state, a
// state without a video, a second "completed" or one after the player gave
// up changes nothing, so that the run goes on only when paid for or
// watched.
//
// The cards, the countdown and the buttons are children of the scene's HUD
// layer (the layer owns them; this object points at them) and run on the
// engine's own clocks. Automation names: "continue.berries",
// "continue.video", "continue.close", "not_enough_berries.close",
// "video_result.continue", "video_result.close". Main thread only.

#include <functional>
#include <string>

namespace eng {
class Node;
}
namespace kel {
class Button;
}

class FastLabel;
class Popup;

class ContinueOffer {
public:
    static constexpr int POPUP_ID = 2;
    static constexpr int NOT_ENOUGH_BERRIES_POPUP_ID = 4;
    static constexpr int VIDEO_LOCK = 5;
    static constexpr int VIDEO_RESULT_POPUP_ID = 6;
    // The countdown's action on the countdown node.
    static constexpr int COUNTDOWN_ACTION_TAG = 5;
    static constexpr int COUNTDOWN_FROM = 5;

    struct Actions {
        std::function<void()> giveUp;      // the run ends with its results
        std::function<void()> continueRun; // paid or watched: the run goes on
    };

    // Builds the cards into `layer` (a child of the scene), hidden.
    ContinueOffer(eng::Node* layer, Actions actions);
    ContinueOffer(const ContinueOffer&) = delete;
    ContinueOffer& operator=(const ContinueOffer&) = delete;

    // Shows the offer at `price` berries, with the countdown or without it
    // (back from the not-enough-berries card).
    void show(bool countdown, int price);
    // The digits fade away and the countdown sound with them.
    void stopCountdown();
    // The card goes away in 0.25 s and the countdown stops.
    void hide();

    // The back key while the run is over: the not-enough-berries card goes
    // back to the offer, the video-result card goes on with the run. False
    // when neither shows (the key is the results' then).
    bool onBackKey();
    void onVideoAdState(const std::string& state);
    // From pressing the video button until the video ended or was unavailable.
    bool isVideoPlaying() const { return _videoPlaying; }

    Popup* getPopup() const { return _popup; }
    Popup* getNotEnoughBerriesPopup() const { return _notEnoughBerries; }
    Popup* getVideoResultPopup() const { return _videoResult; }
    eng::Node* getCountdownNode() const { return _countdown; }
    int getCountdownValue() const { return _countdownValue; }
    int getCountdownSound() const { return _countdownSound; }
    int getPrice() const { return _price; }
    kel::Button* getRefillButton() const { return _refill; }
    // Null when video ads were not available when the offer was built.
    kel::Button* getVideoButton() const { return _video; }

private:
    void _buildOffer();
    void _buildNotEnoughBerries();
    void _buildVideoResult();
    void _tick();
    void _giveUp();
    void _payWithBerries();
    void _watchVideo();
    void _backToOffer();
    void _continueAfterVideo();
    // Locks (or frees) every button of the scene with VIDEO_LOCK.
    void _lockScene(bool lock);

    eng::Node* _layer;
    Actions _actions;
    Popup* _popup = nullptr;
    Popup* _notEnoughBerries = nullptr;
    Popup* _videoResult = nullptr;
    eng::Node* _countdown = nullptr;
    kel::Button* _refill = nullptr;
    kel::Button* _video = nullptr;
    FastLabel* _priceLabel = nullptr;
    int _price = 0;
    int _countdownValue = 0;
    int _countdownSound = -1;
    bool _videoPlaying = false;
};
