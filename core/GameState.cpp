/*
 * Keeps the player's saved values in static members and mirrors them to kel::Storage. init()
 * replaces the start values given here with the stored ones, so the getters return saved data only
 * after it has run. From then on getters answer from memory, while a setter that accepts its
 * arguments changes the member and then writes the same key that init() reads. The two name lists
 * serve both as the valid map keys and as parts of the storage keys.
 */
#include "core/GameState.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "kel/Storage.h"
#include "kel/StringUtils.h"

using kel::Storage;

namespace {

// Serves as the member's start value and as the fallback in init(), so a fresh installation has
// the same quality before and after loading.
const float DEFAULT_GRAPHICS_QUALITY = 0.7f;
const char* const DEFAULT_SEASON = "spring";

// Enters each name up front, because the getters and setters that take a name treat one missing
// from the map as invalid.
std::map<std::string, int> zeroed(const auto& names) {
    std::map<std::string, int> map;
    for (const std::string& name : names) map[name] = 0;
    return map;
}

// Rounds to the nearest hundredth, where the cast alone would cut off: 0.756 becomes 76, not 75.
int hundredths(float quality) { return static_cast<int>(std::lround(quality * 100.0f)); }

} // namespace

// Each name is also part of a storage key ("armor" is kept under "armor_upgrade"), so after
// renaming one here init() no longer finds the level saved under the old name.
const std::array<std::string, 8> GameState::UPGRADE_NAMES = {"max_health", "health_per_life", "regeneration",
                                                             "fireflies",  "acceleration",    "dodge_chance",
                                                             "armor",      "berry_boost"};
const std::array<std::string, 3> GameState::TOTAL_PROGRESS_NAMES = {"distance", "obstacles", "berries"};

// Has to stay below UPGRADE_NAMES: these statics are initialised from top to bottom, and zeroed()
// would otherwise walk strings not yet constructed. _totalProgresses depends on
// TOTAL_PROGRESS_NAMES in the same way.
std::map<std::string, int> GameState::_upgrades = zeroed(GameState::UPGRADE_NAMES);
kel::SecureInteger GameState::_numBerries;
bool GameState::_radarOn = false;
float GameState::_graphicsQuality = DEFAULT_GRAPHICS_QUALITY;
bool GameState::_soundsOn = true;
std::string GameState::_lastSeason = DEFAULT_SEASON;
// One character per tutorial, '1' for completed, so that all the flags share a single storage key.
std::string GameState::_tutorials(GameState::NUM_TUTORIALS, '0');
int GameState::_numCompletedQuests = 0;
std::array<std::string, 2> GameState::_questTypes;
std::array<int, 2> GameState::_questAmounts{};
std::array<int, 2> GameState::_questProgresses{};
kel::SecureInteger GameState::_highscore;
kel::SecureInteger GameState::_topDistance;
bool GameState::_automaticGameServicesLogin = false;
bool GameState::_showFriendsOn = true;
bool GameState::_rated = false;
std::map<std::string, int> GameState::_totalProgresses = zeroed(GameState::TOTAL_PROGRESS_NAMES);

