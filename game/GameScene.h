#pragma once
// The scene of one run: the rules (GameLogic), the world's backdrop and clock,
// the two terrain layers, the character and everything they place, driven
// from the scene's own per-frame update with its own action manager,
// scheduler and physics stepping, so that pausing, tutorial freezes and the
// slow motion after a death are single switches. The game world is drawn
// into a canvas smaller than the screen (see getCanvasSizeForGraphicsQuality)
// and shown stretched over it; the HUD layer is drawn at screen resolution on
// top. The same class serves as the graphics-quality test run.
//
// A run ends when the health is spent: after a second of slow motion the
// continue offer (ContinueOffer) comes, once the berries tutorial is done,
// else the results (ResultsPopup), whose buttons restart the run or leave
// for the shop. The scene is the running scene's GameServicesListener (the
// login state on entering and at the end of every run uploads the scores;
// the results' highscores button signs in) and VideoAdListener (the offer's
// rewarded video).
//
// The parts of the run see the scene through RunHost. A contact of the
// character with an animal or an item is answered at once inside the physics
// step; what it means for the run (statistics, quests, tutorials) comes back
// as a ContactRecord that the scene handles after each physics sub-step, so
// every effect keeps the sub-step it happened in.
//
// Ownership: the scene owns its GameLogic (made in init), the canvas, the
// blur effect and its action managers and schedulers; world, layers and
// character are children. Main thread only, except the terrain layers'
// workers (see TerrainLayer).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scene/Scene.h"
#include "game/ContactRecord.h"
#include "game/GameLogic.h"
#include "game/Quest.h"
#include "game/RunHost.h"
#include "services/GameServicesListener.h"
#include "services/VideoAdListener.h"

namespace eng {
class ActionManager;
class EventListener;
class ParticleSystem;
class PhysicsBody;
class PhysicsContact;
class PhysicsContactListener;
class RenderTexture;
class Scheduler;
class Event;
class Sprite;
class Touch;
enum class KeyCode;
} // namespace eng
namespace kel {
class ShaderEffect;
}

class Character;
class ContinueOffer;
class FastLabel;
class FriendPin;
class Hud;
class PausePopup;
class Popup;
class QuestPanel;
class ResultsPopup;
class TerrainLayer;
class TutorialOverlay;
class World;

class GameScene : public eng::Scene, public RunHost, public GameServicesListener, public VideoAdListener {
public:
    // testing: a graphics-quality test run at `quality`; a normal run reads
    // the quality from the player state.
    static GameScene* create(bool testing, float quality);
    bool init(bool testing, float quality);

    // Unloads every graphics set and loads set `gfxSet` (1..4): terrain, grass
    // and darkening textures, in-game sheets, season particle descriptions,
    // then the pools and caches of terrain, character, obstacles and items.
    static void preload(int gfxSet);

    // The canvas of a quality on the current screen: quality × SCREEN_WIDTH
    // and the height of the same aspect rounded up, each raised to an even
    // number, so that the canvas scaled to the screen's width covers it.
    static void getCanvasSizeForGraphicsQuality(float quality, int& width, int& height);
    // Shrinks a canvas larger than `maxSize` pixels either way (the device's
    // largest texture) to the largest even width within it and the height of
    // the screen's aspect; a canvas within the limit is left as it is.
    static void fitCanvasToTextureLimit(int maxSize, int& width, int& height);
    // The graphics set (1..4) that serves the canvas of that quality.
    static int getGfxSetForGraphicsQuality(float quality);

    // --- RunHost: what the parts of the run use ---------------------------------------
    GameLogic* getLogic() const override { return _logic.get(); }
    int getCanvasWidth() const override { return _canvasWidth; }
    int getCanvasHeight() const override { return _canvasHeight; }
    // The render texture the run is drawn into.
    eng::RenderTexture* getCanvas() const { return _canvas; }
    float getCanvasScaleFactor() const override;
    int getGfxSet() const override { return _gfxSet; }
    const std::string& getSeason() const override { return _season; }
    World* getWorld() const override { return _world; }
    TerrainLayer* getTerrainLayer(bool foreground) const override { return foreground ? _foreground : _background; }
    Character* getCharacter() const override { return _character; }
    const eng::Vec2& getCameraPosition() const override { return _cameraPosition; }
    float getCameraZoom() const override { return _cameraZoom; }
    eng::Node* getHudLayer() const override { return _hudLayer; }
    eng::Vec2 getHudFireflyViewPosition(int index) const override;
    void registerOnGameActionManagerAndScheduler(eng::Node* node) override;
    // The physics nodes are children of the scene, whose physics world the
    // update steps.
    void addPhysicsNode(eng::Node* node) override;
    void updateTerrainPhysicsBody(const std::vector<eng::Vec2>& points) override;
    // Shows tutorial `id` (a Tutorial constant) and freezes the run until it
    // is completed; ignored in a test run, while dying and while another
    // tutorial shows.
    void startTutorial(int id) override;
    // Completes the tutorial being shown (none: nothing): its flag is stored
    // at once, the overlay goes, the dive and the layer switch go on with
    // their hints, and the run moves again.
    void completeActiveTutorial();
    // Refreshes the quest panel's percentages and completions.
    void updateLogicQuests() override;
    eng::Node* createFloatingTextView(const std::string& text, const std::string& unit, float fontSize,
                                      FloatingTextDone done) override;

