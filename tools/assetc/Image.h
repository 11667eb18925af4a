#pragma once
// Raster images of the asset compiler: straight (not premultiplied) RGBA8,
// rows top to bottom. Rasterising SVG, trimming, blurring and encoding.
//
// Failures throw AssetError with the name of the offending file; the compiler
// catches them at the top and stops the build.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetc {

struct AssetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& file, const std::string& what);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return rgba.data() + (size_t(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The drawing's size in SVG user units (its width and height, or its viewBox).
struct SvgSize {
    double width = 0;
    double height = 0;
};

// A parsed SVG document; `name` is used in messages.
class Svg {
public:
    Svg(const std::string& text, const std::string& name);
    ~Svg();
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    SvgSize size() const { return _size; }
    const std::string& name() const { return _name; }

    // Renders the whole drawing at `scale` pixels per unit into a canvas of
    // ceil(size * scale). With wrapX/wrapY the drawing is repeated around
    // itself so that shapes crossing an edge come back on the opposite side
    // (seamless tiles); such drawings need a viewBox at 0 0 that matches
    // their width and height.
    Image render(double scale, bool wrapX = false, bool wrapY = false) const;

    // Bounds of one element (by id, without '#') in user units: x, y, w, h.
    // Throws when the element does not exist.
    void elementBounds(const std::string& id, double out[4]) const;
    // Renders one element (by id) alone, with the document's transforms, into
    // a canvas of canvasW x canvasH pixels whose top left is user point
    // (originX, originY), at `scale` pixels per unit.
    void renderElementInto(Image& target, const std::string& id, double scale, double originX, double originY) const;

private:
    struct Handle;
    Handle* _handle;
    SvgSize _size;
    std::string _name;
    std::string _text; // with the palette applied
};

// Replaces every @token@ by its value; an unknown token is an error naming
// the file and the token.
std::string applyPalette(const std::string& svgText, const std::string& fileName,
                         const std::vector<std::pair<std::string, std::string>>& palette);

// The smallest rectangle holding every pixel with alpha > 0: x, y, w, h.
// All zero for a fully transparent image.
void opaqueBounds(const Image& image, int out[4]);
Image crop(const Image& image, int x, int y, int w, int h);
// Gives fully transparent pixels the colour of their opaque neighbours, so
// that filtering at the edges of a shape does not pull in black.
void bleedColour(Image& image, int passes);
// Separable box blur, three passes (close to a gaussian); wrap repeats the
// image at its edges (tiles), otherwise edges are clamped.
void blur(Image& image, int radius, bool wrap);
// Copies `source` into `target` at (x, y), extruding its outer pixels `extrude`
// pixels outwards so that filtering at the frame's edge samples the frame.
void blit(Image& target, const Image& source, int x, int y, int extrude);
// Premultiplied "over" composition of source onto target at (x, y).
void composite(Image& target, const Image& source, int x, int y);

std::vector<uint8_t> encodePng(const Image& image, bool withAlpha);
std::vector<uint8_t> encodeJpeg(const Image& image, int quality);
// Reads a PNG file (for the preview); throws naming the file.
Image decodePng(const std::string& path);

// Width and height from a PNG's header; false when it is not a PNG.
bool pngSize(const std::vector<uint8_t>& bytes, int& width, int& height);

} // namespace assetc
