/*
 * Turns raw bytes or decoded PNG and JPEG images into GL textures and brings them back after the
 * GL context was re-created. Image loading runs from decodeImage through initWithData to _upload,
 * which creates the GL name when there is none, sends the texels and applies the sampling
 * parameters. A registry of live objects, filled by the constructor and emptied by the destructor,
 * lets restoreAll rebuild each texture from its kept bytes, its image file or, for a render
 * target, zeros. Images with alpha also get a coarse map of transparent cells, which isClear reads
 * and later pixel changes discard.
 */
#include "engine/render/Texture2D.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/GL.h"
#include "engine/render/Image.h"

namespace eng {

namespace {

// Used by decodeImage only when the caller asked for AUTO and the surface has alpha; AUTO here
// ends up as RGBA8888.
Texture2D::PixelFormat DEFAULT_ALPHA_FORMAT = Texture2D::PixelFormat::AUTO;

// Holds plain pointers without retaining them, so being listed keeps no texture alive. The static
// sits inside the function so that it exists by the time the first constructor inserts into it.
std::unordered_set<Texture2D*>& liveTextures() {
    static std::unordered_set<Texture2D*> textures;
    return textures;
}

// AUTO also falls to GL_RGBA, in step with bytesPerPixel, which counts four bytes for it. The two
// switches must agree, or GL would read a different number of bytes than the size checks allowed
// for.
GLenum glFormat(Texture2D::PixelFormat format) {
    switch (format) {
    case Texture2D::PixelFormat::RGB888: return GL_RGB;
    case Texture2D::PixelFormat::LA88: return GL_LUMINANCE_ALPHA;
    default: return GL_RGBA;
    }
}

// Converts a decoded surface into tightly packed rows of `format`.
std::vector<std::uint8_t> surfacePixels(SDL_Surface* source, Texture2D::PixelFormat format) {
    // Both SDL formats give bytes in the order GL reads them: R, G, B for RGB24 and, on
    // little-endian machines, R, G, B, A for ABGR8888. LA88 has no counterpart here, so
    // decodeImage asks for RGBA8888 and packs it down itself.
    const Uint32 sdlFormat =
        format == Texture2D::PixelFormat::RGB888 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_ABGR8888;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(source, sdlFormat, 0);
    if (!converted) return {};
    const std::size_t bpp = Texture2D::bytesPerPixel(format);
    const std::size_t row = static_cast<std::size_t>(converted->w) * bpp;
    std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(converted->h));
    SDL_LockSurface(converted);
    // Rows are copied one at a time because the surface's pitch may include padding. An RGB888 row
    // of 5 pixels has 15 bytes of texels, while the pitch may be 16; a single copy of the whole
    // block would shift each following row.
    for (int y = 0; y < converted->h; ++y) {
        std::memcpy(&pixels[row * static_cast<std::size_t>(y)],
                    static_cast<const std::uint8_t*>(converted->pixels) +
                        static_cast<std::ptrdiff_t>(y) * converted->pitch,
                    row);
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    return pixels;
}

// Alpha can come from an alpha mask, from the pixel format or, for palette images, from a color
// key that marks one entry as transparent. The cast is there because SDL_HasColorKey takes a
// non-const pointer, although it only queries the surface.
bool surfaceHasAlpha(const SDL_Surface* surface) {
    return surface->format->Amask != 0 || SDL_ISPIXELFORMAT_ALPHA(surface->format->format) ||
           (surface->format->palette && SDL_HasColorKey(const_cast<SDL_Surface*>(surface)));
}

} // namespace

std::size_t Texture2D::bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB888: return 3;
    case PixelFormat::LA88: return 2;
    default: return 4;
    }
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { DEFAULT_ALPHA_FORMAT = format; }

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return DEFAULT_ALPHA_FORMAT; }

// The limit is asked for once and then kept, so the first call needs a current GL context. If GL
// reports nothing usable, 2048 is stored and stays the answer for later calls.
int Texture2D::getMaxTextureSize() {
    static GLint size = 0;
    if (size <= 0) {
        GL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        if (size <= 0) size = 2048;
    }
    return size;
}

