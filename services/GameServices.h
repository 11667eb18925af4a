#pragma once
// The player's game-services account: signing in, the leaderboards "scores"
// (the highscore) and "distance" (the best distance in metres), nine milestone
// achievements and the friends' best distances.
//
// Requests go out as commands of PlatformBridge::controlGameServices; the
// shell's answers come back through the bridge's handlers into the receive*
// operations, which keep the player state (GameState) in step with the
// leaderboards and tell the running scene when it is a GameServicesListener.
//
// Achievements are a prefix and a threshold: "distance_" 5000, 10000, 500000;
// "berries_" 50, 500, 2500; "obstacles_" 25, 100, 1000, checked against the
// lifetime totals of the same names in this order.
//
// Friends' pictures live in the shared Cache under PLAYER_IMAGES_CACHE_KEY, a
// typed PlayerImages entry made by the friend pins; this class only reads its
// keys.
//
// No state of its own. Static members only; main thread only.

#include <array>
#include <map>
#include <string>

namespace eng {
class Sprite;
}

// The friends' pictures by player id, each sprite retained by the map and
// released when the entry goes (the cache is cleared at the end).
class PlayerImages {
public:
    PlayerImages() = default;
    PlayerImages(const PlayerImages&) = delete;
    PlayerImages& operator=(const PlayerImages&) = delete;
    ~PlayerImages();

    std::map<std::string, eng::Sprite*> sprites;
};

class GameServices {
public:
    static constexpr const char* PLAYER_IMAGES_CACHE_KEY = "game_services_player_images";

    struct Achievement {
        const char* total;  // GameState::getTotalProgress name
        const char* prefix; // the achievement's name is prefix + threshold
        std::array<int, 3> thresholds;
    };
    static const std::array<Achievement, 3> ACHIEVEMENTS;

    GameServices() = delete;

    // Signs in; with `showBusy` the busy indicator shows until the answer.
    static void login(bool showBusy);
    static void requestLoginState();
    // The answer to both: clears the busy indicator; when signed in uploads
    // the highscore, the best distance and every reached achievement (again
    // each time); then tells the running scene.
    static void receiveLoginState(bool loggedIn);

    // Shows the busy indicator and asks the shell to show the leaderboard
    // `list` ("" for all of them).
    static void requestHighscores(const std::string& list);
    // The leaderboard screen has loaded (or closed): clears the busy indicator.
    static void receiveHighscoreLoadedResponse();
    static void requestAchievements();

    // The best score the leaderboard holds for the player: a higher one than
    // the local highscore ("scores") or best distance ("distance") replaces
    // it. Other lists and lower or equal scores change nothing.
    static void receiveScoreUploadResponse(const std::string& list, int serverScore);

    // Asks for the friends' best distances, telling the shell which players'
    // pictures the game holds already (their ids in ascending order, joined by
    // ";").
    static void requestFriendsDistanceHighscores();
    // One friend: passed on unchanged to the running scene.
    static void receiveFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                               const std::string& base64ImageData, int imageWidth, int imageHeight,
                                               int distance);

    // Whether the scenes may hide their highscores button until the player
    // is signed in: never.
    static bool canBeDisabledIfNotAvailable() { return false; }

private:
    static void _uploadScore(const std::string& list, int score);
    static void _uploadAchievement(const std::string& type);
};
