/*
 * Keeps one player's sign-in, best results and achievements in memory and mirrors them to a file.
 * The constructor loads the file, and registerWith then connects the platform's messages to the
 * private handlers. A handler that changes the state does so under _mutex and calls _save before
 * releasing it, while replies and screens are issued with the mutex free. Friends and their
 * pictures are read from disk again for each request, so edits to them show up without a restart.
 */
#include "shell/services/GameServicesAccount.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/AtomicFile.h"
#include "engine/base/Log.h"
#include "services/Json.h"
#include "shell/services/FriendsFile.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

// The lists a score may be uploaded to. Another name here also needs a field in State, a place in
// _save and parseState, and a branch in _uploadScore, which treats whatever is not "scores" as
// "distance".
constexpr const char* LISTS[] = {"scores", "distance"};

// For the reply's number alone: a best of 3000000000 is sent as 2147483647, while the state and
// the file keep the full value.
int clampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// Empty parts are dropped, so "ann;;bo;" gives {"ann", "bo"} and an empty list gives an empty set.
// The split is unambiguous because parseFriends refuses ids containing ";".
std::set<std::string> splitIds(const std::string& list) {
    std::set<std::string> ids;
    std::stringstream in(list);
    std::string id;
    while (std::getline(in, id, ';')) {
        if (!id.empty()) ids.insert(id);
    }
    return ids;
}

} // namespace

// Loading takes no lock, since no handler can be registered before the constructor has finished.
// `ui` is kept by reference and must outlive the account.
GameServicesAccount::GameServicesAccount(std::string dataDir, bool refuseSignIn, ShellUi& ui)
    : _dataDir(std::move(dataDir)), _refuseSignIn(refuseSignIn), _ui(ui) {
    _load();
}

// Returns a copy, so the caller can work on it without holding the mutex.
GameServicesAccount::State GameServicesAccount::getState() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

std::vector<std::string> GameServicesAccount::getJournal() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _journal;
}

// --- The file ------------------------------------------------------------------------------------

void GameServicesAccount::_load() {
    const std::string path = _dataDir + FILE_NAME;
    std::error_code error;
    // A first run has no file: the defaults stay, and nothing is logged or moved.
    if (!fs::exists(path, error)) return;
    const auto size = fs::file_size(path, error);
    std::optional<State> state;
    if (!error && size <= MAX_FILE_BYTES) {
        std::ifstream in(path, std::ios::binary);
        state = parseState(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // Reached for a failed size query, an oversized file and text that parseState rejects alike.
    // Moving the file away first keeps the next _save from overwriting it.
    if (!state) {
        const std::string aside = AtomicFile::moveAside(path, ".damaged");
        eng::log("%s is unreadable: the local game-services account starts afresh (old file kept as %s)", path.c_str(),
                 aside.empty() ? "nothing" : aside.c_str());
        return;
    }
    _state = std::move(*state);
}

// Writes the whole state every time, so a change that failed to reach the disk is still in memory
// and goes out with the next successful save.
void GameServicesAccount::_save() {
    std::string text = "{\"signedIn\":";
    text += _state.signedIn ? "true" : "false";
    text += ",\"leaderboards\":{\"scores\":" + std::to_string(_state.scores) +
            ",\"distance\":" + std::to_string(_state.distance) + "},\"achievements\":[";
    bool first = true;
    for (const std::string& type : _state.achievements) {
        if (!first) text.push_back(',');
        text += json::quote(type);
        first = false;
    }
    text += "]}\n";
    if (!AtomicFile::write(_dataDir + FILE_NAME, text.data(), text.size())) {
        eng::logOnce(_dataDir + FILE_NAME, "cannot keep the local game-services account in");
    }
}

// --- Handlers (platform thread) ----------------------------------------------------------------------

void GameServicesAccount::registerWith(DesktopPlatform& platform) {
    // The handlers capture `this`, so the account must stay alive for as long as the platform can
    // call them. The inner block releases the mutex before _answerLoginState, which locks it again
    // through _isSignedIn; std::mutex is not recursive, so holding it there would deadlock.
    platform.registerHandler("loginToGameServices", [this](const std::string&, const Reply& reply) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_refuseSignIn && !_state.signedIn) {
                _state.signedIn = true;
                _save();
            }
        }
        _answerLoginState(reply);
    });
    platform.registerHandler("requestGameServicesLoginState",
                             [this](const std::string&, const Reply& reply) { _answerLoginState(reply); });
    platform.registerHandler("uploadGameServicesScore", [this](const std::string& parameter, const Reply& reply) {
        _uploadScore(parameter, reply);
    });
    platform.registerHandler("uploadGameServicesAchievement",
                             [this](const std::string& parameter, const Reply&) { _uploadAchievement(parameter); });
    platform.registerHandler("requestGameServicesHighscores", [this](const std::string& parameter, const Reply& reply) {
        _showHighscores(parameter, reply);
    });
    platform.registerHandler("requestGameServicesAchievements",
                             [this](const std::string&, const Reply&) { _showAchievements(); });
    platform.registerHandler(
        "requestGameServicesFriendsDistanceHighscores",
        [this](const std::string& parameter, const Reply& reply) { _sendFriends(parameter, reply); });
}