Texture2D::Texture2D() { liveTextures().insert(this); }

// Leaves the registry first, so restoreAll cannot meet a destroyed object. A name of 0 means that
// nothing was uploaded, and there is nothing to delete.
Texture2D::~Texture2D() {
    liveTextures().erase(this);
    if (_name) GL.DeleteTextures(1, &_name);
}

bool Texture2D::_upload(const void* bytes, PixelFormat format, int width, int height) {
    // An existing name is reused, so initializing a texture again replaces its storage while the
    // GL name others may hold stays the same.
    if (!_name) GL.GenTextures(1, &_name);
    GL.BindTexture(GL_TEXTURE_2D, _name);
    // Rows are tightly packed, but GL expects them to start at multiples of 4 bytes by default. An
    // RGB888 row of 5 pixels is 15 bytes; with the default GL would step 16 and skew the image.
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum f = glFormat(format);
    // The internal format equals the data format, since GL ES 2 does not convert between them on
    // upload.
    GL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f), width, height, 0, f, GL_UNSIGNED_BYTE, bytes);
    // Reads _pixelsWide and _pixelsHigh for its power-of-two test, so the init methods set these
    // fields before they call _upload.
    _applyParams();
    ENG_GL_CHECK();
    return true;
}

bool Texture2D::initWithData(const void* bytes, std::size_t size, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& contentSize) {
    if (format == PixelFormat::AUTO) format = PixelFormat::RGBA8888;
    const int maxSize = getMaxTextureSize();
    // Both checks come before any field changes, so a refused call leaves the texture as it was.
    // They also bound the product below: 2048 x 2048 in RGBA8888 expects 16,777,216 bytes.
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > maxSize || pixelsHigh > maxSize) {
        log("texture of %d x %d pixels is not possible (limit %d)", pixelsWide, pixelsHigh, maxSize);
        return false;
    }
    const std::size_t expected =
        static_cast<std::size_t>(pixelsWide) * static_cast<std::size_t>(pixelsHigh) * bytesPerPixel(format);
    // Null bytes are allowed and skip the length check; for a texture without a path they mean
    // transparent or black storage of the expected size. Surplus bytes are accepted, and only the
    // expected ones are kept.
    if (bytes && size < expected) {
        log("texture data of %zu bytes is too short for %d x %d pixels", size, pixelsWide, pixelsHigh);
        return false;
    }
    _format = format;
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = contentSize;
    _alphaCells.clear(); // the new texels' alpha is not known
    if (_path.empty()) {
        // Textures made from bytes keep them so a new GL context gets them back.
        if (bytes)
            _kept.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + expected);
        else _kept.assign(expected, 0);
    }
    return _upload(_kept.empty() ? bytes : _kept.data(), format, pixelsWide, pixelsHigh);
}

bool Texture2D::updateWithData(const void* bytes, std::size_t size, int x, int y, int width, int height) {
    // The region must lie fully inside the texture; nothing is clipped. In a texture 64 wide, x =
    // 60 with width 4 passes and width 5 is refused.
    if (!_name || !bytes || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > _pixelsWide ||
        y + height > _pixelsHigh) {
        return false;
    }
    const std::size_t bpp = bytesPerPixel(_format);
    const std::size_t row = static_cast<std::size_t>(width) * bpp;
    if (size < row * static_cast<std::size_t>(height)) return false;
    _alphaCells.clear(); // no longer known
    // The kept copy gets the same change, so a restore brings back the updated pixels and not
    // those of the first upload. Source rows are `width` pixels apart, kept rows the full texture
    // width: at 64 pixels of RGBA8888, region (2, 3) starts at byte 256 * 3 + 8 = 776.
    if (!_kept.empty()) {
        const std::size_t keptRow = static_cast<std::size_t>(_pixelsWide) * bpp;
        for (int r = 0; r < height; ++r) {
            std::memcpy(&_kept[keptRow * static_cast<std::size_t>(y + r) + static_cast<std::size_t>(x) * bpp],
                        static_cast<const std::uint8_t*>(bytes) + row * static_cast<std::size_t>(r), row);
        }
    }
    GL.BindTexture(GL_TEXTURE_2D, _name);
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, glFormat(_format), GL_UNSIGNED_BYTE, bytes);
    ENG_GL_CHECK();
    return true;
}