// Assigns the members directly instead of calling the setters, so loading writes nothing back
// through them. A value clamped here keeps its old form in the store until its setter next runs.
void GameState::init() {
    // Only a stored 1 counts as on. The default applies to an absent key, so a stored 2 reads as
    // off even where the default is on.
    auto flag = [](const char* key, bool defaultValue) { return Storage::read(key, defaultValue ? 1 : 0) == 1; };
    // Numbers the game itself never writes (an edited or damaged save) would
    // make what is worked out from them overflow or meaningless.
    auto bounded = [](const std::string& key, int max) { return std::clamp(Storage::read(key, 0), 0, max); };

    // A stored level of 35 is read as 20 and one of -3 as 0.
    for (const std::string& name : UPGRADE_NAMES) _upgrades[name] = bounded(name + "_upgrade", MAX_UPGRADE_LEVEL);
    _numBerries.set(bounded("num_berries", MAX_COUNT));
    _radarOn = flag("radar_on", false);
    // A quality is a fraction of the screen's size: a save beyond 0 .. 1 (an
    // edited or damaged one) is clamped, not used as it is.
    _graphicsQuality =
        std::clamp(static_cast<float>(Storage::read("graphics_quality", hundredths(DEFAULT_GRAPHICS_QUALITY))) / 100.0f,
                   0.0f, 1.0f);
    _soundsOn = flag("sounds_on", true);
    _lastSeason = Storage::read("last_season", DEFAULT_SEASON);
    // Taken at whatever length was stored, which is why the tutorial methods check against the
    // string's own size and not NUM_TUTORIALS.
    _tutorials = Storage::read("tutorials", std::string(NUM_TUTORIALS, '0'));
    _numCompletedQuests = bounded("num_completed_quests", MAX_COMPLETED_QUESTS);
    for (int slot = 0; slot < NUM_QUEST_SLOTS; ++slot) _questTypes[slot] = Storage::read(_questKey(slot, "_type"), "");
    for (int slot = 0; slot < NUM_QUEST_SLOTS; ++slot)
        _questAmounts[slot] = bounded(_questKey(slot, "_amount"), MAX_COUNT);
    // Bounded independently of the amount: a stored progress above the quest's amount is kept.
    for (int slot = 0; slot < NUM_QUEST_SLOTS; ++slot)
        _questProgresses[slot] = bounded(_questKey(slot, "_progress"), MAX_COUNT);
    _highscore.set(bounded("highscore", MAX_COUNT));
    _topDistance.set(bounded("top_distance", MAX_COUNT));
    _automaticGameServicesLogin = flag("automatic_game_services_login", false);
    _showFriendsOn = flag("show_friends_on", true);
    _rated = flag("rated", false);
    for (const std::string& name : TOTAL_PROGRESS_NAMES)
        _totalProgresses[name] = bounded("total_progress_" + name, MAX_COUNT);
}

// --- Upgrades and totals -------------------------------------------------------------------

int GameState::getUpgrade(const std::string& name) {
    // find() rather than operator[], which would add an unknown name to the map and make it pass
    // as valid from then on.
    auto it = _upgrades.find(name);
    assert(it != _upgrades.end() && "GameState::getUpgrade takes one of GameState::UPGRADE_NAMES");
    // Where assertions are compiled out, an unknown name reads as 0.
    return it == _upgrades.end() ? 0 : it->second;
}

void GameState::setUpgrade(const std::string& name, int level) {
    assert(_upgrades.count(name) && "GameState::setUpgrade takes one of GameState::UPGRADE_NAMES");
    // Keeps an unknown name out of both the map and the store when the assertion is compiled out.
    if (!_upgrades.count(name)) return;
    _upgrades[name] = level;
    Storage::write(name + "_upgrade", level);
}

int GameState::getTotalProgress(const std::string& name) {
    auto it = _totalProgresses.find(name);
    assert(it != _totalProgresses.end() && "GameState::getTotalProgress takes one of TOTAL_PROGRESS_NAMES");
    return it == _totalProgresses.end() ? 0 : it->second;
}

void GameState::setTotalProgress(const std::string& name, int total) {
    assert(_totalProgresses.count(name) && "GameState::setTotalProgress takes one of TOTAL_PROGRESS_NAMES");
    if (!_totalProgresses.count(name)) return;
    _totalProgresses[name] = total;
    Storage::write("total_progress_" + name, total);
}

// --- Guarded counters -------------------------------------------------------------------------

void GameState::setNumBerries(int count) {
    _numBerries.set(count);
    Storage::write("num_berries", _numBerries.get());
}

// Overwrites without comparing: setting 50 after 100 stores 50, so the caller decides whether a
// score is a new best. setTopDistance() works the same way.
void GameState::setHighscore(int score) {
    _highscore.set(score);
    Storage::write("highscore", _highscore.get());
}

