/*
 * Describes bridge traffic as plain data, so that one set of expectations can serve several test
 * programs. An outgoing row pairs a call with the exact messages it must produce, and a score row
 * pairs an argument string with the same. A malformed row is only an input, since the right result
 * is that nothing happens. Each accessor builds its table on first use and returns a reference to
 * that one copy.
 */
#pragma once
// The message-protocol cases of the platform bridge, one table per
// behaviour: what the game's facade sends for each call, how an upload's
// argument is split, and the incoming parameters that must be dropped. The
// services' tests run them against a recording shell, the JNI tests through
// libvelmora.so and the Java half of the bridge.

#include <ostream>
#include <string>
#include <vector>

#include "services/PlatformBridge.h"

namespace services_test {

struct Message {
    // Equality compares both strings character by character, so the order of the JSON keys and the
    // absence of spaces are part of what a case expects.
    std::string function;
    std::string parameter;
    bool operator==(const Message&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Message.
// Without it a failed comparison would not print as name(parameter).
inline void PrintTo(const Message& message, std::ostream* out) {
    *out << message.function << "(" << message.parameter << ")";
}

// --- Outgoing -----------------------------------------------------------------------------------

using Call = void (*)();
// Call is a plain function pointer, so a row's lambda must capture nothing. An empty expected list
// means that the call must send no message.
struct OutgoingCase {
    const char* what;
    Call call;
    std::vector<Message> expected;
};

inline const std::vector<OutgoingCase>& outgoingCases() {
    // Arguments are not just passed on: the text "true" for setVisible goes out as a JSON boolean
    // without quotes, and the "x" given to login is dropped. An empty argument to
    // requestHighscores still sends its key, as "list":"".
    static const std::vector<OutgoingCase> cases{
        OutgoingCase{"store page", [] { PlatformBridge::openAppInStore(); }, {{"openAppInStore", ""}}},
        OutgoingCase{"link",
                     [] { PlatformBridge::openUrl("https://velmora.example/apps"); },
                     {{"openUrl", R"({"url":"https://velmora.example/apps"})"}}},
        OutgoingCase{
            "message", [] { PlatformBridge::showMessage("Hello"); }, {{"showMessage", R"({"message":"Hello"})"}}},
        OutgoingCase{"ads init", [] { PlatformBridge::controlAds("init", ""); }, {{"initAds", ""}}},
        OutgoingCase{"ads shown",
                     [] { PlatformBridge::controlAds("setVisible", "true"); },
                     {{"setAdsVisible", R"({"visible":true})"}}},
        OutgoingCase{"ads hidden",
                     [] { PlatformBridge::controlAds("setVisible", "false"); },
                     {{"setAdsVisible", R"({"visible":false})"}}},
        OutgoingCase{"other ads commands send nothing", [] { PlatformBridge::controlAds("show", "true"); }, {}},
        OutgoingCase{"busy", [] { PlatformBridge::setBusy(true); }, {{"setBusyAnimation", R"({"visible":true})"}}},
        OutgoingCase{"video ad without sound",
                     [] { PlatformBridge::playVideoAd(false); },
                     {{"playVideoAd", R"({"sound":false})"}}},
        OutgoingCase{"login", [] { PlatformBridge::controlGameServices("login", "x"); }, {{"loginToGameServices", ""}}},
        OutgoingCase{"login state",
                     [] { PlatformBridge::controlGameServices("requestLoginState", ""); },
                     {{"requestGameServicesLoginState", ""}}},
        OutgoingCase{"achievements screen",
                     [] { PlatformBridge::controlGameServices("requestAchievements", ""); },
                     {{"requestGameServicesAchievements", ""}}},
        OutgoingCase{"leaderboards",
                     [] { PlatformBridge::controlGameServices("requestHighscores", ""); },
                     {{"requestGameServicesHighscores", R"({"list":""})"}}},
        OutgoingCase{"friends",
                     [] { PlatformBridge::controlGameServices("requestFriendsDistanceHighscores", "a;b"); },
                     {{"requestGameServicesFriendsDistanceHighscores", R"({"cachedImagesList":"a;b"})"}}},
        OutgoingCase{"achievement",
                     [] { PlatformBridge::controlGameServices("uploadAchievement", "berries_50"); },
                     {{"uploadGameServicesAchievement", R"({"type":"berries_50"})"}}},
        OutgoingCase{"other game-services commands send nothing",
                     [] { PlatformBridge::controlGameServices("logout", ""); },
                     {}}};
    return cases;
}

struct ScoreCase {
    const char* argument;
    std::vector<Message> expected;
};

inline const std::vector<ScoreCase>& scoreCases() {
    // "distance;1520" splits at the semicolon into a quoted list and a bare number. Without a
    // semicolon the whole text serves as both parts: "1520" gives list "1520" and score 1520,
    // while "distance" fails because it is no number. An exponent as in 1e3 is refused too, and
    // the twenty nines exceed 64 bits.
    static const std::vector<ScoreCase> cases{
        ScoreCase{"distance;1520", {{"uploadGameServicesScore", R"({"list":"distance","score":1520})"}}},
        ScoreCase{"scores;-7", {{"uploadGameServicesScore", R"({"list":"scores","score":-7})"}}},
        ScoreCase{"1520", {{"uploadGameServicesScore", R"({"list":"1520","score":1520})"}}},
        // Parts that are no number would make the parameter
        // invalid JSON: nothing goes out.
        ScoreCase{"scores;12;3", {}}, ScoreCase{"scores;", {}}, ScoreCase{"distance", {}}, ScoreCase{"scores;1e3", {}},
        ScoreCase{"scores;99999999999999999999", {}}};
    return cases;
}

// --- Incoming -----------------------------------------------------------------------------------

struct Malformed {
    const char* function;
    // A std::string and not a C string, because one case carries a NUL byte in its middle.
    std::string parameter;
};

// The valid end of a friend's message, closing brace included, so that a row using it is wrong
// only in the part written before it. The first such row lacks playerId, the second has null for
// the image data.
inline const std::string FRIEND_TAIL = R"("imageWidth":1,"imageHeight":1,"distance":3})";

inline const std::vector<Malformed>& malformedCases() {
    // Most rows break one rule each: the text must be one complete JSON object with nothing after
    // it, and the keys must be present, spelt in the right case and of the right type. 4000000000
    // is above 2147483647, the largest 32-bit int. The explicit length 16 counts 13 characters of
    // valid JSON, the NUL and "{}"; without it the string would end at the NUL and be valid.
    static const std::vector<Malformed> cases{
        Malformed{"onInitedAds", ""},
        Malformed{"onInitedAds", "not json"},
        Malformed{"onInitedAds", "[400]"},
        Malformed{"onInitedAds", "400"},
        Malformed{"onInitedAds", R"({"width":400)"},
        Malformed{"onInitedAds", R"({"width":400} trailing)"},
        Malformed{"onInitedAds", R"({"width":"400"})"},
        Malformed{"onInitedAds", R"({"width":400.5})"},
        Malformed{"onInitedAds", R"({"width":4000000000})"},
        Malformed{"onInitedAds", std::string("{\"width\":400}\0{}", 16)},
        Malformed{"onInitedAds", R"({"wide":400})"},
        Malformed{"onReceivedAdsLoadedState", "{}"},
        Malformed{"onReceivedAdsLoadedState", "true"},
        Malformed{"onReceivedGameServicesLoginState", "{}"},
        Malformed{"onReceivedGameServicesLoginState", R"({"loggedIn":tru})"},
        Malformed{"onReceivedGameServicesScoreUploadResponse", R"({"list":"scores"})"},
        Malformed{"onReceivedGameServicesScoreUploadResponse", R"({"list":"scores","serverScore":"900"})"},
        Malformed{"onReceivedGameServicesScoreUploadResponse", R"({"list":7,"serverScore":900})"},
        Malformed{"onReceivedGameServicesFriendDistanceHighscore",
                  R"({"playerName":"n","base64ImageData":"",)" + FRIEND_TAIL},
        Malformed{"onReceivedGameServicesFriendDistanceHighscore",
                  R"({"playerId":"p","playerName":"n","base64ImageData":null,)" + FRIEND_TAIL},
        Malformed{"onReceivedGameServicesFriendDistanceHighscore",
                  R"({"playerId":"p","playerName":"n","base64ImageData":"","imageWidth":1,"imageHeight":1})"},
        Malformed{"onReceivedVideoAdState", R"({"state":1})"},
        Malformed{"onReceivedVideoAdState", R"({"State":"x"})"},
        Malformed{"onReceivedVideoAdState", "\xff\xfe"},
        Malformed{"noSuchMessage", "{}"}};
    return cases;
}

} // namespace services_test