bool Texture2D::decodeImage(const std::uint8_t* bytes, std::size_t size, const std::string& name, PixelFormat& format,
                            std::vector<std::uint8_t>& pixels, int& width, int& height) {
    if (!bytes || size == 0) return false;
    // PNG and JPEG only, their size checked against the texture limit before
    // anything is decoded.
    const int maxSize = getMaxTextureSize();
    Image::Refusal refusal = Image::Refusal::NONE;
    SDL_Surface* surface =
        Image::decodeSurface(std::string_view(reinterpret_cast<const char*>(bytes), size), maxSize, maxSize, &refusal);
    if (!surface) {
        if (refusal == Image::Refusal::NOT_PNG_OR_JPEG) logOnce(name, "not a PNG or JPEG image");
        else if (refusal == Image::Refusal::TOO_LARGE)
            logOnce(name, ("image larger than the texture limit of " + std::to_string(maxSize) + " pixels").c_str());
        else if (refusal == Image::Refusal::TOO_MANY_SCANS)
            logOnce(name, ("a JPEG of more than " + std::to_string(Image::MAX_JPEG_SCANS) + " scans").c_str());
        else logOnce(name, (std::string("undecodable image (") + IMG_GetError() + ")").c_str());
        return false;
    }
    const bool alpha = surfaceHasAlpha(surface);
    // Only AUTO is resolved; a format the caller names is used whatever the image holds. The
    // choice is written back through the reference, so the caller uploads with the format the
    // pixels really have.
    if (format == PixelFormat::AUTO) {
        format = alpha ? (DEFAULT_ALPHA_FORMAT == PixelFormat::AUTO ? PixelFormat::RGBA8888 : DEFAULT_ALPHA_FORMAT)
                       : PixelFormat::RGB888;
    }
    pixels = surfacePixels(surface, format == PixelFormat::LA88 ? PixelFormat::RGBA8888 : format);
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    if (pixels.empty()) {
        log("cannot convert image %s", name.c_str());
        return false;
    }
    if (format == PixelFormat::LA88) {
        // Luminance from the red channel, alpha kept.
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Packs in place from front to back. This works because the write position never passes
        // the next pixel to be read: pixel 1 reads bytes 4 and 7 and writes bytes 2 and 3, which
        // belong to pixel 0 and are already used.
        for (std::size_t i = 0; i < n; ++i) {
            pixels[i * 2] = pixels[i * 4];
            pixels[i * 2 + 1] = pixels[i * 4 + 3];
        }
        pixels.resize(n * 2);
    }
    return true;
}

bool Texture2D::initWithImageData(const std::uint8_t* bytes, std::size_t size, const std::string& name,
                                  PixelFormat format) {
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!decodeImage(bytes, size, name, format, pixels, w, h)) return false;
    // Set before initWithData, which keeps a second copy of the bytes only when the path is empty.
    _path = name; // images come back from their file after a context loss
    // Leftover bytes would win twice: initWithData uploads them in preference to its argument, and
    // a restore looks at them before the path.
    _kept.clear();
    if (!initWithData(pixels.data(), pixels.size(), format, w, h)) return false;
    // Must follow initWithData, which clears the cells.
    _findAlphaCells(pixels, format, w, h);
    return true;
}

