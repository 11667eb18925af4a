#include "engine/render/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace eng {

namespace {

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<Image::Header> pngHeader(std::string_view bytes) {
    // The signature, then the first chunk, which must be IHDR: length 13,
    // type, width and height as 4-byte big-endian numbers.
    static constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.substr(0, 8) != SIGNATURE || bigEndian(bytes, 8, 4) != 13 ||
        bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = bigEndian(bytes, 16, 4), height = bigEndian(bytes, 20, 4);
    if (width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
    return Image::Header{Image::Format::PNG, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<Image::Header> jpegHeader(std::string_view bytes) {
    // Start of image, then marker segments up to the first start of frame,
    // which holds the height and the width.
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2) return std::nullopt;
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
            const int height = static_cast<int>(bigEndian(bytes, at + 5, 2));
            const int width = static_cast<int>(bigEndian(bytes, at + 7, 2));
            return Image::Header{Image::Format::JPEG, width, height};
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt; // scan data or the end before any frame
        at += 2 + length;
    }
    return std::nullopt;
}

// The scans of a JPEG, counted up to one beyond `limit`: its marker segments
// in order, the entropy-coded data after each start of scan skipped up to
// the next marker (0xFF 0x00 is a data byte 0xFF, 0xFF 0xD0 … 0xD7 restart
// markers within it). Linear in the bytes.
int jpegScans(std::string_view bytes, int limit) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    int scans = 0;
    std::size_t at = 2;
    while (at + 1 < bytes.size() && scans <= limit) {
        if (byte(at) != 0xFF) return scans; // the decoder tells what is wrong
        const unsigned marker = byte(at + 1);
        if (marker == 0xD9) return scans;
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (at + 4 > bytes.size()) return scans;
        const std::size_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2) return scans;
        at += 2 + length;
        if (marker != 0xDA) continue;
        ++scans;
        while (at + 1 < bytes.size() &&
               !(byte(at) == 0xFF && byte(at + 1) != 0x00 && (byte(at + 1) < 0xD0 || byte(at + 1) > 0xD7)))
            ++at;
    }
    return scans;
}

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

SDL_Surface* refuse(Image::Refusal* refusal, Image::Refusal why) {
    if (refusal) *refusal = why;
    return nullptr;
}

} // namespace

std::optional<Image::Header> Image::readHeader(std::string_view bytes) {
    if (auto header = pngHeader(bytes)) return header;
    return jpegHeader(bytes);
}

SDL_Surface* Image::decodeSurface(std::string_view bytes, int maxWidth, int maxHeight, Refusal* refusal) {
    const auto header = readHeader(bytes);
    if (!header) return refuse(refusal, Refusal::NOT_PNG_OR_JPEG);
    if (header->width <= 0 || header->height <= 0 || header->width > maxWidth || header->height > maxHeight)
        return refuse(refusal, Refusal::TOO_LARGE);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return refuse(refusal, Refusal::UNDECODABLE);
    if (header->format == Format::JPEG && jpegScans(bytes, MAX_JPEG_SCANS) > MAX_JPEG_SCANS)
        return refuse(refusal, Refusal::TOO_MANY_SCANS);
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) return refuse(refusal, Refusal::UNDECODABLE);
    // The loader of the format the header showed, never the guessing one.
    SDL_Surface* surface = header->format == Format::PNG ? IMG_LoadPNG_RW(stream) : IMG_LoadJPG_RW(stream);
    SDL_RWclose(stream);
    if (!surface) return refuse(refusal, Refusal::UNDECODABLE);
    if (surface->w != header->width || surface->h != header->height) {
        SDL_FreeSurface(surface);
        return refuse(refusal, Refusal::UNDECODABLE);
    }
    if (refusal) *refusal = Refusal::NONE;
    return surface;
}

std::optional<Image::Pixels> Image::decodeBounded(std::string_view bytes, int maxWidth, int maxHeight,
                                                  Refusal* refusal) {
    std::unique_ptr<SDL_Surface, SurfaceFree> decoded(decodeSurface(bytes, maxWidth, maxHeight, refusal));
    if (!decoded) return std::nullopt;
    // Bytes R, G, B, A in memory order, whatever the machine's byte order.
    std::unique_ptr<SDL_Surface, SurfaceFree> rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        if (refusal) *refusal = Refusal::UNDECODABLE;
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = rgba->w;
    pixels.height = rgba->h;
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    pixels.rgba.resize(row * static_cast<std::size_t>(rgba->h));
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    for (int y = 0; y < rgba->h; ++y) {
        const auto* source = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        std::copy(source, source + row, pixels.rgba.begin() + static_cast<std::ptrdiff_t>(row * y));
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return pixels;
}

} // namespace eng
