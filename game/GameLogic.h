#pragma once
// The rules of the game: the values the upgrades buy, prices and score
// multipliers (static), and, for one run, where obstacles and items stand on
// the track and the run's two quests.
//
// One GameLogic belongs to each run; the game scene creates it when the run
// starts and deletes it when the run is torn down. The static functions read
// the player state (GameState) on every call, so a level bought in the shop
// counts at the next call. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "core/GameState.h"
#include "game/Quest.h"
#include "game/TerrainObjectData.h"

class GameLogic {
public:
    // What the rules ask of the run they belong to. The game scene implements
    // it; the rules keep a pointer, they do not own it.
    class Host {
    public:
        virtual ~Host() = default;
        // A tutorial sequence is running (no obstacles then).
        virtual bool isRunningTutorialSequence() const = 0;
        // The world's clock shows day (fireflies appear only by day).
        virtual bool isDay() const = 0;
    };

    // The terrain's placement function: (obstacle?, type name, x in metres).
    using PlaceCallback = std::function<void(bool obstacle, const std::string& type, float x)>;

    // Builds the run's placement state and quests (loading the open quests
    // from the player state, making two new ones when none is open) and
    // writes the quests back. A null host counts as "no tutorial sequence,
    // day".
    explicit GameLogic(Host* scene);
    GameLogic(const GameLogic&) = delete;
    GameLogic& operator=(const GameLogic&) = delete;

    // --- Upgrades, prices and multipliers ---------------------------------------------
    // Each value getter returns the value at the current level L, or with
    // `next` the gain value(L + 1) - value(L) that the next level would bring.
    static int getMaxHealth(bool next);
    static int getHealthPerLife(bool next);
    // Seconds between regeneration ticks; 0: no regeneration.
    static int getRegenerationInterval(bool next);
    static int getMaxNumFireflies(bool next);
    static float getIntensityPerFirefly(bool next);
    // The dive force is this × (-6) × the canvas width.
    static float getDiveAcceleration(bool next);
    // Percent chance to dodge an obstacle.
    static float getDodgeChance(bool next);
    // Percent less damage.
    static float getArmor(bool next);
    // Factor on the berries earned in a run.
    static float getBerryBoost(bool next);
    static int getHealthPerRegenerationTick() { return 5; }

    // Berries for the named upgrade's next level; -1 at the highest level.
    static int getPriceForUpgrade(const std::string& name);
    // Whether the player's berries buy the next level of any upgrade.
    static bool isAnyUpgradePurchasable();
    // Berries to continue the run after running out of health for the
    // `deaths`-th time in it.
    static int getRefillHealthPrice(int deaths);
    // The weight of a run statistic on the results screen.
    static int getScoreMultiplier(const std::string& statistic);

    static constexpr int MAX_UPGRADE_LEVEL = GameState::MAX_UPGRADE_LEVEL;

    // --- Placement --------------------------------------------------------------------
    // Asked by a terrain layer for its new structure from `start` to `end`
    // (metres) while the character has passed `distance` metres; places at
    // most one object of each kind through `place` and returns whether any
    // kind was due, so the layer asks again until it returns false.
    bool requestObjectToPlaceOnTerrain(bool foreground, float start, float end, float distance,
                                       const PlaceCallback& place);
    // Shifts the last obstacle and every item record by dx metres.
    void setLastObstacleAndItemDeltaXInMeters(float dx);

    // The spacing rules as functions of the passed distance in metres.
    static float obstacleIntervalAt(float distance);
    static float fireflyIntervalAt(float distance);
    static float lifeIntervalAt(float distance);
    static float berryIntervalAt(float distance);
    static int berryGroupSizeAt(float distance);

    // --- Quests -----------------------------------------------------------------------
    // The quest, or null when its slot is empty.
    Quest* getQuestA() { return _questA.isNone() ? nullptr : &_questA; }
    Quest* getQuestB() { return _questB.isNone() ? nullptr : &_questB; }
    // Records a statistic (added to the progress when `increment`, else the
    // new absolute value); true when a quest of that type exists.
    bool tryUpdateQuest(const std::string& type, int value, bool increment);
    // At least one quest exists and every existing quest is completed.
    bool areAllQuestsCompleted() const;
    // The berries for completing all quests, from the completed-quest count.
    static int getQuestRewardedNumBerries();
    // The amount of a new quest of that type at the completed-quest count.
    static int getQuestAmount(const std::string& type, int numCompletedQuests);
    // Writes the open quests back to the player state; completed ones and
    // empty slots are written empty.
    void reorganizeQuests();

private:
    float _getObstacleIntervalInMeters() const { return obstacleIntervalAt(_distance); }
    float _getFireflyIntervalInMeters() const { return fireflyIntervalAt(_distance); }
    float _getLifeIntervalInMeters() const { return lifeIntervalAt(_distance); }
    float _getBerryIntervalInMeters() const { return berryIntervalAt(_distance); }
    int _getBerryGroupSize() const { return berryGroupSizeAt(_distance); }

    bool _isRunningTutorialSequence() const { return _scene && _scene->isRunningTutorialSequence(); }
    bool _isDay() const { return !_scene || _scene->isDay(); }
    static bool _randomLayer();
    // Places one item of the type when its record is due; true when it was.
    bool _placeItem(const std::string& type, float interval, bool visible, bool foreground, float end,
                    bool obstacleHandled, const PlaceCallback& place);
    void _loadQuests();
    void _generateQuests();

    Host* _scene;
    float _distance = 0;
    std::string _lastObstacleType;
    float _lastObstaclePosition = 0;
    bool _obstacleLayer = true;
    std::map<std::string, TerrainObjectData> _itemRecords;

    Quest _questA;
    Quest _questB;
};
