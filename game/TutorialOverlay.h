#pragma once
// What a tutorial shows over the frozen run: four black layers that dim the
// screen outside a frame around what the tutorial explains, the frame
// itself, a speech bubble from the creature's portrait, an animated finger
// for the controls and a "tap to continue" label; and the timed hints that
// follow the dive and the layer switch while the run goes on.
//
// The overlay nodes live in the HUD layer at z-order 1, invisible until a
// tutorial shows them, and run on the engine's own clocks, so they animate
// while the run stands still. The hints run on a timer node registered on
// the run's own clock, so their time passes only while the run moves. The
// overlay decides nothing: the scene starts and completes tutorials and owns
// their state; this class only shows them. Sizes are fractions of
// SCREEN_WIDTH, SCREEN_HEIGHT and UI_UNIT. Main thread only.

#include <functional>
#include <string>

#include "engine/base/Types.h"

namespace eng {
class FiniteTimeAction;
class LayerColor;
class NinePatchSprite;
class Node;
class Sprite;
} // namespace eng

class FastLabel;
class Hud;
class RunHost;

class TutorialOverlay {
public:
    // Builds the overlay into `layer` (the HUD layer); `timerParent` takes
    // the hints' timer nodes (the scene).
    TutorialOverlay(RunHost& run, Hud& hud, eng::Node* layer, eng::Node* timerParent);
    TutorialOverlay(const TutorialOverlay&) = delete;
    TutorialOverlay& operator=(const TutorialOverlay&) = delete;

    // Shows tutorial `id` (a Tutorial constant): reveals the HUD element it
    // introduces, frames it, dims the rest, runs the finger of the controls
    // and reveals "tap to continue" after a second. The speech is separate
    // (showSpeech).
    void show(int id);
    // The tutorial's speech, its LOCALE text.
    static std::string speechText(int id);
    // Fades the frame, the dimming, the label and the finger out; the
    // finger's movement is first taken to its end, so the hints start from
    // where it stopped.
    void dismiss();

    // The speech bubble with `text` for `seconds` (0 or less: until hidden),
    // one UI unit lower when the firefly slots show under the portrait; the
    // portrait talks while it shows.
    void showSpeech(const std::string& text, float seconds, bool belowFireflySlots);
    void hideSpeech();

    // The timed hints after the dive (id 0) or the layer switch (id 1), on
    // the run's clock; `done` runs once they are over, and the timer node
    // removes itself. Other ids call `done` at once.
    void playHints(int id, std::function<void()> done);

    // Whether "tap to continue" shows fully opaque: only then does a touch
    // count for the tutorial.
    bool isTapToContinueShown() const;

    FastLabel* getTapToContinueLabel() const { return _tapToContinue; }
    eng::NinePatchSprite* getFrame() const { return _frame; }
    eng::Sprite* getFinger() const { return _finger; }
    eng::Node* getSpeechNode() const { return _speech; }
    FastLabel* getSpeechLabel() const { return _speechLabel; }
    eng::LayerColor* getDimmingLayer(int index) const { return _dimming[index]; }

    // Action tags: the overlay's animations and the portrait's talking.
    static constexpr int ACTION_TAG = 2;
    static constexpr int SPEAK_TAG = 3;

private:
    void _frameAround(const eng::Size& size, const eng::Vec2& centre, float frameDelay, float dimmingDelay);
    void _runFinger(const eng::Vec2& from, const eng::Vec2& to, bool releaseAgain);
    void _reveal(eng::Node* node, float baseScale, float delay);
    eng::Node* _startTimer();
    void _diveHints(eng::Node* timer, std::function<void()> done);
    void _switchHints(eng::Node* timer, std::function<void()> done);
    // The finger's or the frame's hint: shows and fades in, then `then`.
    void _fadeIn(eng::Node* node, eng::FiniteTimeAction* then);

    RunHost& _run;
    Hud& _hud;
    eng::Node* _layer;
    eng::Node* _timerParent;
    float _margin = 0;
    eng::LayerColor* _dimming[4] = {};
    eng::NinePatchSprite* _frame = nullptr;
    eng::Node* _speech = nullptr;
    eng::NinePatchSprite* _bubble = nullptr;
    FastLabel* _speechLabel = nullptr;
    eng::Sprite* _finger = nullptr;
    float _fingerScale = 1;
    FastLabel* _tapToContinue = nullptr;
    float _tapToContinueScale = 1;
};
