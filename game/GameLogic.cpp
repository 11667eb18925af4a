/*
 * Turns saved upgrade levels into values, prices and score weights, and keeps the placement
 * records and the two quests of one run. The static getters read GameState on each call and hold
 * no state. A placement request compares a kind's last position with an interval that depends on
 * the passed distance, reports what is due through the callback and moves the record forward, so
 * repeated requests for one structure run dry. Quests are loaded or drawn at construction,
 * advanced by statistic name during the run, and go back to the player state through
 * reorganizeQuests().
 */
#include "game/GameLogic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameState.h"
#include "engine/io/Random.h"
#include "game/Tutorial.h"

namespace {

// Nearest integer, halves away from zero.
int rnd(float x) { return static_cast<int>(std::round(x)); }

// The upgrade formulas pass level + 1 as the base, so at level 0 the power is 1 whatever the
// exponent and the value is the plain sum of the formula's constants.
float power(int base, float exponent) { return std::pow(static_cast<float>(base), exponent); }

// The value of an upgrade at its current level, or the gain of its next level.
template <typename Formula>
auto upgradeValue(const char* upgrade, bool next, Formula formula) {
    // The gain is the difference of two finished values, rounding included. With health_per_life
    // at level 0 the formula gives 15 and at level 1 it gives 17, so `next` returns 2.
    const int level = GameState::getUpgrade(upgrade);
    return next ? formula(level + 1) - formula(level) : formula(level);
}

const char* const OBSTACLE_TYPES[] = {"bear", "boar", "wolf"};
const char* const ITEM_TYPES[] = {"firefly", "life", "berry"};

// Obstacles keep away from the start of the track.
constexpr float NO_OBSTACLES_BEFORE = 200;
// Items end this far before the end of a structure.
constexpr float ITEM_END_MARGIN = 2;
// An item closer than this to an obstacle of the same request moves back.
constexpr float OBSTACLE_CLEARANCE = 2;
// Larger than the clearance, so one shift is enough: an item less than 2 m from the obstacle on
// either side ends up 2 to 6 m before it.
constexpr float OBSTACLE_AVOIDANCE_SHIFT = 4;
// Items stand up to this much before their due position.
constexpr float ITEM_JITTER = 4;
constexpr float BERRY_SPACING = 1.5f;

// The quest level of the completed-quest count c: ceil(c / 2) + 1.
int questLevel(int numCompletedQuests) { return (std::max(numCompletedQuests, 0) + 1) / 2 + 1; }

// The distance factor of the spacing rules.
float distanceFactor(float distance) { return (distance < 10000 ? distance : 10000.0f) / 1100.0f; }

} // namespace

// --- Upgrades, prices and multipliers -------------------------------------------------------

int GameLogic::getMaxHealth(bool next) {
    // Level 0 gives rnd(4.05) + 46 = 50, level 1 gives rnd(7.3) + 46 = 53.
    return upgradeValue("max_health", next, [](int l) { return rnd(4.05f * power(l + 1, 0.85f)) + 46; });
}

int GameLogic::getHealthPerLife(bool next) {
    return upgradeValue("health_per_life", next, [](int l) { return rnd(4.0f * power(l + 1, 0.7f)) + 11; });
}

int GameLogic::getRegenerationInterval(bool next) {
    // Level 0 means no regeneration, so its gain is the whole first interval: 25 - 0 = 25. From
    // level 1 on a level shortens the interval and the gain is -1.
    return upgradeValue("regeneration", next, [](int l) { return l == 0 ? 0 : 26 - l; });
}

int GameLogic::getMaxNumFireflies(bool next) {
    // Integer division: a further firefly comes with each fifth level. Going from level 3 to 4
    // gains 0, from 4 to 5 gains 1.
    return upgradeValue("fireflies", next, [](int l) { return 5 + l / 5; });
}

float GameLogic::getIntensityPerFirefly(bool next) {
    // Reads the same upgrade as getMaxNumFireflies(), so one purchase raises both the number and
    // the intensity.
    return upgradeValue("fireflies", next, [](int l) { return 0.22f + 0.075f * power(l + 1, 0.6f); });
}

float GameLogic::getDiveAcceleration(bool next) {
    return upgradeValue("acceleration", next, [](int l) { return 0.34f + 0.055f * power(l + 1, 0.65f); });
}

float GameLogic::getDodgeChance(bool next) {
    // Subtracting the 10 makes level 0 exactly zero; level 1 gives about 4.4 percent.
    return upgradeValue("dodge_chance", next, [](int l) { return 10.0f * power(l + 1, 0.53f) - 10.0f; });
}

