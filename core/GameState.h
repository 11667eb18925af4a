#pragma once
// The player state: everything kept between runs and starts (berries,
// upgrade levels, highscore and best distance, quests, tutorial progress,
// lifetime totals and the settings).
//
// Loaded once from the key-value store (kel::Storage) by init(); every setter
// updates the member and writes its key to the store at once, which rewrites
// the storage file. Before init() the members hold the defaults of a fresh
// installation. Berries, highscore and top distance are held in a
// kel::SecureInteger. Static members only; main thread only.

#include <array>
#include <map>
#include <string>

#include "kel/SecureInteger.h"

class GameState {
public:
    // The eight upgrades, in the order in which they are always walked.
    static const std::array<std::string, 8> UPGRADE_NAMES;
    // The lifetime totals, in the order in which they are read.
    static const std::array<std::string, 3> TOTAL_PROGRESS_NAMES;
    static constexpr int NUM_TUTORIALS = 8;
    static constexpr int NUM_QUEST_SLOTS = 2;
    // An upgrade's levels run from 0 to this.
    static constexpr int MAX_UPGRADE_LEVEL = 20;
    // Bounds of what an edited or damaged save is read as (init()): counts
    // far beyond any that play reaches, and far enough from the int's limit
    // that what a session adds to them cannot overflow.
    static constexpr int MAX_COUNT = 1'000'000'000;
    static constexpr int MAX_COMPLETED_QUESTS = 1'000'000;

    GameState() = delete;

    // Reads every key from the store, each with its default. Upgrade levels
    // are read within 0 .. MAX_UPGRADE_LEVEL, the completed quests within
    // 0 .. MAX_COMPLETED_QUESTS, berries, highscore, top distance, the
    // totals and quest amounts and progress within 0 .. MAX_COUNT.
    static void init();

    // Upgrade levels by upgrade name (one of UPGRADE_NAMES).
    static int getUpgrade(const std::string& name);
    static void setUpgrade(const std::string& name, int level);

    static int getNumBerries() { return _numBerries.get(); }
    static void setNumBerries(int count);

    static bool isRadarOn() { return _radarOn; }
    static void setRadarOn(bool on);

    // Stored as a whole number of hundredths (the store's bare values carry
    // no decimal point): 0.7 is stored as 70.
    static float getGraphicsQuality() { return _graphicsQuality; }
    static void setGraphicsQuality(float quality);

    static bool areSoundsOn() { return _soundsOn; }
    static void setSoundsOn(bool on);

    static const std::string& getLastSeason() { return _lastSeason; }
    static void setLastSeason(const std::string& season);

    // One flag per tutorial index 0 .. 7. An index beyond the stored flags
    // reads as not completed; setting one there extends the flags with "not
    // completed" up to it. Negative indices are ignored.
    static bool isTutorialCompleted(int index);
    static void setTutorialCompleted(int index, bool completed);

    static int getNumCompletedQuests() { return _numCompletedQuests; }
    static void setNumCompletedQuests(int count);

    // The two quest slots (0 and 1); an empty type is an empty slot.
    static const std::string& getQuestType(int slot);
    static int getQuestAmount(int slot);
    static int getQuestProgress(int slot);
    // Sets the slot's type, amount and progress and writes the three keys.
    static void setQuestData(int slot, const std::string& type, int amount, int progress);

    static int getHighscore() { return _highscore.get(); }
    static void setHighscore(int score);

    static int getTopDistance() { return _topDistance.get(); }
    static void setTopDistance(int distance);

    static bool hasAutomaticGameServicesLogin() { return _automaticGameServicesLogin; }
    static void setAutomaticGameServicesLogin(bool on);

    static bool isShowFriendsOn() { return _showFriendsOn; }
    static void setShowFriendsOn(bool on);

    static bool isRated() { return _rated; }
    static void setRated(bool rated);

    // Lifetime totals by name (one of TOTAL_PROGRESS_NAMES).
    static int getTotalProgress(const std::string& name);
    static void setTotalProgress(const std::string& name, int total);

private:
    static std::string _questKey(int slot, const char* suffix);
    static bool _isQuestSlot(int slot);

    static std::map<std::string, int> _upgrades;
    static kel::SecureInteger _numBerries;
    static bool _radarOn;
    static float _graphicsQuality;
    static bool _soundsOn;
    static std::string _lastSeason;
    static std::string _tutorials;
    static int _numCompletedQuests;
    static std::array<std::string, 2> _questTypes;
    static std::array<int, 2> _questAmounts;
    static std::array<int, 2> _questProgresses;
    static kel::SecureInteger _highscore;
    static kel::SecureInteger _topDistance;
    static bool _automaticGameServicesLogin;
    static bool _showFriendsOn;
    static bool _rated;
    static std::map<std::string, int> _totalProgresses;
};
