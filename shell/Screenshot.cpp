#include "shell/Screenshot.h"

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace shell {

void makeFolderFor(const std::string& file) {
    std::error_code error;
    const auto parent = std::filesystem::path(file).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
}

bool writeScreenshot(const std::string& file, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom to top; PNG rows top to bottom. The frame is opaque.
    std::vector<unsigned char> flipped(pixels.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                    &pixels[static_cast<std::size_t>(height - 1 - y) * row], row);
    }
    for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;

    makeFolderFor(file);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(flipped.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) {
        std::fprintf(stderr, "velmora: screenshot %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    // Written through a file of our own, whose flush and close tell of a full
    // disk; a picture that could not be written whole is not left behind.
    FILE* out = std::fopen(file.c_str(), "wb");
    SDL_RWops* rw = out ? SDL_RWFromFP(out, SDL_FALSE) : nullptr;
    bool ok = rw && IMG_SavePNG_RW(surface, rw, 1) == 0;
    if (!ok) {
        std::fprintf(stderr, "velmora: cannot write screenshot %s: %s\n", file.c_str(),
                     out ? IMG_GetError() : std::strerror(errno));
    }
    if (out) {
        const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
        const bool closed = std::fclose(out) == 0;
        if (ok && !(flushed && closed)) {
            std::fprintf(stderr, "velmora: cannot write screenshot %s: %s\n", file.c_str(), std::strerror(errno));
            ok = false;
        }
        // Only a file of its own: never a device or what a link points to.
        std::error_code error;
        if (!ok && std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
            std::filesystem::remove(file, error);
    }
    SDL_FreeSurface(surface);
    return ok;
}

} // namespace shell