// The refusal wins over a stored sign-in: with it set, a file saying "signedIn":true still counts
// as signed out, and the stored flag is left as it is. Locks _mutex, so it must not be called with
// the mutex held.
bool GameServicesAccount::_isSignedIn() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _state.signedIn && !_refuseSignIn;
}

void GameServicesAccount::_answerLoginState(const Reply& reply) {
    reply("onReceivedGameServicesLoginState", json::ObjectWriter().add("loggedIn", _isSignedIn()).str());
}

// Replies once a score has passed all the checks, even if it is no new best; a dropped score gets
// no reply. With 4321 kept, an upload of 4000 is journalled, leaves the file alone and is answered
// with 4321.
void GameServicesAccount::_uploadScore(const std::string& parameter, const Reply& reply) {
    auto object = json::ObjectReader::parse(parameter);
    std::string list;
    if (!object || !object->getString("list", list) || !object->document().HasMember("score") ||
        !object->document()["score"].IsInt64()) {
        eng::log("uploadGameServicesScore: a parameter without \"list\" and a whole \"score\" is dropped");
        return;
    }
    const long long score = object->document()["score"].GetInt64();
    if (std::find(std::begin(LISTS), std::end(LISTS), list) == std::end(LISTS)) {
        eng::logOnce("leaderboard " + list, "score dropped for a list the account does not have");
        return;
    }
    if (!_isSignedIn()) {
        eng::logOnce("uploadGameServicesScore", "dropped while signed out");
        return;
    }
    long long best = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _journal.push_back("score " + list + " " + std::to_string(score));
        // A reference into _state, so the assignment below changes the account itself; it is valid
        // to use only under this lock.
        long long& kept = list == "scores" ? _state.scores : _state.distance;
        if (score > kept) {
            kept = score;
            _save();
        }
        // Copied out so that the reply can be sent after the mutex is released.
        best = kept;
    }
    reply("onReceivedGameServicesScoreUploadResponse",
          json::ObjectWriter().add("list", list).add("serverScore", clampToInt(best)).str());
}

