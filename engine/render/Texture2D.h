#pragma once
// A GL texture with its pixel format, size and sampling parameters.
//
// Made from raw bytes (`initWithData`), from an encoded image in memory
// (`initWithImageData`, PNG or JPEG only, engine/render/Image.h) or as the storage of a
// render texture. Row 0 of the data is the top of the image; texture
// coordinates have v = 0 at row 0. The texture keeps what it needs to restore
// its pixels after the GL context was re-created (the bytes it was given last,
// or nothing for render targets, which come back cleared).
//
// Reference counted; main thread only, with the renderer's GL context current.
// Failures (bad sizes, undecodable images) return false with one message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

// Engine names for the GL sampling constants (their GL values).
enum TexFilter : std::uint32_t { TEX_NEAREST = 0x2600, TEX_LINEAR = 0x2601 };
enum TexWrap : std::uint32_t { TEX_REPEAT = 0x2901, TEX_CLAMP_TO_EDGE = 0x812F };

struct TexParams {
    std::uint32_t minFilter = TEX_LINEAR;
    std::uint32_t magFilter = TEX_LINEAR;
    std::uint32_t wrapS = TEX_CLAMP_TO_EDGE;
    std::uint32_t wrapT = TEX_CLAMP_TO_EDGE;
};

class Texture2D : public Ref {
public:
    enum class PixelFormat {
        AUTO,     // for images: the image's own format (RGBA8888 with alpha, else RGB888)
        RGBA8888, // four bytes per pixel
        RGB888,   // three bytes per pixel, no alpha (samples alpha 1)
        LA88,     // two bytes per pixel: luminance (sampled as r, g and b) and alpha
    };

    static std::size_t bytesPerPixel(PixelFormat format);

    // The format new textures from images get when the image has alpha: AUTO
    // keeps it, RGB888 drops it (the game loads opaque terrain that way).
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    Texture2D();

    // Uploads `size` bytes of pixelsWide × pixelsHigh pixels in `format`
    // (tightly packed rows, top row first). `contentSize` is the size in points
    // (equal to the pixel size in this engine). False when the sizes do not
    // match or exceed the GL limit.
    bool initWithData(const void* bytes, std::size_t size, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithData(const void* bytes, std::size_t size, PixelFormat format, int pixelsWide, int pixelsHigh) {
        return initWithData(bytes, size, format, pixelsWide, pixelsHigh,
                            Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh)));
    }
    // Replaces a region of the pixels in place (same format as the texture;
    // `width` × `height` bytes at (x, y), y from the top). False when the region
    // lies outside the texture or the byte count does not match.
    bool updateWithData(const void* bytes, std::size_t size, int x, int y, int width, int height);
    // Decodes an encoded image (PNG, JPEG) from memory. `name` is used in messages.
    bool initWithImageData(const std::uint8_t* bytes, std::size_t size, const std::string& name,
                           PixelFormat format = PixelFormat::AUTO);
    // Empty storage for a render target (contents undefined until drawn).
    bool initAsRenderTarget(int pixelsWide, int pixelsHigh, PixelFormat format);

    void setTexParameters(const TexParams& params);
    const TexParams& getTexParameters() const { return _params; }
    void setAntiAliasTexParameters(); // linear filtering, wraps kept
    void setAliasTexParameters();     // nearest filtering, wraps kept

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    const Size& getContentSize() const { return _contentSize; }
    PixelFormat getPixelFormat() const { return _format; }
    bool hasAlpha() const { return _format != PixelFormat::RGB888; }
    // Render-target contents are premultiplied by alpha; sprites blend them so.
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }
    void setPremultipliedAlpha(bool premultiplied) { _premultipliedAlpha = premultiplied; }
    unsigned getName() const { return _name; }
    // The file it was loaded from (texture cache key), or empty.
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

    // Re-creates the GL texture in a new context from what was kept.
    void restoreAfterContextLoss();
    // Every live texture (for restoring after a context loss).
    static void restoreAll();
    // Counts the GL contexts textures were restored into (0 for the first);
    // other objects holding GL names compare it to know theirs are stale.
    static unsigned getContextGeneration();

    // The largest texture side GL allows.
    static int getMaxTextureSize();

    // Whether the texels of the rectangle (texels, origin top left) and those
    // next to it are all fully transparent, so that linear filtering samples
    // nothing but alpha 0 there. Known for images with alpha only (in cells
    // of ALPHA_CELL texels): false otherwise, or unsure.
    static constexpr int ALPHA_CELL = 8;
    bool isClear(int x, int y, int width, int height) const;

    // Decodes an encoded image into tightly packed rows of `format` (AUTO is
    // resolved as for new textures and written back). False with one message
    // when the bytes are no PNG or JPEG, or when the header's size exceeds the
    // texture limit (then nothing is decoded), or the image cannot be decoded.
    static bool decodeImage(const std::uint8_t* bytes, std::size_t size, const std::string& name, PixelFormat& format,
                            std::vector<std::uint8_t>& pixels, int& width, int& height);

protected:
    ~Texture2D() override;

private:
    bool _upload(const void* bytes, PixelFormat format, int width, int height);
    void _applyParams();

    unsigned _name = 0;
    int _pixelsWide = 0, _pixelsHigh = 0;
    Size _contentSize;
    PixelFormat _format = PixelFormat::RGBA8888;
    TexParams _params;
    bool _premultipliedAlpha = false;
    bool _renderTarget = false;
    std::string _path;
    std::vector<std::uint8_t> _kept; // pixels for restoring (not for render targets)
    // Per cell of ALPHA_CELL × ALPHA_CELL texels, rows from the top: 1 when
    // it or a texel next to it has alpha above 0.
    std::vector<std::uint8_t> _alphaCells;
    int _alphaCellsWide = 0;
    void _findAlphaCells(const std::vector<std::uint8_t>& pixels, PixelFormat format, int width, int height);
};

} // namespace eng
