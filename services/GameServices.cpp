/*
 * Sends the player's requests to the platform shell and applies its answers to the game. Each
 * request is a command with one string; some also raise a busy indicator, which the matching
 * answer clears. A successful login uploads both scores and the achievements reached so far, while
 * a score answer can only raise the local value. Login results and friends' scores go on to the
 * running scene if it listens for them.
 */
#include "services/GameServices.h"

#include "core/Cache.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "kel/StringUtils.h"
#include "services/GameServicesListener.h"
#include "services/PlatformBridge.h"

const std::array<GameServices::Achievement, 3> GameServices::ACHIEVEMENTS = {{
    {"distance", "distance_", {5000, 10000, 500000}},
    {"berries", "berries_", {50, 500, 2500}},
    {"obstacles", "obstacles_", {25, 100, 1000}},
}};

// Gives back the reference the map holds on each sprite; null entries are allowed. Copying is
// disabled because a copy would release the same sprites again.
PlayerImages::~PlayerImages() {
    for (auto& [playerId, sprite] : sprites) {
        if (sprite) sprite->release();
    }
}

namespace {
// Null without an application, without a running scene, or when that scene is no listener, so
// callers must test the result.
GameServicesListener* runningListener() {
    if (!eng::Application::hasInstance()) return nullptr;
    return dynamic_cast<GameServicesListener*>(eng::Application::getInstance().getRunningScene());
}
} // namespace

void GameServices::login(bool showBusy) {
    if (showBusy) PlatformBridge::setBusy(true);
    PlatformBridge::controlGameServices("login", "");
}

void GameServices::requestLoginState() { PlatformBridge::controlGameServices("requestLoginState", ""); }

void GameServices::receiveLoginState(bool loggedIn) {
    // Cleared whatever the outcome, so a refused login does not leave the indicator up.
    PlatformBridge::setBusy(false);
    if (loggedIn) {
        _uploadScore("scores", GameState::getHighscore());
        _uploadScore("distance", GameState::getTopDistance());
        for (const Achievement& achievement : ACHIEVEMENTS) {
            const int total = GameState::getTotalProgress(achievement.total);
            for (const int threshold : achievement.thresholds) {
                // A berries total of 600 uploads "berries_50" and "berries_500" but not
                // "berries_2500".
                if (total >= threshold) _uploadAchievement(achievement.prefix + kel::intToString(threshold));
            }
        }
    }
    if (GameServicesListener* listener = runningListener()) listener->onReceivedGameServicesLoginState(loggedIn);
}

void GameServices::requestHighscores(const std::string& list) {
    PlatformBridge::setBusy(true);
    PlatformBridge::controlGameServices("requestHighscores", list);
}

void GameServices::receiveHighscoreLoadedResponse() { PlatformBridge::setBusy(false); }

void GameServices::requestAchievements() { PlatformBridge::controlGameServices("requestAchievements", ""); }

void GameServices::_uploadScore(const std::string& list, int score) {
    // List and score share one string, such as "distance;1200".
    PlatformBridge::controlGameServices("uploadScore", list + ";" + kel::intToString(score));
}

void GameServices::_uploadAchievement(const std::string& type) {
    PlatformBridge::controlGameServices("uploadAchievement", type);
}

void GameServices::receiveScoreUploadResponse(const std::string& list, int serverScore) {
    if (list == "scores") {
        if (GameState::getHighscore() < serverScore) GameState::setHighscore(serverScore);
    } else if (list == "distance") {
        if (GameState::getTopDistance() < serverScore) GameState::setTopDistance(serverScore);
    }
}

void GameServices::requestFriendsDistanceHighscores() {
    std::string cached;
    // Without a cache entry the shell gets an empty list of ids.
    if (const auto* images = Cache::get<PlayerImages>(PLAYER_IMAGES_CACHE_KEY)) {
        bool first = true;
        for (const auto& [playerId, sprite] : images->sprites) {
            // The separator goes before each id but the first, so two ids give "a;b" with none at
            // the end.
            if (!first) cached.push_back(';');
            cached += playerId;
            first = false;
        }
    }
    PlatformBridge::controlGameServices("requestFriendsDistanceHighscores", cached);
}

void GameServices::receiveFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                  const std::string& base64ImageData, int imageWidth, int imageHeight,
                                                  int distance) {
    // Without a listening scene the friend's data is dropped; nothing is stored here.
    if (GameServicesListener* listener = runningListener()) {
        listener->onReceivedFriendDistanceHighscore(playerId, playerName, base64ImageData, imageWidth, imageHeight,
                                                    distance);
    }
}
