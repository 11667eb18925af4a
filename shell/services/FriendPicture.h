#pragma once
// A friend's picture for the game: a PNG file from the friends folder of the
// writable directory, decoded (eng::Image) into raw RGBA pixels (8 bits per
// channel, rows from the top) and Base64-encoded, as the game's friend pins
// take it.
//
// Only files inside the folder are read: a name that is absolute, has a ".."
// part or leads (through links) outside the folder is refused. Files larger
// than MAX_FILE_BYTES, files that are not PNG, and PNGs declaring more than
// MAX_DECLARED_SIDE pixels on a side are refused before decoding; a picture
// larger than MAX_SIDE × MAX_SIDE is scaled down to fit, keeping its shape.
// A refusal gives no picture and is reported on stderr. Any thread.

#include <optional>
#include <string>

namespace shell {

struct FriendPicture {
    std::string base64Rgba;
    int width = 0, height = 0;
};

constexpr long MAX_FILE_BYTES = 4L * 1024 * 1024;
constexpr int MAX_DECLARED_SIDE = 4096;
constexpr int MAX_SIDE = 512;

// `folder`: the friends folder (absolute, without a trailing "/" needed);
// `name`: the picture's name relative to it.
std::optional<FriendPicture> loadFriendPicture(const std::string& folder, const std::string& name);

} // namespace shell
