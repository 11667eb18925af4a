/*
 * Reads and checks the list of friends, building it afresh on each call with nothing cached
 * between calls. readFriends checks the file's size before loading it and hands the text to
 * parseFriends, which skips bad entries one at a time and keeps the rest in file order.
 */
#include "shell/services/FriendsFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "services/Json.h"

namespace shell {

namespace fs = std::filesystem;

// If the first byte left out is a continuation byte, the cut falls inside a character, so the end
// moves back to that character's lead byte. With "aé" (61 C3 A9) and a limit of 2, text[2] is A9,
// so the end becomes 1 and "a" is returned.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

namespace {

bool isValidId(const std::string& id) {
    if (id.empty() || id.size() > MAX_ID_BYTES) return false;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == ';') return false;
    }
    return true;
}

} // namespace

std::vector<Friend> readFriends(const std::string& dataDir) {
    const fs::path path = fs::path(dataDir) / FRIENDS_FILE;
    std::error_code error;
    if (!fs::exists(path, error)) return {};
    const auto size = fs::file_size(path, error);
    if (error || size > MAX_FRIENDS_FILE_BYTES) {
        eng::log("%s is unreadable or too large: no friends", path.c_str());
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return parseFriends(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::vector<Friend> parseFriends(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->IsObject() || !parsed->HasMember("friends") || !(*parsed)["friends"].IsArray()) {
        eng::log("%s is not an object with a \"friends\" array: no friends", FRIENDS_FILE);
        return {};
    }
    const rapidjson::Document& document = *parsed;

    std::vector<Friend> friends;
    std::set<std::string> seen;
    for (const rapidjson::Value& entry : document["friends"].GetArray()) {
        // Counts accepted friends, so skipped entries do not use up the limit.
        if (friends.size() >= MAX_FRIENDS) {
            eng::log("%s lists more than %zu friends: the rest are left out", FRIENDS_FILE, MAX_FRIENDS);
            break;
        }
        if (!entry.IsObject()) continue;
        Friend f;
        if (!entry.HasMember("id") || !entry["id"].IsString()) continue;
        // The explicit length keeps an embedded NUL in the id, which isValidId then refuses
        // instead of seeing a shortened id.
        f.id.assign(entry["id"].GetString(), entry["id"].GetStringLength());
        if (!isValidId(f.id) || seen.count(f.id)) {
            eng::log("friends.json: a friend with a missing, bad or repeated id is skipped");
            continue;
        }
        // IsInt is also false for 1520.0 and for numbers beyond the int range, so GetInt is
        // reached with a fitting value.
        if (!entry.HasMember("distance") || !entry["distance"].IsInt() || entry["distance"].GetInt() < 0) {
            eng::log("friends.json: friend %s has no whole distance from 0 and is skipped", f.id.c_str());
            continue;
        }
        f.distance = entry["distance"].GetInt();
        f.name = f.id;
        if (entry.HasMember("name") && entry["name"].IsString()) {
            std::string name(entry["name"].GetString(), entry["name"].GetStringLength());
            // Control characters have no place in a name on screen.
            std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            // Cut first: a name of stray continuation bytes cuts to nothing.
            name = cutUtf8(name, MAX_NAME_BYTES);
            if (!name.empty()) f.name = std::move(name);
        }
        if (entry.HasMember("picture") && entry["picture"].IsString()) {
            f.picture.assign(entry["picture"].GetString(), entry["picture"].GetStringLength());
        }
        // Marked here, after the distance check, so an entry skipped for its distance does not
        // block a later one with the same id. It must come before the move, which empties f.id.
        seen.insert(f.id);
        friends.push_back(std::move(f));
    }
    return friends;
}

} // namespace shell