float GameLogic::getArmor(bool next) {
    return upgradeValue("armor", next, [](int l) { return 6.0f * power(l + 1, 0.7f) - 6.0f; });
}

float GameLogic::getBerryBoost(bool next) {
    return upgradeValue("berry_boost", next, [](int l) { return 1.0f + 0.05f * static_cast<float>(l); });
}

// Level 0 costs rnd(3 + 7) = 10 berries, level 1 costs rnd(7.39 + 7) = 14. A negative level is
// priced like level 0.
int GameLogic::getPriceForUpgrade(const std::string& name) {
    const int level = GameState::getUpgrade(name);
    if (level >= MAX_UPGRADE_LEVEL) return -1;
    return rnd(3.0f * power(std::max(level, 0) + 1, 1.3f) + 7.0f);
}

bool GameLogic::isAnyUpgradePurchasable() {
    const int berries = GameState::getNumBerries();
    return std::any_of(GameState::UPGRADE_NAMES.begin(), GameState::UPGRADE_NAMES.end(), [&](const std::string& name) {
        const int price = getPriceForUpgrade(name);
        // The -1 of a fully bought upgrade has to be excluded here, since any balance from zero up
        // would pass the comparison with it.
        return price != -1 && berries >= price;
    });
}

int GameLogic::getRefillHealthPrice(int deaths) {
    // Rounding happens in units of five, so prices are multiples of 5: 50 for the first death, 65
    // for the second (67.15 / 5 = 13.43, rounded to 13).
    return 5 * rnd((35.0f + 15.0f * power(std::max(deaths, 0), 1.1f)) / 5.0f);
}

int GameLogic::getScoreMultiplier(const std::string& statistic) {
    static const std::map<std::string, int> MULTIPLIERS = {{"highest_jump", 10},
                                                           {"farthest_jump", 10},
                                                           {"collected_berries", 20},
                                                           {"collected_fireflies", 20},
                                                           {"hit_obstacles", 10}};
    auto it = MULTIPLIERS.find(statistic);
    // A statistic without an entry weighs 1.
    return it == MULTIPLIERS.end() ? 1 : it->second;
}

// --- Construction ------------------------------------------------------------------------------

GameLogic::GameLogic(Host* scene) : _scene(scene) {
    _obstacleLayer = _randomLayer();
    for (const char* type : ITEM_TYPES) _itemRecords[type] = TerrainObjectData{0, _randomLayer()};
    // Loading comes first and the write-back second: that saves freshly drawn quests at once and
    // clears stored slots that _loadQuests() rejected.
    _loadQuests();
    reorganizeQuests();
}

bool GameLogic::_randomLayer() { return eng::randomInt(0, 1) == 1; }

// --- Placement -----------------------------------------------------------------------------------

float GameLogic::obstacleIntervalAt(float distance) {
    // Obstacles move closer together as the run goes on: 40 m apart at distance 0 and 6 m from
    // 10000 m on, where the factor stops growing (9.09 to the power 1.6 rounds to 34).
    return 40.0f - static_cast<float>(rnd(std::pow(distanceFactor(distance), 1.6f)));
}

float GameLogic::fireflyIntervalAt(float distance) {
    // Fireflies grow rarer with the distance, from 20 m apart to 103 m at 10000 m and beyond.
    return static_cast<float>(rnd(std::pow(distanceFactor(distance), 2.0f)) + 20);
}

float GameLogic::lifeIntervalAt(float distance) {
    return static_cast<float>(rnd(std::pow(distanceFactor(distance), 2.5f)) + 60);
}

float GameLogic::berryIntervalAt(float) { return 25.0f; }

int GameLogic::berryGroupSizeAt(float distance) {
    const float d = std::clamp(distance, 0.0f, 10000.0f);
    // The cast truncates, and results below 2 count as a single berry. At 0 m the formula gives
    // -1, hence 1 berry; pairs start at about 600 m, and 10000 m gives 5.59, hence 5.
    const int g = static_cast<int>(std::pow(d, 0.28f) * 0.5f - 1.0f);
    return g < 2 ? 1 : g;
}