void GameState::setTopDistance(int distance) {
    _topDistance.set(distance);
    Storage::write("top_distance", _topDistance.get());
}

// --- Settings ------------------------------------------------------------------------------------

void GameState::setRadarOn(bool on) {
    _radarOn = on;
    Storage::write("radar_on", on ? 1 : 0);
}

void GameState::setGraphicsQuality(float quality) {
    _graphicsQuality = quality;
    // The member keeps the exact value while the store gets the rounded one: 0.756 stays in use
    // for this run and comes back as 0.76 after the next init().
    Storage::write("graphics_quality", hundredths(quality));
}

void GameState::setSoundsOn(bool on) {
    _soundsOn = on;
    Storage::write("sounds_on", on ? 1 : 0);
}

void GameState::setLastSeason(const std::string& season) {
    _lastSeason = season;
    Storage::write("last_season", season);
}

void GameState::setAutomaticGameServicesLogin(bool on) {
    _automaticGameServicesLogin = on;
    Storage::write("automatic_game_services_login", on ? 1 : 0);
}

void GameState::setShowFriendsOn(bool on) {
    _showFriendsOn = on;
    Storage::write("show_friends_on", on ? 1 : 0);
}

void GameState::setRated(bool rated) {
    _rated = rated;
    Storage::write("rated", rated ? 1 : 0);
}

// --- Tutorials -------------------------------------------------------------------------------------

bool GameState::isTutorialCompleted(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < _tutorials.size() && _tutorials[index] == '1';
}

void GameState::setTutorialCompleted(int index, bool completed) {
    // Must come before the cast below, which would turn a negative index into a huge unsigned
    // number.
    if (index < 0) return;
    // With eight flags stored, index 9 grows the string to ten characters and index 8 is filled
    // with '0'. This happens even when the flag being set is "not completed".
    if (static_cast<std::size_t>(index) >= _tutorials.size())
        _tutorials.resize(static_cast<std::size_t>(index) + 1, '0');
    _tutorials[index] = completed ? '1' : '0';
    Storage::write("tutorials", _tutorials);
}

// --- Quests ---------------------------------------------------------------------------------------

void GameState::setNumCompletedQuests(int count) {
    _numCompletedQuests = count;
    Storage::write("num_completed_quests", count);
}

// The condition is repeated after the assertion so that builds without assertions still reject a
// bad slot instead of indexing outside the two-element arrays.
bool GameState::_isQuestSlot(int slot) {
    assert(slot >= 0 && slot < NUM_QUEST_SLOTS && "GameState quest slots are 0 and 1");
    return slot >= 0 && slot < NUM_QUEST_SLOTS;
}

// Builds keys such as "quest_1_amount" for both init() and setQuestData(), so that the two agree
// on the names.
std::string GameState::_questKey(int slot, const char* suffix) { return "quest_" + kel::intToString(slot) + suffix; }

const std::string& GameState::getQuestType(int slot) {
    // The method returns a reference, so the empty answer for a bad slot needs an object that
    // outlives the call.
    static const std::string none;
    return _isQuestSlot(slot) ? _questTypes[slot] : none;
}

int GameState::getQuestAmount(int slot) { return _isQuestSlot(slot) ? _questAmounts[slot] : 0; }

int GameState::getQuestProgress(int slot) { return _isQuestSlot(slot) ? _questProgresses[slot] : 0; }

void GameState::setQuestData(int slot, const std::string& type, int amount, int progress) {
    // A bad slot changes neither the members nor the store.
    if (!_isQuestSlot(slot)) return;
    _questTypes[slot] = type;
    _questAmounts[slot] = amount;
    _questProgresses[slot] = progress;
    Storage::write(_questKey(slot, "_type"), type);
    Storage::write(_questKey(slot, "_amount"), amount);
    Storage::write(_questKey(slot, "_progress"), progress);
}
