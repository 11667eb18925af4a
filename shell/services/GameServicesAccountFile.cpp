// The local game-services account's file: its reading, apart from the
// account's handlers so that the reader can be built (and fuzzed) alone.

#include <algorithm>

#include "services/Json.h"
#include "shell/services/GameServicesAccount.h"

namespace shell {

// The one list that uploads, the file reader and the achievements screen all check against; its
// order is the order on screen. Taking a name out makes parseState drop it from saved accounts,
// and the next save then loses that unlock for good.
const std::vector<std::string>& GameServicesAccount::achievementNames() {
    static const std::vector<std::string> NAMES = {"distance_5000", "distance_10000", "distance_500000",
                                                   "berries_50",    "berries_500",    "berries_2500",
                                                   "obstacles_25",  "obstacles_100",  "obstacles_1000"};
    return NAMES;
}

// Starts from a default State and fills in what has the right type, so one bad member costs that
// member and not the whole account.
std::optional<GameServicesAccount::State> GameServicesAccount::parseState(const std::string& text) {
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->IsObject()) return std::nullopt;
    const rapidjson::Document& document = *parsed;
    State state;
    // IsTrue is false for any other value, so a string "true" or a 1 reads as signed out.
    if (document.HasMember("signedIn")) state.signedIn = document["signedIn"].IsTrue();
    if (document.HasMember("leaderboards") && document["leaderboards"].IsObject()) {
        const rapidjson::Value& boards = document["leaderboards"];
        // A fraction, or a number beyond 64 bits, leaves the best at 0.
        if (boards.HasMember("scores") && boards["scores"].IsInt64()) state.scores = boards["scores"].GetInt64();
        if (boards.HasMember("distance") && boards["distance"].IsInt64())
            state.distance = boards["distance"].GetInt64();
    }
    if (document.HasMember("achievements") && document["achievements"].IsArray()) {
        const auto& known = achievementNames();
        for (const rapidjson::Value& name : document["achievements"].GetArray()) {
            if (!name.IsString()) continue;
            const std::string type(name.GetString(), name.GetStringLength());
            if (std::find(known.begin(), known.end(), type) != known.end()) state.achievements.insert(type);
        }
    }
    return state;
}

} // namespace shell