// Builds the map isClear reads. Formats without alpha, or too few pixels, leave it empty, which
// isClear takes as unknown.
void Texture2D::_findAlphaCells(const std::vector<std::uint8_t>& pixels, PixelFormat format, int width, int height) {
    _alphaCells.clear();
    _alphaCellsWide = 0;
    const std::size_t bpp = bytesPerPixel(format);
    if ((format != PixelFormat::RGBA8888 && format != PixelFormat::LA88) ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bpp) {
        return;
    }
    // Rounds up so that a partial cell at the right or bottom edge counts: a width of 20 gives (20
    // + 7) / 8 = 3 cells, the last 4 texels wide.
    const int cw = (width + ALPHA_CELL - 1) / ALPHA_CELL, ch = (height + ALPHA_CELL - 1) / ALPHA_CELL;
    _alphaCells.assign(static_cast<std::size_t>(cw * ch), 0);
    // A texel counts for its cell and, on a cell's edge, for the cell next
    // to it, which linear filtering reaches it from.
    auto span = [](int i, int cells, int& first, int& last) {
        first = i / ALPHA_CELL, last = first;
        if (i % ALPHA_CELL == 0 && first > 0) --first;
        if (i % ALPHA_CELL == ALPHA_CELL - 1 && last + 1 < cells) ++last;
    };
    auto mark = [&](int row0, int row1, int column) {
        for (int cy = row0; cy <= row1; ++cy) _alphaCells[static_cast<std::size_t>(cy * cw + column)] = 1;
    };
    for (int y = 0; y < height; ++y) {
        int row0 = 0, row1 = 0;
        span(y, ch, row0, row1);
        // Points at the alpha of the row's first texel, which is the last byte of a pixel in both
        // formats: offset 3 in RGBA8888 and 1 in LA88. Stepping by bpp then visits alpha values
        // only.
        const std::uint8_t* alpha =
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * bpp + bpp - 1;
        // A cell's texels of this row at a time; its first and last texel
        // count for the cells before and after it too.
        for (int cx = 0; cx < cw; ++cx) {
            const int x0 = cx * ALPHA_CELL, x1 = std::min(width, x0 + ALPHA_CELL);
            std::uint8_t any = 0;
            for (int x = x0; x < x1; ++x) any |= alpha[static_cast<std::size_t>(x) * bpp];
            if (!any) continue;
            mark(row0, row1, cx);
            if (cx > 0 && alpha[static_cast<std::size_t>(x0) * bpp]) mark(row0, row1, cx - 1);
            if (cx + 1 < cw && x1 - x0 == ALPHA_CELL && alpha[static_cast<std::size_t>(x1 - 1) * bpp])
                mark(row0, row1, cx + 1);
        }
    }
    _alphaCellsWide = cw;
}

// Checks just the cells the rectangle touches, since marking already spread edge texels to their
// neighbors. For x = 6 and width 4 it reads columns 0 and 1. The answer errs toward false: one
// visible texel makes its whole cell count as not clear.
bool Texture2D::isClear(int x, int y, int width, int height) const {
    if (_alphaCells.empty() || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > _pixelsWide ||
        y + height > _pixelsHigh) {
        return false;
    }
    for (int cy = y / ALPHA_CELL; cy <= (y + height - 1) / ALPHA_CELL; ++cy) {
        for (int cx = x / ALPHA_CELL; cx <= (x + width - 1) / ALPHA_CELL; ++cx) {
            if (_alphaCells[static_cast<std::size_t>(cy * _alphaCellsWide + cx)]) return false;
        }
    }
    return true;
}

bool Texture2D::initAsRenderTarget(int pixelsWide, int pixelsHigh, PixelFormat format) {
    // Anything but RGB888, LA88 and AUTO included, becomes RGBA8888.
    if (format != PixelFormat::RGB888) format = PixelFormat::RGBA8888;
    const int maxSize = getMaxTextureSize();
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > maxSize || pixelsHigh > maxSize) {
        log("render target of %d x %d pixels is not possible (limit %d)", pixelsWide, pixelsHigh, maxSize);
        return false;
    }
    // Makes restoreAfterContextLoss come back here, ahead of any kept bytes or path.
    _renderTarget = true;
    _premultipliedAlpha = true;
    _alphaCells.clear();
    _format = format;
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    // Start transparent black, not with whatever the driver had.
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(pixelsWide) * static_cast<std::size_t>(pixelsHigh) *
                                   bytesPerPixel(format));
    return _upload(zero.data(), format, pixelsWide, pixelsHigh);
}

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Plain GL ES 2 repeats only power-of-two textures; others sample black.
bool repeatsAnySize() {
    // Asked once, on the first repeating texture with an odd size, and kept from then on.
    // GetString may give null, which counts as no support.
    static const bool npot = [] {
        const auto* extensions = reinterpret_cast<const char*>(GL.GetString(GL_EXTENSIONS));
        return extensions && std::strstr(extensions, "GL_OES_texture_npot") != nullptr;
    }();
    return npot;
}

} // namespace

