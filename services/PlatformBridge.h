#pragma once
// The game's side of the platform shell: builds the outgoing messages (store
// page, links, system messages, busy indicator, banner and video ads, the
// game-services account) and handles the shell's answers. Messages travel as
// a function name and a parameter (a JSON object text, or empty) through the
// toolkit's channel, kel::PlatformBridge.
//
// Outgoing parameters are written here: strings escaped, booleans as true or
// false, numbers in decimal; an empty parameter is "", not "{}".
//
// Incoming parameters are JSON objects read with RapidJSON; each handler
// reads exactly its members. A parameter that is not one JSON object, lacks a
// member, or has a string or integer member of another type is dropped whole
// (nothing of it is handled). A boolean member counts as true only when it is
// the literal true; any other value of it counts as false. The one message
// without members, "onReceivedGameServicesHighscoreLoadedResponse", takes an
// empty parameter too.
//
// Game-services and video-ad notifications go to the running scene when it
// implements GameServicesListener or VideoAdListener; otherwise they are
// dropped. Static members only; main thread only.

#include <string>

class PlatformBridge {
public:
    PlatformBridge() = delete;

    // Registers the handlers of every incoming message (once, at loading).
    static void init();

    // "openAppInStore" (empty parameter).
    static void openAppInStore();
    // "openUrl" {"url"}.
    static void openUrl(const std::string& url);
    // "showMessage" {"message"}: an already localised text.
    static void showMessage(const std::string& text);

    // "init" sends "initAds"; "setVisible" sends "setAdsVisible" {"visible"}
    // with the value "true" as true and anything else as false; any other
    // command sends nothing.
    static void controlAds(const std::string& command, const std::string& value);

    // Remembers the state and sends "setBusyAnimation" {"visible"}.
    static void setBusy(bool busy);
    // Scenes ignore button presses while a platform operation runs.
    static bool isBusy() { return _busy; }

    // "playVideoAd" {"sound"}: whether the ad may play sound.
    static void playVideoAd(bool sound);
    static bool areVideoAdsAvailable() { return true; }

    // Maps a game-services command to its message:
    //   "login" → "loginToGameServices", "requestLoginState" →
    //   "requestGameServicesLoginState", "requestAchievements" →
    //   "requestGameServicesAchievements" (empty parameters);
    //   "requestHighscores" → "requestGameServicesHighscores" {"list": argument};
    //   "requestFriendsDistanceHighscores" →
    //   "requestGameServicesFriendsDistanceHighscores" {"cachedImagesList": argument};
    //   "uploadAchievement" → "uploadGameServicesAchievement" {"type": argument};
    //   "uploadScore" → "uploadGameServicesScore" {"list", "score"}: the
    //   argument is list + ";" + score, split at the first ";" (without one,
    //   both parts are the whole argument); the score part must be a decimal
    //   integer, else nothing is sent.
    // Any other command sends nothing.
    static void controlGameServices(const std::string& command, const std::string& argument);

private:
    static void _send(const std::string& function, const std::string& parameter);

    static bool _busy;
};