void GameServicesAccount::_uploadAchievement(const std::string& parameter) {
    auto object = json::ObjectReader::parse(parameter);
    std::string type;
    if (!object || !object->getString("type", type)) return;
    const auto& known = achievementNames();
    if (std::find(known.begin(), known.end(), type) == known.end()) {
        eng::logOnce("achievement " + type, "dropped, the account does not have it");
        return;
    }
    if (!_isSignedIn()) {
        eng::logOnce("uploadGameServicesAchievement", "dropped while signed out");
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _journal.push_back("achievement " + type);
    // insert reports whether the type was new, so a repeated unlock is journalled but does not
    // rewrite the file.
    if (_state.achievements.insert(type).second) _save();
}

void GameServicesAccount::_showHighscores(const std::string& parameter, const Reply& reply) {
    const std::string answer = "onReceivedGameServicesHighscoreLoadedResponse";
    if (!_isSignedIn()) {
        reply(answer, "{}");
        return;
    }
    std::string list;
    // Without a readable "list" the name stays empty and both columns are shown, as for any name
    // other than the two known ones.
    if (auto object = json::ObjectReader::parse(parameter)) object->getString("list", list);
    const State state = getState();

    BoardContent board;
    board.title = "Leaderboards";
    board.screen = "leaderboard";
    if (list != "distance") board.columns.push_back({"Score", {"You   " + std::to_string(state.scores)}});
    if (list != "scores") {
        // The player's row goes in first and the sort is stable, so on equal distances the player
        // ranks above friends. With 987 for the player, Ann at 1520 and Bo at 830, the lines are
        // "1.  Ann   1520 m", "2.  You   987 m" and "3.  Bo   830 m".
        std::vector<std::pair<long long, std::string>> rows{{state.distance, "You"}};
        for (const Friend& f : readFriends(_dataDir)) rows.emplace_back(f.distance, f.name);
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        BoardContent::Column column{"Distance", {}};
        // The cut at ten rows applies to the player too, who is not listed when ten friends are
        // ahead.
        for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
            column.lines.push_back(std::to_string(i + 1) + ".  " + rows[i].second + "   " +
                                   std::to_string(rows[i].first) + " m");
        }
        board.columns.push_back(std::move(column));
    }
    // The board is loaded: the answer ends the game's busy indicator, which
    // would otherwise spin over the board for as long as it is open. The
    // board swallows the player's input until it closes.
    _ui.showBoard(std::move(board), nullptr);
    reply(answer, "{}");
}

void GameServicesAccount::_showAchievements() {
    const State state = getState();
    BoardContent board;
    board.title = "Achievements";
    board.screen = "achievements";
    BoardContent::Column unlocked{"Unlocked", {}}, locked{"Locked", {}};
    // Walks the known names instead of the state's set, which sorts as text and would put
    // "distance_10000" before "distance_5000".
    for (const std::string& type : achievementNames()) {
        (state.achievements.count(type) ? unlocked : locked).lines.push_back(_describe(type));
    }
    board.columns = {unlocked, locked};
    _ui.showBoard(std::move(board), nullptr);
}

// Splits at the first "_": "distance_5000" becomes "5000 m travelled". It relies on the names in
// achievementNames having that separator.
std::string GameServicesAccount::_describe(const std::string& type) {
    const std::size_t separator = type.find('_');
    const std::string what = type.substr(0, separator), amount = type.substr(separator + 1);
    if (what == "distance") return amount + " m travelled";
    return amount + " " + what;
}

// Sends one reply per friend, so an empty friends list produces none.
void GameServicesAccount::_sendFriends(const std::string& parameter, const Reply& reply) {
    if (!_isSignedIn()) {
        eng::logOnce("requestGameServicesFriendsDistanceHighscores", "no friends sent while signed out");
        return;
    }
    std::string list;
    if (auto object = json::ObjectReader::parse(parameter)) object->getString("cachedImagesList", list);
    const std::set<std::string> cached = splitIds(list);
    const std::string folder = _dataDir + FRIENDS_FOLDER;
    for (const Friend& f : readFriends(_dataDir)) {
        FriendPicture picture;
        // A picture the game already has is not loaded or encoded again. That friend, like one
        // without a usable picture, is sent with empty image data and a size of 0 by 0.
        if (!cached.count(f.id) && !f.picture.empty()) {
            if (auto loaded = loadFriendPicture(folder, f.picture)) picture = std::move(*loaded);
        }
        reply("onReceivedGameServicesFriendDistanceHighscore", json::ObjectWriter()
                                                                   .add("playerId", f.id)
                                                                   .add("playerName", f.name)
                                                                   .add("base64ImageData", picture.base64Rgba)
                                                                   .add("imageWidth", picture.width)
                                                                   .add("imageHeight", picture.height)
                                                                   .add("distance", f.distance)
                                                                   .str());
    }
}

} // namespace shell
