#pragma once
// The friends of the desktop's local game-services account: "friends.json"
// in the writable directory, with pictures in its folder "friends/".
//
//     {"friends": [
//         {"id": "ann", "name": "Ann", "distance": 1520, "picture": "ann.png"},
//         {"id": "bo", "name": "Bo", "distance": 830}
//     ]}
//
// "id" (1 to MAX_ID_BYTES printable ASCII bytes without ";", unique) and
// "distance" (an integer from 0, metres) are required; "name" (a string
// without its control characters, cut to MAX_NAME_BYTES at a character
// boundary; the id when absent or empty) and
// "picture" (a PNG in the friends folder, FriendPicture.h) are optional.
// A friend with a bad id or distance is skipped; one whose picture is missing
// or refused is kept without a picture. A missing, oversized or malformed
// file gives no friends. At most MAX_FRIENDS are read. Problems are reported
// on stderr. Any thread.

#include <set>
#include <string>
#include <vector>

#include "shell/services/FriendPicture.h"

namespace shell {

struct Friend {
    std::string id;
    std::string name;
    int distance = 0;
    std::string picture; // the file name, empty when none
};

constexpr const char* FRIENDS_FILE = "friends.json";
constexpr const char* FRIENDS_FOLDER = "friends";
constexpr std::size_t MAX_FRIENDS_FILE_BYTES = 1024 * 1024;
constexpr std::size_t MAX_FRIENDS = 200;
constexpr std::size_t MAX_ID_BYTES = 64;
constexpr std::size_t MAX_NAME_BYTES = 64;

// `dataDir`: the writable directory, ending in "/".
std::vector<Friend> readFriends(const std::string& dataDir);
// The friends of a friends file's text (the same rules, without the size cap).
std::vector<Friend> parseFriends(const std::string& text);

// The text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t bytes);

} // namespace shell
