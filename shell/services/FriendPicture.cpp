/*
 * Loads a friend's picture by name from a folder and returns it as base64 RGBA pixels with its
 * size. The name is first resolved to a path inside the folder, then the file passes checks of
 * kind, size and header before it is decoded, converted, scaled down if needed and packed. A
 * failed step logs its reason through refuse and yields nullopt.
 */
#include "shell/services/FriendPicture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/Base64.h"
#include "engine/render/Image.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

std::optional<FriendPicture> refuse(const std::string& name, const char* why) {
    eng::log("friend picture %s: %s", name.c_str(), why);
    return std::nullopt;
}

// The file inside the folder that the name means, or nothing when the name
// could lead anywhere else.
std::optional<fs::path> resolveInside(const std::string& folder, const std::string& name) {
    // Control characters and backslashes are refused as well; a backslash separates directories on
    // some systems.
    if (name.empty() || name.size() > 255) return std::nullopt;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return std::nullopt;
    }
    const fs::path relative(name);
    // Joining an absolute path to the base would replace the base altogether.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    for (const fs::path& part : relative) {
        // Refused even where the path would stay inside, as in "a/../b.png".
        if (part == "..") return std::nullopt;
    }
    std::error_code error;
    const fs::path base = fs::canonical(folder, error);
    if (error) return std::nullopt;
    // canonical resolves links and fails for a path that doesn't exist, so a missing file already
    // ends here.
    const fs::path file = fs::canonical(base / relative, error);
    if (error) return std::nullopt;
    // Links may still point elsewhere: the resolved file must lie below the folder.
    const auto [end, ignored] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    // Compared part by part, not as text: for the base /data/friends, the file
    // /data/friends-old/a.png differs at the last part of the base and is refused. The name "."
    // passes, as it gives the folder itself; the test for a regular file then rejects it.
    if (end != base.end()) return std::nullopt;
    return file;
}

} // namespace

std::optional<FriendPicture> loadFriendPicture(const std::string& folder, const std::string& name) {
    const auto path = resolveInside(folder, name);
    if (!path) return refuse(name, "not a file inside the friends folder");
    std::error_code error;
    if (!fs::is_regular_file(*path, error)) return refuse(name, "missing or not a file");
    const auto size = fs::file_size(*path, error);
    // Checked before the buffer is allocated, so the limit also bounds the memory used for the
    // file.
    if (error || size > static_cast<std::uintmax_t>(MAX_FILE_BYTES)) return refuse(name, "unreadable or too large");

    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::ifstream in(*path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return refuse(name, "unreadable");
    }

    // A PNG, its declared size checked before anything is decoded.
    const std::string_view encoded(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto header = eng::Image::readHeader(encoded);
    if (!header || header->format != eng::Image::Format::PNG) return refuse(name, "not a PNG file");
    eng::Image::Refusal refusal = eng::Image::Refusal::NONE;
    Surface decoded(eng::Image::decodeSurface(encoded, MAX_DECLARED_SIDE, MAX_DECLARED_SIDE, &refusal));
    // Tested before the null check so that the log tells an oversized picture from a broken one.
    if (refusal == eng::Image::Refusal::TOO_LARGE) return refuse(name, "the PNG declares a size that is refused");
    if (!decoded) return refuse(name, "not a decodable PNG");

    // Bytes R, G, B, A in memory order, whatever the machine's byte order.
    Surface rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return refuse(name, "cannot be converted to RGBA");

    if (rgba->w > MAX_SIDE || rgba->h > MAX_SIDE) {
        // The smaller ratio makes both sides fit and keeps the proportions. If MAX_SIDE were 256,
        // 1024x512 would become 256x128, while 4000x3 would round down to a height of 0, which the
        // maximum raises to 1.
        const double scale = std::min(double(MAX_SIDE) / rgba->w, double(MAX_SIDE) / rgba->h);
        const int w = std::max(1, static_cast<int>(rgba->w * scale));
        const int h = std::max(1, static_cast<int>(rgba->h * scale));
        Surface smaller(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!smaller) return refuse(name, "cannot be scaled down");
        // Copies the alpha as it is; blending would mix translucent pixels with the empty target
        // and change their colours.
        SDL_SetSurfaceBlendMode(rgba.get(), SDL_BLENDMODE_NONE);
        if (SDL_BlitScaled(rgba.get(), nullptr, smaller.get(), nullptr) != 0)
            return refuse(name, "cannot be scaled down");
        rgba = std::move(smaller);
    }

    // Rows without the surface's padding.
    const int w = rgba->w, h = rgba->h;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    // The pixel pointer is valid only while such a surface is locked, so it is read inside the
    // loop, before the unlock.
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        // Rows start pitch bytes apart in the surface but w * 4 in the result: a row 3 pixels wide
        // takes 12 bytes, even if the pitch is 16.
        std::copy(row, row + static_cast<std::size_t>(w) * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return FriendPicture{eng::base64Encode(pixels), w, h};
}

} // namespace shell