    // --- The run's state ------------------------------------------------------------------
    eng::Node* getCanvasContent() const { return _canvasContent; }
    float getAverageUpdateTime() const { return _averageUpdateTime; }
    bool isTesting() const { return _testing; }
    bool isPaused() const { return _paused; }
    bool isInputBlocked() const { return _inputBlocked; }
    int getActiveTutorial() const { return _activeTutorial; }
    int getDiveTouchId() const { return _diveTouchId; }
    bool isDying() const { return _dying; }
    int getDeaths() const { return _deaths; }
    float getTimeScale() const { return _timeScale; }

    // GameLogic::Host (and so RunHost)
    bool isRunningTutorialSequence() const override { return _runningTutorialSequence; }
    bool isDay() const override;

    eng::PhysicsBody* getGroundBody() const { return _groundBody; }

    // The run's statistics, counted from the contact records.
    void incrementCollectedBerries() { ++_collectedBerries; }
    void incrementCollectedFireflies() { ++_collectedFireflies; }
    void incrementHitObstacles() { ++_hitObstacles; }
    int getCollectedBerries() const { return _collectedBerries; }
    int getCollectedFireflies() const { return _collectedFireflies; }
    int getHitObstacles() const { return _hitObstacles; }

    // One camera step towards a character at `character` (its position in
    // its layer): the camera leads it by 0.3 canvas widths on the ground and
    // up to 0.9 high in the air, rises with it and zooms out to 0.5.
    static void stepCamera(eng::Vec2& camera, float& zoom, const eng::Vec2& character, int canvasWidth,
                           int canvasHeight, float step);

    // The score of a run (the results' formula; multipliers from GameLogic).
    static int computeScore(int distance, float highestJump, float farthestJump, int berries, int fireflies,
                            int obstacles);
    // The score of the last end of a run (for tests and statistics); -1
    // before. The number of runs this scene ended (0 or 1).
    int getLastScore() const { return _lastScore; }
    int getEndedRuns() const { return _endedRuns; }

    // --- Presentation ----------------------------------------------------------------------
    // The HUD, the tutorial overlay and the pause popup with the quest panel
    // (null in a test run).
    Hud* getHud() const { return _hud.get(); }
    TutorialOverlay* getTutorialOverlay() const { return _tutorialOverlay.get(); }
    PausePopup* getPausePopup() const { return _pausePopup; }
    // The sound id of the pause jingle; -1 when none plays.
    int getPauseJingle() const { return _pauseJingle; }
    // The sound id of the loop a tutorial plays while it shows; -1 when none.
    int getTutorialSound() const { return _tutorialSound; }
    // Lock id of the pause button while the run is dying.
    static constexpr int DYING_LOCK = 3;
    // The end of a run: the continue offer and the results (null in a test run).
    ContinueOffer* getContinueOffer() const { return _continueOffer.get(); }
    ResultsPopup* getResultsPopup() const { return _resultsPopup; }

    // VideoAdListener: the continue offer's rewarded video.
    void onReceivedVideoAdState(const std::string& state) override;

    // Input of the run (none before the third update): a touch on the left
    // half of the screen dives while it is held, one on the right half
    // switches the layer, so a second finger switches while the first dives;
    // the back key pauses and resumes; going to the background pauses.
    bool onTouchBegan(eng::Touch* touch);
    void onTouchEnded(eng::Touch* touch);
    // Only the back key counts, and its event goes no further.
    void onKeyReleased(eng::KeyCode key, eng::Event* event);
    void onEnterBackground();
    // A lost GL context brings the canvas back cleared, and a run that
    // stands still (paused, in a tutorial, at the end of dying) draws no
    // frame of it: it is drawn again, blurred again where it was.
    void onRendererRecreated();

