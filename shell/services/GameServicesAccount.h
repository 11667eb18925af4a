#pragma once
// The desktop's local game-services account, answering the game-services
// messages as the phone's account service would:
//
//   "loginToGameServices"            signs in (or refuses, --sign-in=refuse) and
//                                    answers "onReceivedGameServicesLoginState";
//   "requestGameServicesLoginState"  answers it with the state;
//   "uploadGameServicesScore"        keeps the leaderboard's best and answers
//                                    "onReceivedGameServicesScoreUploadResponse";
//   "uploadGameServicesAchievement"  unlocks a known achievement;
//   "requestGameServicesHighscores"  shows the leaderboard screen and answers
//                                    "onReceivedGameServicesHighscoreLoadedResponse"
//                                    as it opens;
//   "requestGameServicesAchievements" shows the achievements;
//   "requestGameServicesFriendsDistanceHighscores" sends one
//                                    "onReceivedGameServicesFriendDistanceHighscore"
//                                    per friend of friends.json (FriendsFile.h),
//                                    without picture data for the listed ids.
//
// Uploads and friends need a signed-in account; otherwise they are dropped
// (reported once). The account (signed in or not, the best "scores" and
// "distance", the unlocked achievements) is kept in FILE_NAME in the writable
// directory, replaced atomically on every change:
//
//     {"signedIn":true,"leaderboards":{"scores":4321,"distance":987},
//      "achievements":["berries_50","distance_5000"]}
//
// An unreadable or malformed file is moved aside (".damaged") and the account
// starts afresh. Handlers run on the platform thread; getState() may be read
// from any thread.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/DesktopPlatform.h"
#include "shell/overlay/ShellUi.h"

namespace shell {

class GameServicesAccount {
public:
    static constexpr const char* FILE_NAME = "game_services.json";
    static constexpr std::size_t MAX_FILE_BYTES = 1024 * 1024;

    struct State {
        bool signedIn = false;
        long long scores = 0, distance = 0;
        std::set<std::string> achievements;
    };

    // `dataDir`: the writable directory, ending in "/". `refuseSignIn`: every
    // sign-in fails (the player declines). The UI shows the screens.
    GameServicesAccount(std::string dataDir, bool refuseSignIn, ShellUi& ui);

    void registerWith(DesktopPlatform& platform);
    State getState() const;
    // What the account took in, in arrival order, since it was made:
    // "score <list> <score>" and "achievement <type>" (diagnostics, tests).
    std::vector<std::string> getJournal() const;

    // The achievements the account knows.
    static const std::vector<std::string>& achievementNames();
    // The account in a file's text, or nothing when the text is not a JSON
    // object (unknown achievements and members of other types are left out).
    static std::optional<State> parseState(const std::string& text);

private:
    using Reply = DesktopPlatform::Reply;

    void _load();
    void _save(); // with _mutex held
    bool _isSignedIn() const;
    void _answerLoginState(const Reply& reply);
    void _uploadScore(const std::string& parameter, const Reply& reply);
    void _uploadAchievement(const std::string& parameter);
    void _showHighscores(const std::string& parameter, const Reply& reply);
    void _showAchievements();
    // "berries_500" as the screen shows it: "500 berries".
    static std::string _describe(const std::string& type);
    void _sendFriends(const std::string& parameter, const Reply& reply);

    const std::string _dataDir;
    const bool _refuseSignIn;
    ShellUi& _ui;
    mutable std::mutex _mutex;
    State _state;
    std::vector<std::string> _journal;
};

} // namespace shell