bool GameLogic::requestObjectToPlaceOnTerrain(bool foreground, float start, float end, float distance,
                                              const PlaceCallback& place) {
    // Has to be stored before anything else, because the interval and group-size helpers below and
    // _placeItem() read _distance.
    _distance = distance;
    bool handled = false;

    bool obstacleHandled = false;
    // The obstacle is tried before the items, which then keep clear of its position. It stands at
    // the start of the structure, so the spacing is measured from there and not from the end.
    if (_obstacleLayer == foreground && start - _lastObstaclePosition >= _getObstacleIntervalInMeters() &&
        start > NO_OBSTACLES_BEFORE && GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER) &&
        !_isRunningTutorialSequence()) {
        std::vector<const char*> candidates;
        // Leaving out the last type keeps the same obstacle from coming twice in a row. For the
        // first one nothing is left out, since the last type is still empty.
        for (const char* type : OBSTACLE_TYPES) {
            if (type != _lastObstacleType) candidates.push_back(type);
        }
        _lastObstacleType =
            candidates[static_cast<std::size_t>(eng::randomInt(0, static_cast<int>(candidates.size()) - 1))];
        place(true, _lastObstacleType, start);
        _lastObstaclePosition = start;
        // While the passed distance is 0 the next obstacle stays on this layer; afterwards the
        // layer is drawn anew.
        if (distance != 0) _obstacleLayer = _randomLayer();
        obstacleHandled = handled = true;
    }

    const bool fireflies = _isDay() && GameState::isTutorialCompleted(Tutorial::LIVES);
    // The |= evaluates the call even when something was already handled, so one request tries all
    // kinds. A short-circuiting || would skip the items after an obstacle.
    handled |= _placeItem("firefly", _getFireflyIntervalInMeters(), fireflies, foreground, end, obstacleHandled, place);

    const bool lives =
        GameState::isTutorialCompleted(Tutorial::CRASHES) || GameState::isTutorialCompleted(Tutorial::OBSTACLES);
    handled |= _placeItem("life", _getLifeIntervalInMeters(), lives, foreground, end, obstacleHandled, place);

    TerrainObjectData& berry = _itemRecords["berry"];
    if (berry.foreground == foreground && (end - ITEM_END_MARGIN) - berry.position >= _getBerryIntervalInMeters()) {
        const int group = _getBerryGroupSize();
        // The group is laid out to end one spacing before the due position. With the last berry at
        // 100 and a group of 5, berries stand at 117.5, 119, 120.5, 122 and 123.5.
        float x = berry.position + _getBerryIntervalInMeters() - BERRY_SPACING * static_cast<float>(group);
        if (obstacleHandled && std::fabs(_lastObstaclePosition - x) < OBSTACLE_CLEARANCE) x -= OBSTACLE_AVOIDANCE_SHIFT;
        const bool berries = GameState::isTutorialCompleted(Tutorial::FIREFLIES);
        for (int i = 0; i < group; ++i) {
            if (berries) place(false, "berry", x);
            // The record finishes on the last berry of the group, from which the next interval is
            // counted.
            berry.position = x;
            x += BERRY_SPACING;
        }
        if (distance != 0) berry.foreground = _randomLayer();
        handled = true;
    }
    return handled;
}

bool GameLogic::_placeItem(const std::string& type, float interval, bool visible, bool foreground, float end,
                           bool obstacleHandled, const PlaceCallback& place) {
    TerrainObjectData& record = _itemRecords[type];
    // With an interval of 60 and the last item at 100, the item is due once the structure reaches
    // 162, and it is placed between 156 and 160.
    if (record.foreground != foreground || (end - ITEM_END_MARGIN) - record.position < interval) return false;
    float x = record.position + interval - eng::randomReal(0.0f, ITEM_JITTER);
    if (obstacleHandled && std::fabs(_lastObstaclePosition - x) < OBSTACLE_CLEARANCE) x -= OBSTACLE_AVOIDANCE_SHIFT;
    // The record advances also when nothing is shown, so the spacing is
    // used up without an object.
    if (visible) place(false, type, x);
    record.position = x;
    if (_distance != 0) record.foreground = _randomLayer();
    return true;
}

void GameLogic::setLastObstacleAndItemDeltaXInMeters(float dx) {
    // Obstacle and item records shift by the same amount, because the clearance test compares them
    // with each other.
    _lastObstaclePosition += dx;
    for (const char* type : ITEM_TYPES) _itemRecords[type].position += dx;
}

// --- Quests ----------------------------------------------------------------------------------------

