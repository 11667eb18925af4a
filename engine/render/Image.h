#pragma once
// Encoded pictures in memory, as they come from files or from outside: PNG
// and JPEG only, recognised by their first bytes, never by what a decoder
// would guess. The size in the header (PNG's first chunk, IHDR; JPEG's first
// start-of-frame segment) is read first and checked against the caller's
// bounds before a single pixel is decoded, so that a small file claiming a
// huge picture costs nothing; the decoded picture must then have exactly
// that size. A JPEG's scans are counted first as well (MAX_JPEG_SCANS).
//
//     auto picture = eng::Image::decodeBounded(bytes, 2048, 2048);
//     if (!picture) return;               // refused: nothing was decoded
//     texture->initWithData(picture->rgba.data(), picture->rgba.size(),
//                           Texture2D::PixelFormat::RGBA8888, picture->width, picture->height);
//
// Decoding goes through SDL2_image's PNG and JPEG loaders only. Any thread;
// no state.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct SDL_Surface;

namespace eng {

class Image {
public:
    enum class Format { PNG, JPEG };
    struct Header {
        Format format = Format::PNG;
        int width = 0, height = 0;
    };
    // Why a picture was refused.
    enum class Refusal {
        NONE,
        NOT_PNG_OR_JPEG, // another kind of file, or a PNG or JPEG whose header is cut short
        TOO_LARGE,       // the header's size is 0 or beyond the bounds (nothing decoded)
        UNDECODABLE,     // the decoder failed, or gave another size than the header's
        TOO_MANY_SCANS,  // a JPEG of more than MAX_JPEG_SCANS scans (nothing decoded)
    };
    // A progressive JPEG is drawn in scans and each costs decoding time over
    // the whole picture: a few dozen bytes a scan can keep the decoder busy
    // for a minute. Real pictures have about ten.
    static constexpr int MAX_JPEG_SCANS = 64;
    // Tightly packed rows of R, G, B, A bytes, the top row first.
    struct Pixels {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
    };

    Image() = delete;

    // The format and size in the header; nothing for anything but a PNG or
    // JPEG with a readable header.
    static std::optional<Header> readHeader(std::string_view bytes);

    // The picture as RGBA rows, or nothing (with the reason in `refusal`).
    static std::optional<Pixels> decodeBounded(std::string_view bytes, int maxWidth, int maxHeight,
                                               Refusal* refusal = nullptr);
    // The same as a surface of the decoder's own format, which the caller
    // frees (SDL_FreeSurface); null when refused.
    static SDL_Surface* decodeSurface(std::string_view bytes, int maxWidth, int maxHeight, Refusal* refusal = nullptr);
};

} // namespace eng