    // --- Game services and friends ---------------------------------------------------------
    // Signed in, the results' highscores button shows; the leaderboards open
    // when the player asked for them, and a run that wants friends asks for
    // their best distances (once per run).
    void onReceivedGameServicesLoginState(bool loggedIn) override;
    // A friend's pin, hidden below the pause button until it is the nearest
    // friend ahead.
    void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                           const std::string& base64ImageData, int imageWidth, int imageHeight,
                                           int distance) override;
    // The pins in arrival order, and the one shown (null: none).
    const std::vector<FriendPin*>& getFriendPins() const { return _friendPins; }
    FriendPin* getNearestFriendPin() const { return _nearestFriendPin; }
    // Action tag of a pin's fades.
    static constexpr int FRIEND_PIN_FADE_TAG = 6;

    // Nodes in the scene graph below this scene (statistics).
    std::size_t countNodes() const;
    // Seconds the main thread waited for the terrain workers in the last update.
    double getLastTerrainWaitSeconds() const;
    // Seconds the last update spent simulating (without drawing the canvas)
    // and drawing the canvas.
    double getLastUpdateSeconds() const { return _lastUpdateSeconds; }
    double getLastCanvasDrawSeconds() const { return _lastCanvasDrawSeconds; }

    // The grass strip and tufts (for tests of the season change).
    eng::Node* getGrassTuftContainer() const { return _grassTufts; }
    eng::Sprite* getGrassStrip() const { return _grassStrip; }
    eng::Node* getParticleContainer() const { return _particleContainer; }
    eng::ParticleSystem* getParticleEmitter() const { return _particleEmitter; }

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    // Use create().
    GameScene() = default;

protected:
    ~GameScene() override;