void GameLogic::_loadQuests() {
    Quest slots[GameState::NUM_QUEST_SLOTS];
    for (int i = 0; i < GameState::NUM_QUEST_SLOTS; ++i) {
        slots[i] =
            Quest{GameState::getQuestType(i), GameState::getQuestAmount(i), GameState::getQuestProgress(i), false};
        // A damaged slot (a type no statistic counts, or nothing to reach)
        // could never be completed and would hold back the reward for ever.
        if (slots[i].amount < 1 || getQuestAmount(slots[i].type, 0) == 0) slots[i] = Quest{};
        // An open quest's progress lies below its amount.
        slots[i].progress = std::clamp(slots[i].progress, 0, std::max(slots[i].amount - 1, 0));
    }
    // A single open quest moves up into _questA, wherever it was stored; reorganizeQuests() then
    // writes it to the first slot.
    if (!slots[0].isNone()) {
        _questA = slots[0];
        if (!slots[1].isNone()) _questB = slots[1];
    } else if (!slots[1].isNone()) {
        _questA = slots[1];
    }
    if (_questA.isNone() && _questB.isNone() && GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER))
        _generateQuests();
}

void GameLogic::_generateQuests() {
    std::vector<std::string> candidates = {"high_jump", "far_jump"};
    if (GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER)) candidates.push_back("distance");
    if (GameState::isTutorialCompleted(Tutorial::FIREFLIES)) candidates.push_back("fireflies");
    if (GameState::isTutorialCompleted(Tutorial::LIVES)) candidates.push_back("lifes");
    if (GameState::isTutorialCompleted(Tutorial::BERRIES)) candidates.push_back("berries");
    if (GameState::isTutorialCompleted(Tutorial::OBSTACLES)) candidates.push_back("obstacles");

    const int completed = GameState::getNumCompletedQuests();
    for (Quest* quest : {&_questA, &_questB}) {
        *quest = Quest{};
        if (candidates.empty()) continue;
        const auto index = static_cast<std::size_t>(eng::randomInt(0, static_cast<int>(candidates.size()) - 1));
        quest->type = candidates[index];
        // The drawn type leaves the list, so the two quests have different types. tryUpdateQuest()
        // depends on that, as it stops at the first match.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
        quest->amount = getQuestAmount(quest->type, completed);
    }
}

// Amounts other than the distance are multiples of 5. With no quest completed (n = 1) they are 30
// for high_jump, 65 for far_jump, 300 for distance and 10 for each of the others.
int GameLogic::getQuestAmount(const std::string& type, int numCompletedQuests) {
    const int n = questLevel(numCompletedQuests);
    const float f = static_cast<float>(n);
    if (type == "high_jump") return 5 * rnd((27.5f + 2.5f * f) / 5.0f);
    if (type == "far_jump") return 5 * ((7 * n + 60) / 5);
    if (type == "distance") return 300 * n;
    if (type == "fireflies") return 5 * rnd((8.0f + 1.5f * f) / 5.0f);
    if (type == "lifes") return 5 * ((n + 9) / 5);
    if (type == "berries") return 5 * rnd((6.0f + 3.8f * f) / 5.0f);
    if (type == "obstacles") return 5 * static_cast<int>(std::ceil((0.7f * f + 9.0f) / 5.0f));
    // Zero also marks an unknown type; _loadQuests() uses it to recognise a slot that cannot be
    // kept.
    return 0;
}

bool GameLogic::tryUpdateQuest(const std::string& type, int value, bool increment) {
    for (Quest* quest : {&_questA, &_questB}) {
        if (quest->isNone() || quest->type != type) continue;
        if (increment) value += quest->progress;
        quest->progress = value;
        if (value < quest->amount) return true;
        quest->progress = quest->amount;
        // Progress stays capped at the amount, so further events reach this point again; the flag
        // keeps the completed-quest count from rising twice for one quest.
        if (!quest->completed) {
            quest->completed = true;
            GameState::setNumCompletedQuests(GameState::getNumCompletedQuests() + 1);
        }
        return true;
    }
    return false;
}

bool GameLogic::areAllQuestsCompleted() const {
    // Without this test two empty slots would satisfy the condition below and earn a reward.
    if (_questA.isNone() && _questB.isNone()) return false;
    return (_questA.isNone() || _questA.completed) && (_questB.isNone() || _questB.completed);
}

int GameLogic::getQuestRewardedNumBerries() {
    const int n = questLevel(GameState::getNumCompletedQuests());
    return 5 * rnd((8.0f * power(n, 0.6f) + 5.0f) / 5.0f);
}

// Clears a completed quest in the player state but leaves _questA and _questB alone, so
// areAllQuestsCompleted() gives the same answer afterwards.
void GameLogic::reorganizeQuests() {
    const Quest* quests[] = {&_questA, &_questB};
    for (int slot = 0; slot < GameState::NUM_QUEST_SLOTS; ++slot) {
        const Quest& quest = *quests[slot];
        if (!quest.isNone() && !quest.completed)
            GameState::setQuestData(slot, quest.type, quest.amount, quest.progress);
        else GameState::setQuestData(slot, "", 0, 0);
    }
}