void Texture2D::_applyParams() {
    const bool repeats = _params.wrapS == TEX_REPEAT || _params.wrapT == TEX_REPEAT;
    // Only reports; the wrap modes are still passed to GL below. A 32 x 48 texture gets here
    // because 48 & 47 is 32, not 0.
    if (repeats && !(isPowerOfTwo(_pixelsWide) && isPowerOfTwo(_pixelsHigh)) && !repeatsAnySize()) {
        logOnce(_path.empty() ? "texture of " + std::to_string(_pixelsWide) + " x " + std::to_string(_pixelsHigh)
                              : _path,
                "repeating texture whose size is no power of two; this GL cannot repeat it");
    }
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(_params.minFilter));
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(_params.magFilter));
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(_params.wrapS));
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(_params.wrapT));
}

void Texture2D::setTexParameters(const TexParams& params) {
    _params = params;
    // Before the first upload the parameters are only stored, and _upload applies them once the
    // texture exists.
    if (!_name) return;
    GL.BindTexture(GL_TEXTURE_2D, _name);
    _applyParams();
    ENG_GL_CHECK();
}

void Texture2D::setAntiAliasTexParameters() {
    TexParams p = _params;
    p.minFilter = p.magFilter = TEX_LINEAR;
    setTexParameters(p);
}

void Texture2D::setAliasTexParameters() {
    TexParams p = _params;
    p.minFilter = p.magFilter = TEX_NEAREST;
    setTexParameters(p);
}

void Texture2D::restoreAfterContextLoss() {
    // Zeroed without a delete, because in the new context the same number may belong to another
    // texture. The zero also makes _upload generate a new name.
    _name = 0; // the old name died with its context
    if (_renderTarget) {
        initAsRenderTarget(_pixelsWide, _pixelsHigh, _format);
    } else if (!_kept.empty()) {
        _upload(_kept.data(), _format, _pixelsWide, _pixelsHigh);
    } else if (!_path.empty()) {
        const Data data = FileUtils::getInstance()->getDataFromFile(_path);
        // Passing the resolved format instead of AUTO keeps the restored texture in the format it
        // had, even if the default alpha format has changed since.
        PixelFormat format = _format;
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        if (!decodeImage(data.getBytes(), data.getSize(), _path, format, pixels, w, h) || w != _pixelsWide ||
            h != _pixelsHigh) {
            // The file changed or vanished: show something rather than garbage.
            pixels.assign(static_cast<std::size_t>(_pixelsWide) * static_cast<std::size_t>(_pixelsHigh) *
                              bytesPerPixel(_format),
                          0);
        }
        _upload(pixels.data(), _format, _pixelsWide, _pixelsHigh);
    }
}

namespace {
unsigned CONTEXT_GENERATION = 0;
}

unsigned Texture2D::getContextGeneration() { return CONTEXT_GENERATION; }

void Texture2D::restoreAll() {
    // Counted up before the textures are restored, so code that compares generations during the
    // restore already sees the new one.
    ++CONTEXT_GENERATION;
    // Walks a copy, so the loop's iterators stay valid even if the registry changes along the way.
    const std::vector<Texture2D*> textures(liveTextures().begin(), liveTextures().end());
    for (Texture2D* texture : textures) texture->restoreAfterContextLoss();
}

} // namespace eng
