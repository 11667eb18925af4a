/*
 * Translates between the game's calls and the JSON texts of the shell channel, in both directions.
 * Incoming: init registers one callback per function name; each parses its parameter, reads the
 * members into locals and only then calls GameServices, AdsPopup or the running scene, so a bad
 * message changes nothing. Outgoing: the public methods pick a function name, build the parameter
 * with ObjectWriter and pass both to _send. Apart from _busy, no state is kept between messages.
 */
#include "services/PlatformBridge.h"

#include <cerrno>
#include <cstdlib>

#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "kel/PlatformBridge.h"
#include "services/AdsPopup.h"
#include "services/GameServices.h"
#include "services/Json.h"
#include "services/VideoAdListener.h"

// Written only by setBusy. None of the handlers registered in init resets it, so whoever sets it
// must also clear it.
bool PlatformBridge::_busy = false;

namespace {

// A decimal integer with an optional sign and nothing else, as a JSON number.
bool parseScore(const std::string& text, long long& out) {
    // Twenty characters hold a sign and the 19 digits of the largest long long. Longer texts are
    // refused even when the excess is leading zeros.
    if (text.empty() || text.size() > 20) return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign alone is no number.
    if (i == text.size()) return false;
    // strtoll alone would skip leading blanks and stop quietly at trailing text, reading "12abc"
    // as 12, so every character is checked first.
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    // strtoll sets errno on overflow but does not clear it on success; an older error would
    // otherwise refuse a good score. "9223372036854775808" passes the digit check and fails here.
    errno = 0;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0;
}

// Looked up anew for each message, so no pointer to a scene outlives a scene change. Null without
// an application, without a running scene or when that scene is no VideoAdListener.
VideoAdListener* runningVideoAdListener() {
    if (!eng::Application::hasInstance()) return nullptr;
    return dynamic_cast<VideoAdListener*>(eng::Application::getInstance().getRunningScene());
}

// Registers a handler that gets the parsed object; other parameters are dropped.
template <typename Handler>
void onObject(const char* function, Handler handler) {
    kel::PlatformBridge::registerToGameCallback(function, [handler](const std::string& parameter) {
        if (auto object = json::ObjectReader::parse(parameter)) handler(*object);
    });
}

} // namespace

void PlatformBridge::init() {
    onObject("onReceivedGameServicesLoginState", [](const json::ObjectReader& object) {
        bool loggedIn = false;
        if (object.getBool("loggedIn", loggedIn)) GameServices::receiveLoginState(loggedIn);
    });
    // Registered without onObject, which would drop the empty parameter because it is not a JSON
    // object. The members of a non-empty object are ignored.
    kel::PlatformBridge::registerToGameCallback("onReceivedGameServicesHighscoreLoadedResponse",
                                                [](const std::string& parameter) {
                                                    if (parameter.empty() || json::ObjectReader::parse(parameter))
                                                        GameServices::receiveHighscoreLoadedResponse();
                                                });
    onObject("onReceivedGameServicesFriendDistanceHighscore", [](const json::ObjectReader& object) {
        std::string playerId, playerName, image;
        int width = 0, height = 0, distance = 0;
        // The chain stops at the first member that fails, possibly with some locals filled, but
        // nothing is forwarded unless all six were read. A distance of 12.5 is not an int and
        // drops the message.
        if (object.getString("playerId", playerId) && object.getString("playerName", playerName) &&
            object.getString("base64ImageData", image) && object.getInt("imageWidth", width) &&
            object.getInt("imageHeight", height) && object.getInt("distance", distance)) {
            GameServices::receiveFriendDistanceHighscore(playerId, playerName, image, width, height, distance);
        }
    });
    onObject("onReceivedGameServicesScoreUploadResponse", [](const json::ObjectReader& object) {
        std::string list;
        int serverScore = 0;
        if (object.getString("list", list) && object.getInt("serverScore", serverScore)) {
            GameServices::receiveScoreUploadResponse(list, serverScore);
        }
    });
    onObject("onInitedAds", [](const json::ObjectReader& object) {
        int width = 0;
        if (object.getInt("width", width)) AdsPopup::setExternalBannerWidth(width);
    });
    onObject("onReceivedAdsLoadedState", [](const json::ObjectReader& object) {
        bool loaded = false;
        if (object.getBool("loaded", loaded)) AdsPopup::setExternalBannerLoaded(loaded);
    });
    onObject("onReceivedVideoAdState", [](const json::ObjectReader& object) {
        std::string state;
        if (!object.getString("state", state)) return;
        if (VideoAdListener* listener = runningVideoAdListener()) listener->onReceivedVideoAdState(state);
    });
}

void PlatformBridge::_send(const std::string& function, const std::string& parameter) {
    // The kel:: qualifier is needed: inside this class the bare name PlatformBridge means the
    // class itself.
    kel::PlatformBridge::callToPlatform(function, parameter);
}

void PlatformBridge::openAppInStore() { _send("openAppInStore", ""); }

void PlatformBridge::openUrl(const std::string& url) { _send("openUrl", json::ObjectWriter().add("url", url).str()); }

void PlatformBridge::showMessage(const std::string& text) {
    _send("showMessage", json::ObjectWriter().add("message", text).str());
}

void PlatformBridge::controlAds(const std::string& command, const std::string& value) {
    if (command == "init") {
        _send("initAds", "");
    } else if (command == "setVisible") {
        _send("setAdsVisible", json::ObjectWriter().add("visible", value == "true").str());
    }
}

void PlatformBridge::setBusy(bool busy) {
    // Set before the message goes out, so code run during the send already sees the new state. It
    // is a flag, not a count: one setBusy(false) ends any number of setBusy(true) calls.
    _busy = busy;
    _send("setBusyAnimation", json::ObjectWriter().add("visible", busy).str());
}

void PlatformBridge::playVideoAd(bool sound) { _send("playVideoAd", json::ObjectWriter().add("sound", sound).str()); }

void PlatformBridge::controlGameServices(const std::string& command, const std::string& argument) {
    if (command == "login") {
        _send("loginToGameServices", "");
    } else if (command == "requestLoginState") {
        _send("requestGameServicesLoginState", "");
    } else if (command == "requestAchievements") {
        _send("requestGameServicesAchievements", "");
    } else if (command == "requestHighscores") {
        _send("requestGameServicesHighscores", json::ObjectWriter().add("list", argument).str());
    } else if (command == "requestFriendsDistanceHighscores") {
        _send("requestGameServicesFriendsDistanceHighscores",
              json::ObjectWriter().add("cachedImagesList", argument).str());
    } else if (command == "uploadAchievement") {
        _send("uploadGameServicesAchievement", json::ObjectWriter().add("type", argument).str());
    } else if (command == "uploadScore") {
        // "runs;1500" gives list "runs" and score 1500. "a;b;7" gives the score text "b;7", which
        // parseScore refuses. "42" without a separator gives list "42" and score 42.
        const std::size_t separator = argument.find(';');
        const std::string list = separator == std::string::npos ? argument : argument.substr(0, separator);
        const std::string score = separator == std::string::npos ? argument : argument.substr(separator + 1);
        // The score goes out as a bare JSON number: anything else would make
        // the parameter invalid JSON.
        long long value = 0;
        if (!parseScore(score, value)) return;
        // The parsed number is written, not the text, so "+7" and "007" both go out as 7, where
        // the original spelling would not be valid JSON.
        _send("uploadGameServicesScore", json::ObjectWriter().add("list", list).add("score", value).str());
    }
}
