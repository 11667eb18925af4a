#pragma once
// The results of a run: a swinging card (popup id 1) that types the run's
// six statistics row by row beside their score multipliers, counts each
// value up, decorates itself with berries, peeking animals and fireflies
// after the run, shows the total, celebrates a new highscore with a ring of
// letters circling the card, and offers three buttons: restart, back to the
// shop and the highscores.
//
// The presentation runs on an action manager of its own, which only
// stepPresentation advances: the scene steps it once per frame while the
// run is over, twenty times faster once the player asked for it
// (requestFastForward). The card's own pop-up, the buttons' wobbling and
// the decorations that have arrived run on the engine's clocks at normal
// speed. Times below are seconds on that presentation clock from present();
// T is the bonus time: 1 per bonus tag shown (berry boost, completed
// quests) and 0.5 more when any was shown. Header at T + 0.4; rows at
// T + 0.8, 1.4, 2.0, 2.6, 3.2 and 3.8, the total at T + 5.1, each typed a
// byte per 0.02 s and then counted up in 0.5 s; the multipliers after
// T + 4.5 + 0.2 × the row's delay; the highscore ring at T + 5.5.
//
// Each row's typing plays a counting sound "game_over_popup_counter_0" … 3;
// the index goes on cycling across rows and across runs.
//
// Node names: "header", "label_<row>", "value_<row>", "multiplier_<row>",
// "result", "result_value", "result_equals", "button_restart",
// "button_back_to_shop", "button_highscores", "upgrade_marker", and the
// decorations "decoration_berry_<i>", "decoration_<animal>" (boar, bear,
// wolf in this order) and "decoration_firefly_<i>"; automation
// names "results.restart", "results.shop", "results.highscores".
//
// Ownership as for nodes; the popup holds a reference to its presentation
// clock. Main thread only.

#include <array>
#include <functional>
#include <string>

#include "ui/Popup.h"

namespace eng {
class ActionManager;
}
namespace kel {
class Button;
}

class FastLabel;
class InfoMarker;

class ResultsPopup : public Popup {
public:
    static constexpr int ID = 1;
    // The rows in the order they are shown; each is also the name of its
    // score multiplier (GameLogic::getScoreMultiplier).
    static constexpr std::array<const char*, 6> ROWS = {"passed_distance", "collected_berries", "highest_jump",
                                                        "farthest_jump",   "hit_obstacles",     "collected_fireflies"};
    // Each row's delay after T, and the total's.
    static constexpr std::array<float, 6> ROW_DELAYS = {0.8f, 1.4f, 2.0f, 2.6f, 3.2f, 3.8f};
    static constexpr float TOTAL_DELAY = 5.1f;
    static constexpr float FAST_FORWARD = 20;

    struct Actions {
        std::function<void()> restart;    // "restart"
        std::function<void()> backToShop; // "back_to_shop"
        std::function<void()> highscores; // "highscores", unless the platform is busy
    };

    // What the results of one run show.
    struct Run {
        int score = 0;
        bool newHighscore = false;
        int berryBoostBonus = 0;      // 0: no berry boost tag
        bool questsCompleted = false; // the quest reward tag
        int questReward = 0;
        float distance = 0, highestJump = 0, farthestJump = 0; // metres
        int berries = 0, obstacles = 0, fireflies = 0;
        bool upgradePurchasable = false; // the shop button's marker
    };

    // A new autoreleased popup, hidden, or null.
    static ResultsPopup* create(const Actions& actions);
    bool init(const Actions& actions);

    // Shows the results of the run (once per run).
    void present(const Run& run);
    // Restart and shop, or all three with the highscores button visible,
    // side by side under the card.
    void relocateButtons();
    void setHighscoresButtonVisible(bool visible);

    // Advances the presentation by dt (twenty times that once fast-forward
    // was asked for; the results jingle then fades out).
    void stepPresentation(float dt);
    // Fast-forward, asked for by a tap or the back key; taken only once the
    // card shows fully opaque.
    void requestFastForward();
    bool isFastForward() const { return _fastForward; }
    bool isOpaque() const;
    // The total has been counted up.
    bool hasCounted() const { return _counted; }
    // The bonus time of the presentation (0 before present()).
    float getBonusTime() const { return _bonusTime; }

    eng::ActionManager* getPresentationActionManager() const { return _presentation; }
    // "restart", "back_to_shop" or "highscores"; null for any other name.
    kel::Button* getButton(const std::string& name) const;
    InfoMarker* getUpgradeMarker() const { return _upgradeMarker; }
    // The front and back of the highscore ring (null without a new highscore)
    // and the node whose rotation turns it.
    eng::Node* getRingFront() const { return _ringFront; }
    eng::Node* getRingBack() const { return _ringBack; }
    eng::Node* getRing() const { return _ring; }
    int getJingle() const { return _jingle; }
    int getHighscoreSound() const { return _highscoreSound; }

    // The index of the next counting sound, 0 … 3, shared by all runs.
    static int getCounterSoundIndex() { return _counterSoundIndex; }

    // Use create().
    ResultsPopup() = default;

protected:
    ~ResultsPopup() override;

private:
    void _buildRows();
    void _buildButtons(const Actions& actions);
    kel::Button* _buildButton(const std::string& name, const std::string& automationName,
                              const std::function<void()>& action);
    // Everything on the presentation clock: the node and, optionally, all
    // below it.
    void _onPresentationClock(eng::Node* node);
    // A bonus tag that flies into a corner of the card; returns whether shown.
    void _showBonusTag(const std::string& textKey, int amount, float rotation, eng::Vec2 corner);
    // Types the row's label, then counts its value up; the multiplier (may be
    // null) fades in later. Calls done, if given, once the value is counted.
    void _animateResultLabel(float start, float delay, FastLabel* label, FastLabel* value, FastLabel* multiplier,
                             const std::function<void()>& done = {});
    void _decorateWithBerries(int berries);
    void _decorateWithAnimals(int obstacles);
    void _animalPopsOut(eng::Node* node, int index);
    void _decorateWithFireflies(int fireflies);
    // The firefly wanders about its place, forever.
    void _wander(eng::Node* sprite);
    void _buildHighscoreRing();
    void _fadeOutSounds();

    eng::ActionManager* _presentation = nullptr; // retained
    bool _fastForward = false;
    bool _counted = false;
    float _bonusTime = 0;
    int _jingle = -1;
    int _highscoreSound = -1;
    kel::Button* _restart = nullptr;
    kel::Button* _backToShop = nullptr;
    kel::Button* _highscores = nullptr;
    InfoMarker* _upgradeMarker = nullptr;
    eng::Node* _ringFront = nullptr;
    eng::Node* _ringBack = nullptr;
    eng::Node* _ring = nullptr;

    static int _counterSoundIndex;
};