private:
    friend class GameSceneTestSeam;

    // --- Run flow -------------------------------------------------------------------
    // The end of a run: the berry boost and quest reward, top distance,
    // score, highscore and totals into the player state, the login state
    // asked for (its answer uploads them), then the results.
    void _endGame();
    void _showGameOverPopup(int score, bool newHighscore);
    // The continue offer at the price of this death, with its countdown or
    // without (back from the not-enough-berries card).
    void _showContinueBeforeGameOverPopup(bool countdown);
    // Paid or watched: full health, and the run goes on where it stopped.
    void _continueBeforeGameOver();
    // The results' buttons.
    void _restart();
    void _onHighscores();
    // Leaves the run for the menu (opening on the shop with openShop): every
    // button of the scene is locked, the menu's background fades in over the
    // run, and a tenth of a second later the menu replaces the scene.
    void _gotoMenuScene(bool openShop);
    // The next season: particles, backdrop, terrain, grass, the player state.
    void _changeSeason();
    // Before the scene is replaced: a dive or layer switch left during its
    // hints is to be learnt again, the quests are written back, the ambient
    // sound fades.
    void _deinit();
    // Pauses or resumes the world, the character and both layers (their
    // sounds and music).
    void _delegatePausedState(bool paused);
    // The player's pause: stops the simulation, freezes the canvas and
    // shows the pause popup with its jingle; false resumes. Refused in the
    // first two updates and while dying.
    void _setPaused(bool paused);
    void _onPauseButton();
    // The pause popup's "to_menu": the quest reward of a completed pair,
    // the popup and its sounds away, and the run left for the menu.
    void _leaveToMenu();
    // Locks every button of the scene with lock -1 (the run is being left).
    void _lockAllButtons();
    // The back key while dying: the offer's cards answer it, else the
    // results count on fast once they show.
    void _onBackKeyWhileDying();
    // A touch or the back key asks the results to count fast once they show
    // fully opaque.
    void _requestResultsFastForward();
    // Whether the active tutorial's "tap to continue" shows fully opaque:
    // only then does a touch count for it.
    bool _isTapToContinueShown() const;
    // Fades the sound out in 0.5 s, stopping it, and forgets its id.
    static void _fadeOutSound(int& id);

    // --- Tutorials and friends ----------------------------------------------------------
    // The speech bubble for `seconds` (0 or less: until hidden).
    void _showTutorialSpeech(const std::string& text, float seconds);
    void _hideTutorialSpeech();
    // The end of the layer switch's hints: the real run starts at 0 m.
    void _finishTutorialSequence();
    // Shows the nearest friend ahead of the passed distance (the first to
    // arrive among equals), fading the previous one out.
    void _updateNearestFriend();
    // Every frame: the nearest pin's metres and its place along the top.
    void _updateFriendPins();

    // --- Quests -----------------------------------------------------------------------
    // The existing quests A and B (with openOnly, those not completed).
    std::vector<Quest*> _existingQuests(bool openOnly);
    // The quest panel shows the list (see QuestPanel::update).
    void _updateQuestDefinitions(const std::vector<Quest*>& quests, bool progressOnly);
    // The quests glide over the sky as a floating text.
    void _presentQuests(const std::vector<Quest*>& quests);
    // A quest's text as the panel shows it.
    std::string _generateQuestString(Quest* quest) const;
    // Blurs the canvas picture while the run stands still.
    void _freezeCanvas();
    // The season's particle emitter in the particle container.
    void _recreateParticleEmitter();
    // The end of a graphics-quality test run: lower quality again, or the
    // quality stored and the menu.
    void _finishGraphicsQualityTesting();
    // The four contact callbacks (phase 0 begin … 3 separate): the answer is
    // whether the bodies collide; the character's records wait in
    // _contactRecords.
    bool _handlePhysicsContact(int phase, eng::PhysicsContact& contact);
    // The statistics, quests and tutorials of the records the contacts left,
    // in their order; empties the list.
    void _handleContactRecords();

    void _buildCanvas();
    void _buildGrass();
    void _buildSunFlares();
    void _buildPresentation();
    void _updateFrameTimes(float dt);
    void _simulate(float dt, float step);
    void _updateCamera(float step);
    void _updateGrass();
    void _updateParticlesAndFlares();
    void _drawCanvas();
    void _watchHealth(float dt, float step);

    bool _testing = false;
    float _quality = 0;
    std::unique_ptr<GameLogic> _logic;
    int _questReward = 0;
    int _canvasWidth = 0, _canvasHeight = 0;
    eng::RenderTexture* _canvas = nullptr;        // child
    eng::Node* _canvasContent = nullptr;          // child
    kel::ShaderEffect* _blurEffect = nullptr;     // retained
    eng::ActionManager* _actionManager = nullptr; // retained
    eng::Scheduler* _scheduler = nullptr;         // retained
    int _gfxSet = 3;
    std::string _season = "spring";

    std::array<float, 60> _frameTimes{};
    bool _frameTimesFull = false;
    int _frameIndex = -1;
    float _averageUpdateTime = 0;
    bool _inputBlocked = true;

    World* _world = nullptr;
    eng::Node* _terrainContainer = nullptr;
    TerrainLayer* _background = nullptr;
    TerrainLayer* _foreground = nullptr;
    Character* _character = nullptr;
    eng::Node* _grassRoot = nullptr;
    eng::Node* _grassLayer = nullptr;
    eng::Node* _grassTufts = nullptr;
    eng::Sprite* _grassStrip = nullptr;
    int _lastTuftIndex = -1;
    eng::Vec2 _cameraPosition{0, 0};
    float _cameraZoom = 1;
    eng::Node* _particleContainer = nullptr;
    eng::ParticleSystem* _particleEmitter = nullptr; // child of the particle container
    eng::Node* _sunFlares = nullptr;
    eng::Node* _groundNode = nullptr;
    eng::PhysicsBody* _groundBody = nullptr; // owned by the ground node
    eng::Node* _hudLayer = nullptr;
    eng::Sprite* _menuBackground = nullptr;
    std::unique_ptr<Hud> _hud;
    PausePopup* _pausePopup = nullptr; // child of the HUD layer
    std::unique_ptr<QuestPanel> _questPanel;
    Quest _tutorialQuest; // the panel's text while the layer switch is not learnt
    int _pauseJingle = -1;
    int _tutorialSound = -1;
    // Shown over the HUD at the end of a run; null in a test run.
    ResultsPopup* _resultsPopup = nullptr; // child of the HUD layer
    std::unique_ptr<ContinueOffer> _continueOffer;
    std::unique_ptr<TutorialOverlay> _tutorialOverlay;
    Quest _tutorialSecondQuest;        // shown once the layer switch's hints are over
    bool _highscoresRequested = false; // the results' highscores button waits for the login state

    int _diveTouchId = -1;
    bool _paused = false;
    int _activeTutorial = -1;
    bool _runningTutorialSequence = false;
    bool _dying = false;
    bool _dyingHandled = false;
    float _timeScale = 1;
    int _deaths = 0;
    int _collectedBerries = 0;
    int _collectedFireflies = 0;
    int _hitObstacles = 0;
    int _berryBoostBonus = 0;
    int _lastScore = -1;
    int _endedRuns = 0;
    double _lastUpdateSeconds = 0;
    double _lastCanvasDrawSeconds = 0;

    std::vector<FriendPin*> _friendPins; // children of the HUD layer
    FriendPin* _nearestFriendPin = nullptr;
    bool _friendsWanted = false; // ask for friends on the next signed-in answer

    std::vector<ContactRecord> _contactRecords;              // left by the contacts of the current physics sub-step
    eng::PhysicsContactListener* _contactListener = nullptr; // retained between onEnter and onExit
    eng::EventListener* _touchListener = nullptr;
    eng::EventListener* _keyListener = nullptr;
    eng::EventListener* _backgroundListener = nullptr;
    eng::EventListener* _rendererListener = nullptr;
};
