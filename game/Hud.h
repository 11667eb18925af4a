#pragma once
// The HUD of a run, drawn at screen resolution over the canvas: the
// creature's portrait with its health bar and firefly slots at the top left,
// the berry counter and the pause button at the top right, and a pin at the
// top edge that marks the creature while it flies above the screen.
//
// Elements that a tutorial introduces start hidden until that tutorial is
// completed: the portrait (dive), the health bar (crashes or obstacles), the
// firefly slots (fireflies) and the berry counter (berries); while the
// berries tutorial is open the pause button stands in the counter's place.
// The tutorials reveal them (reveal) and move the pause button to its
// resting place (getPauseButtonRestingY).
//
// Sizes are fractions of SCREEN_WIDTH, SCREEN_HEIGHT and UI_UNIT; all nodes
// are children of the scene's HUD layer and run on the engine's own clocks,
// so they go on while the run stands still. The Hud object only points at
// them (the layer owns them) and keeps the portrait's animations, which it
// releases when it goes. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Animation;
class ClippingRectangleNode;
class Node;
class Sprite;
} // namespace eng
namespace kel {
class Button;
}

class FastLabel;
class RunHost;

class Hud {
public:
    // Builds the HUD into `layer`; `onPause` is the pause button's action.
    Hud(RunHost& run, eng::Node* layer, std::function<void()> onPause);
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // Once per frame, paused or not: the creature's pin, the firefly slots,
    // the health bar and the berry count follow the run.
    void update();

    // World position (screen pixels) of firefly slot `index`, which must be
    // below GameLogic::getMaxNumFireflies(false).
    eng::Vec2 getFireflyViewPosition(int index) const;

    // A HUD button: the frame scaled to `width`, wobbling, pressed down to
    // 0.925 of its size, at touch priority 1.
    static kel::Button* createButton(const std::string& frame, float width, const std::function<void()>& action);

    // Makes the node visible and transparent at half its scale; after `delay`
    // seconds it fades in over `duration` while its scale springs back.
    static void reveal(eng::Node* node, float delay, float duration = 0.25f);

    // The portrait's frame animations by name ("speak": the portrait talks).
    eng::Animation* getAnimation(const std::string& name) const;

    eng::Sprite* getPortrait() const { return _portrait; }
    // UI_UNIT × 2.5 ÷ the portrait's width: the scale of the top-left sprites.
    float getPortraitScale() const { return _portraitScale; }
    eng::Sprite* getHealthBack() const { return _healthBack; }
    eng::ClippingRectangleNode* getHealthClip() const { return _healthClip; }
    eng::Sprite* getHealthFill() const { return _healthFill; }
    // Its scale is the health fraction the bar shows.
    eng::Node* getHealthScaleHolder() const { return _healthScaleHolder; }
    eng::Node* getFireflySlots() const { return _fireflySlots; }
    // The firefly sprites of the slots, in order.
    const std::vector<eng::Sprite*>& getFireflyViews() const { return _fireflyViews; }
    eng::Node* getBerryGroup() const { return _berryGroup; }
    FastLabel* getBerryLabel() const { return _berryLabel; }
    kel::Button* getPauseButton() const { return _pauseButton; }
    // The pause button's place below the berry counter.
    float getPauseButtonRestingY() const { return _pauseButtonY; }
    eng::Node* getCharacterPin() const { return _pin; }
    bool isCharacterPinShown() const { return _pinShown; }

    // Action tags: the pin's fade, a firefly slot's fade and the health bar's
    // scale.
    static constexpr int PIN_FADE_TAG = 0;
    static constexpr int SLOT_ACTION_TAG = 1;
    static constexpr int HEALTH_ACTION_TAG = 1;

private:
    void _buildPortrait();
    void _buildHealthBar();
    void _buildFireflySlots();
    void _buildBerryCounter();
    void _buildPauseButton(std::function<void()> onPause);
    void _buildCharacterPin();
    void _updatePin();
    void _updateFireflies();
    void _updateHealth();

    RunHost& _run;
    eng::Node* _layer;
    float _margin = 0;
    float _portraitScale = 1;
    eng::Node* _topLeft = nullptr;
    eng::Sprite* _portrait = nullptr;
    eng::Sprite* _healthBack = nullptr;
    eng::ClippingRectangleNode* _healthClip = nullptr;
    eng::Sprite* _healthFill = nullptr;
    eng::Size _healthSize;
    eng::Node* _healthScaleHolder = nullptr;
    eng::Node* _fireflySlots = nullptr;
    std::vector<eng::Sprite*> _fireflyViews;
    eng::Node* _berryGroup = nullptr;
    FastLabel* _berryLabel = nullptr;
    kel::Button* _pauseButton = nullptr;
    float _pauseButtonY = 0;
    eng::Node* _pin = nullptr;
    std::map<std::string, eng::Animation*> _animations; // retained

    int _shownFireflies = 0;
    int _shownHealth = 0;
    bool _pinShown = false;
};
