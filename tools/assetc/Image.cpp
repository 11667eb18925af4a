/*
 * Turns SVG text into RGBA pixels, works on those pixels, and encodes or reads PNG and JPEG data.
 * librsvg draws onto Cairo surfaces, and fromSurface converts the result to the straight-alpha
 * Image that the pixel functions take and the encoders accept. An Svg owns its parsed handle and
 * also keeps its text, because seamless tiles are made by editing that text and rendering it as a
 * second Svg. Measuring an element goes through rendering it alone and then scanning for visible
 * pixels. Errors surface as AssetError, so C handles have to be released before the throw.
 */
#include "tools/assetc/Image.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <cairo.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <pugixml.hpp>

#include <sstream>

namespace assetc {

// The message reads like "tile.svg: broken SVG: ...". Callers that hold Cairo, GLib or heap
// objects by raw pointer free them first, since nothing after this call runs.
void fail(const std::string& file, const std::string& what) { throw AssetError(file + ": " + what); }

// ---------------------------------------------------------------------------
// SVG

struct Svg::Handle {
    // One owned GObject reference, given back with g_object_unref. Keeping it in a struct defined
    // here leaves Image.h free of librsvg headers.
    RsvgHandle* rsvg = nullptr;
};

// Parses the text and settles the drawing size, so a finished object has a handle and a positive
// width and height. A constructor that throws never gets its destructor run, so each failing path
// deletes the handle itself before calling fail.
Svg::Svg(const std::string& text, const std::string& name) : _handle(new Handle), _name(name), _text(text) {
    GError* error = nullptr;
    _handle->rsvg = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (!_handle->rsvg) {
        // The text is copied into a string because g_error_free releases the memory it points to.
        const std::string message = error ? error->message : "unreadable SVG";
        if (error) g_error_free(error);
        delete _handle;
        fail(name, "broken SVG: " + message);
    }
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(_handle->rsvg, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    gdouble pw = 0, ph = 0;
    // Absolute root dimensions win. When they cannot be turned into pixels, the viewBox size is
    // used; with neither, _size stays 0 by 0 and is rejected below.
    if (rsvg_handle_get_intrinsic_size_in_pixels(_handle->rsvg, &pw, &ph)) {
        _size = {pw, ph};
    } else if (hasViewBox) {
        _size = {viewBox.width, viewBox.height};
    }
    if (_size.width <= 0 || _size.height <= 0) {
        g_object_unref(_handle->rsvg);
        delete _handle;
        fail(name, "SVG without a size (give the root element width and height in px)");
    }
}

// Copying is deleted in the header, so the reference is released exactly once.
Svg::~Svg() {
    if (_handle) {
        g_object_unref(_handle->rsvg);
        delete _handle;
    }
}

namespace {

// Cairo's ARGB32 (premultiplied, native endian) to straight RGBA bytes.
Image fromSurface(cairo_surface_t* surface) {
    // Cairo may still hold pending drawing; flushing is required before its pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        // The stride is in bytes and may exceed w * 4, so the row offset is applied to the byte
        // pointer before the cast to 32-bit pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            uint8_t* o = image.at(x, y);
            // Zero alpha carries no colour and would divide by zero below, so such pixels become
            // transparent black.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                // Undoes the premultiplication, with a / 2 added to round to nearest. Alpha 128
                // with stored red 64 gives (16320 + 64) / 128 = 128. The min keeps a channel
                // larger than its alpha from wrapping around in the byte.
                o[0] = uint8_t(std::min(255u, (r * 255 + a / 2) / a));
                o[1] = uint8_t(std::min(255u, (g * 255 + a / 2) / a));
                o[2] = uint8_t(std::min(255u, (b * 255 + a / 2) / a));
                o[3] = uint8_t(a);
            }
        }
    }
    return image;
}

// Accepts sides from 1 to 8192 pixels inclusive, and runs before any surface of that size is
// allocated.
void checkSize(const std::string& name, int w, int h) {
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) fail(name, "raster size out of range");
}

} // namespace

// Plain rendering draws straight to a surface. With wrapping, the method first writes a document
// holding the shifted copies, then calls itself once on that document without wrapping.
Image Svg::render(double scale, bool wrapX, bool wrapY) const {
    // The small subtraction absorbs floating-point noise: 100 units at scale 1.1 come out slightly
    // above 110, and a bare ceil would add an empty 111th column.
    const int w = int(std::ceil(_size.width * scale - 1e-6));
    const int h = int(std::ceil(_size.height * scale - 1e-6));
    checkSize(_name, w, h);
    if (wrapX || wrapY) {
        // Each top-level element is drawn at its place and at the eight
        // neighbouring tile offsets before the next element, so what crosses
        // an edge comes back on the other side in the right stacking order.
        pugi::xml_document document;
        if (!document.load_buffer(_text.data(), _text.size())) fail(_name, "cannot parse the drawing for tiling");
        pugi::xml_node root = document.child("svg");
        // The list is taken before any group is inserted, so the loop handles just the original
        // children and no copy is tiled again.
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) children.push_back(child);
        for (pugi::xml_node child : children) {
            // Text nodes and comments draw nothing, and definitions are only referenced, so
            // repeating them at an offset would serve no purpose.
            if (child.type() != pugi::node_element || std::string(child.name()) == "defs") continue;
            for (int dy = wrapY ? -1 : 0; dy <= (wrapY ? 1 : 0); ++dy) {
                for (int dx = wrapX ? -1 : 0; dx <= (wrapX ? 1 : 0); ++dx) {
                    // The unshifted position is the original element, which stays in the document.
                    if (dx == 0 && dy == 0) continue;
                    // Inserting before the child puts its copies above earlier elements and
                    // beneath the child itself. Wrapping in x alone gives two copies; both
                    // directions give eight.
                    pugi::xml_node group = root.insert_child_before("g", child);
                    char transform[96];
                    // Offsets are whole drawing sizes in user units. For a 64 unit wide drawing
                    // wrapped in x, the groups get translate(-64.0000 0.0000) and
                    // translate(64.0000 0.0000).
                    std::snprintf(transform, sizeof transform, "translate(%.4f %.4f)", dx * _size.width,
                                  dy * _size.height);
                    group.append_attribute("transform") = transform;
                    group.append_copy(child);
                }
            }
        }
        std::ostringstream tiled;
        document.save(tiled, "", pugi::format_raw);
        // Both wrap flags are false here, which ends the recursion after one level. The stored
        // text already has its palette colours, so no substitution is needed again.
        return Svg(tiled.str(), _name).render(scale, false, false);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    GError* error = nullptr;
    // The viewport keeps the exact scaled size, not the rounded canvas size, so the drawing is not
    // stretched. A 10.5 unit width at scale 1 covers 10.5 of 11 pixels.
    const RsvgRectangle viewport{0, 0, _size.width * scale, _size.height * scale};
    const bool ok = rsvg_handle_render_document(_handle->rsvg, cr, &viewport, &error);
    cairo_destroy(cr);
    // Pixels are copied out and the surface destroyed before ok is tested, so the failing path has
    // only the GError left to free.
    Image image = fromSurface(surface);
    cairo_surface_destroy(surface);
    if (!ok) {
        const std::string message = error ? error->message : "render failed";
        if (error) g_error_free(error);
        fail(_name, "cannot render: " + message);
    }
    return image;
}

// Asks librsvg for a rough rectangle, renders the element into a probe image of that area, and
// narrows the result to the visible pixels. Results come in steps of a quarter unit, and faint
// antialiased pixels count as visible.
void Svg::elementBounds(const std::string& id, double out[4]) const {
    const std::string ref = "#" + id;
    if (!rsvg_handle_has_sub(_handle->rsvg, ref.c_str())) fail(_name, "no element with id \"" + id + "\"");
    // A viewport of the drawing's own size makes one viewport unit equal one unit of _size, so the
    // rectangle needs no conversion.
    const RsvgRectangle viewport{0, 0, _size.width, _size.height};
    RsvgRectangle ink{}, logical{};
    GError* error = nullptr;
    if (!rsvg_handle_get_geometry_for_layer(_handle->rsvg, ref.c_str(), &viewport, &ink, &logical, &error)) {
        const std::string message = error ? error->message : "no geometry";
        if (error) g_error_free(error);
        fail(_name, "element \"" + id + "\": " + message);
    }
    // The ink rectangle can be too large (stroked paths of several subpaths
    // reach out to the origin), so measure the element's visible pixels
    // inside it, at four pixels per unit.
    constexpr double PROBE = 4.0;
    // The two extra pixels leave a margin of one on each side, matching the origin shift of 1 /
    // PROBE below.
    const int w = std::max(1, int(std::ceil(ink.width * PROBE)) + 2);
    const int h = std::max(1, int(std::ceil(ink.height * PROBE)) + 2);
    // An area that is flat or too large to probe is returned as librsvg reported it, so width or
    // height can be zero here without an error.
    if (ink.width <= 0 || ink.height <= 0 || w > 8192 || h > 8192) {
        out[0] = ink.x, out[1] = ink.y, out[2] = ink.width, out[3] = ink.height;
        return;
    }
    Image probe(w, h);
    renderElementInto(probe, id, PROBE, ink.x - 1.0 / PROBE, ink.y - 1.0 / PROBE);
    int b[4];
    opaqueBounds(probe, b);
    if (b[2] == 0) fail(_name, "element \"" + id + "\" draws nothing");
    // Converts probe pixels back to units. With ink.x 10 and width 5, the probe is 22 pixels wide
    // and starts at 9.75; visible columns 1 to 20 give x = 9.75 + 0.25 = 10 and width 20 / 4 = 5.
    out[0] = ink.x - 1.0 / PROBE + b[0] / PROBE;
    out[1] = ink.y - 1.0 / PROBE + b[1] / PROBE;
    out[2] = b[2] / PROBE;
    out[3] = b[3] / PROBE;
}

// The canvas size comes from target, and the element is blended over what target already holds, so
// several elements can be stacked by calling this in drawing order.
void Svg::renderElementInto(Image& target, const std::string& id, double scale, double originX, double originY) const {
    const std::string ref = "#" + id;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, target.width, target.height);
    cairo_t* cr = cairo_create(surface);
    // Shifts the whole document so that the origin point lands on pixel 0. With originX 9.75 and
    // scale 4 the viewport starts at -39, and user x 10 falls on pixel 40 - 39 = 1.
    const RsvgRectangle viewport{-originX * scale, -originY * scale, _size.width * scale, _size.height * scale};
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_layer(_handle->rsvg, cr, ref.c_str(), &viewport, &error);
    cairo_destroy(cr);
    Image layer = fromSurface(surface);
    cairo_surface_destroy(surface);
    if (!ok) {
        const std::string message = error ? error->message : "render failed";
        if (error) g_error_free(error);
        fail(_name, "cannot render element \"" + id + "\": " + message);
    }
    composite(target, layer, 0, 0);
}

// Scans from one '@' to the next and copies the text between tokens unchanged. Inserted values are
// not scanned again, so a palette value cannot refer to another token.
std::string applyPalette(const std::string& text, const std::string& fileName,
                         const std::vector<std::pair<std::string, std::string>>& palette) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t start = text.find('@', pos);
        if (start == std::string::npos) break;
        const size_t end = text.find('@', start + 1);
        if (end == std::string::npos) break;
        const std::string token = text.substr(start + 1, end - start - 1);
        // A token has 1 to 39 letters, digits or underscores. Other text between two '@' signs is
        // treated as ordinary content.
        const bool isToken = !token.empty() && token.size() < 40 && std::all_of(token.begin(), token.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        if (!isToken) {
            out.append(text, pos, start + 1 - pos);
            pos = start + 1;
            continue;
        }
        // The first match wins, so palette order matters: entries placed ahead of the common ones
        // override them.
        const auto it = std::find_if(palette.begin(), palette.end(), [&](auto& kv) { return kv.first == token; });
        if (it == palette.end()) fail(fileName, "colour @" + token + "@ is in no palette");
        out.append(text, pos, start - pos);
        out += it->second;
        pos = end + 1;
    }
    // Copies the tail, including a last '@' that has no partner.
    out.append(text, pos, std::string::npos);
    return out;
}

// ---------------------------------------------------------------------------
// Pixels

void opaqueBounds(const Image& image, int out[4]) {
    // The range starts inverted, so the first visible pixel sets all four limits, and maxX still
    // at -1 means none was found.
    int minX = image.width, minY = image.height, maxX = -1, maxY = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y)[3] == 0) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The limits are inclusive, hence the + 1: columns 3 to 7 give a width of 5.
    out[0] = minX, out[1] = minY, out[2] = maxX - minX + 1, out[3] = maxY - minY + 1;
}

// Rows are copied without clipping, so the rectangle must lie wholly inside the image.
Image crop(const Image& image, int x, int y, int w, int h) {
    Image out(w, h);
    for (int row = 0; row < h; ++row) std::memcpy(out.at(0, row), image.at(x, y + row), size_t(w) * 4);
    return out;
}

// Each pass widens the coloured area by one pixel, using the average of the filled neighbours
// among the eight around a pixel. Alpha is left at 0, so the image looks the same when drawn
// unfiltered.
void bleedColour(Image& image, int passes) {
    std::vector<uint8_t> filled(size_t(image.width) * image.height);
    for (size_t i = 0; i < filled.size(); ++i) filled[i] = image.rgba[i * 4 + 3] != 0;
    for (int pass = 0; pass < passes; ++pass) {
        // New pixels are marked in a separate copy. Marking them in filled would let them act as
        // sources within the same pass and smear colour along the scan direction.
        std::vector<uint8_t> next = filled;
        bool changed = false;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const size_t i = size_t(y) * image.width + x;
                if (filled[i]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                        if (!filled[size_t(ny) * image.width + nx]) continue;
                        const uint8_t* p = image.at(nx, ny);
                        r += p[0], g += p[1], b += p[2], ++n;
                    }
                }
                if (n == 0) continue;
                uint8_t* p = image.at(x, y);
                p[0] = uint8_t(r / n), p[1] = uint8_t(g / n), p[2] = uint8_t(b / n);
                next[i] = 1;
                changed = true;
            }
        }
        filled.swap(next);
        // Nothing is left to fill, or the image has no visible pixel to start from, so further
        // passes would change nothing.
        if (!changed) break;
    }
}

namespace {

// One box pass along rows (horizontal) of premultiplied float channels.
void boxPass(std::vector<float>& data, int w, int h, int radius, bool wrap, bool horizontal) {
    const int length = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<float> line(size_t(length) * 4), out(size_t(length) * 4);
    const float norm = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        // Offset of the first channel of the i-th pixel on this line: along row l when horizontal,
        // down column l otherwise.
        auto index = [&](int i) { return horizontal ? (size_t(l) * w + i) * 4 : (size_t(i) * w + l) * 4; };
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c) line[size_t(i) * 4 + c] = data[index(i) + c];
        auto sample = [&](int i, int c) {
            // The remainder of a negative number is negative in C++, so length is added before the
            // second modulo: for length 10, index -1 becomes 9.
            if (wrap) i = ((i % length) + length) % length;
            else i = std::clamp(i, 0, length - 1);
            return line[size_t(i) * 4 + c];
        };
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += sample(k, c);
            for (int i = 0; i < length; ++i) {
                out[size_t(i) * 4 + c] = sum * norm;
                // Slides the window one step. With radius 2 it covers -2 to 2 at i = 0; moving to
                // i = 1 adds sample 3 and drops sample -2.
                sum += sample(i + radius + 1, c) - sample(i - radius, c);
            }
        }
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c) data[index(i) + c] = out[size_t(i) * 4 + c];
    }
}

} // namespace

// Colours are averaged in premultiplied form so that the hidden colour of transparent pixels does
// not tint the result. Each of the three passes spreads by radius, so a pixel can reach 3 * radius
// away along each axis.
void blur(Image& image, int radius, bool wrap) {
    if (radius <= 0 || image.empty()) return;
    const int w = image.width, h = image.height;
    std::vector<float> data(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const float a = image.rgba[i * 4 + 3] / 255.0f;
        // All four channels end up on a 0 to 255 scale: colour 200 at alpha 128 is stored as about
        // 100.4 next to 128.
        for (int c = 0; c < 3; ++c) data[i * 4 + c] = image.rgba[i * 4 + c] * a;
        data[i * 4 + 3] = a * 255.0f;
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, w, h, radius, wrap, true);
        boxPass(data, w, h, radius, wrap, false);
    }
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const float a = data[i * 4 + 3];
        // Dividing by the blurred alpha restores straight colour, for instance 100.4 * 255 / 128 =
        // 200. Near-zero alpha would magnify rounding residue from the running sums, so those
        // pixels become black.
        for (int c = 0; c < 3; ++c)
            image.rgba[i * 4 + c] =
                uint8_t(std::clamp(a > 0.01f ? data[i * 4 + c] * 255.0f / a : 0.0f, 0.0f, 255.0f) + 0.5f);
        image.rgba[i * 4 + 3] = uint8_t(std::clamp(a, 0.0f, 255.0f) + 0.5f);
    }
}

// Overwrites target pixels, alpha included, and skips what falls outside. With x 10 and extrude 2,
// source column 0 lands on columns 8, 9 and 10. Extruding needs a source with at least one pixel
// to repeat.
void blit(Image& target, const Image& source, int x, int y, int extrude) {
    for (int row = -extrude; row < source.height + extrude; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target.height) continue;
        const int sy = std::clamp(row, 0, source.height - 1);
        for (int col = -extrude; col < source.width + extrude; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= target.width) continue;
            const int sx = std::clamp(col, 0, source.width - 1);
            std::memcpy(target.at(tx, ty), source.at(sx, sy), 4);
        }
    }
}

void composite(Image& target, const Image& source, int x, int y) {
    for (int row = 0; row < source.height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int col = 0; col < source.width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= target.width) continue;
            const uint8_t* s = source.at(col, row);
            // Leaves the target untouched, and guarantees that oa is above zero for the division
            // below.
            if (s[3] == 0) continue;
            uint8_t* t = target.at(tx, ty);
            const float sa = s[3] / 255.0f, ta = t[3] / 255.0f;
            const float oa = sa + ta * (1 - sa);
            for (int c = 0; c < 3; ++c) {
                // Weights each straight colour by its share of the final alpha. Source 200 at
                // alpha 128 over an opaque 100 gives about 150, and the alpha stays 255.
                const float v = (s[c] * sa + t[c] * ta * (1 - sa)) / oa;
                t[c] = uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
            }
            t[3] = uint8_t(std::clamp(oa * 255.0f, 0.0f, 255.0f) + 0.5f);
        }
    }
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// libpng hands over encoded chunks, which are appended to the vector registered through
// png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Memory needs no flushing, but a function must be given: with a null one libpng falls back to its
// default, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

} // namespace

std::vector<uint8_t> encodePng(const Image& image, bool withAlpha) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where the structs are released and the failure
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw AssetError("PNG encoding failed");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, image.width, image.height, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.at(0, y);
        if (withAlpha) {
            png_write_row(png, const_cast<png_bytep>(src));
        } else {
            // Packs RGBA into RGB by dropping every fourth byte. The colour of transparent pixels
            // therefore becomes visible in the output.
            for (int x = 0; x < image.width; ++x) std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {
// The manager must stay the first member, because jpegFail casts the pointer libjpeg keeps to it
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};
// Replaces libjpeg's default handler, which would exit the process; it must not return to the
// library.
void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
} // namespace

std::vector<uint8_t> encodeJpeg(const Image& image, int quality) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        throw AssetError("JPEG encoding failed");
    }
    jpeg_create_compress(&info);
    // With a null buffer, libjpeg allocates and grows the memory itself, and the caller has to
    // release it with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Defaults depend on the input colour space, so that is set first. They also reset the
    // quality, so the quality call has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(image.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which makes it the loop counter. Alpha is
    // dropped, as JPEG has no such channel.
    while (info.next_scanline < info.image_height) {
        const uint8_t* src = image.at(0, int(info.next_scanline));
        for (int x = 0; x < image.width; ++x) std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The final pointer and size are valid only after jpeg_finish_compress, so the copy is made
    // here.
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

Image decodePng(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface in an error state instead of null, and that surface still has to be
    // destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        fail(path, "unreadable PNG");
    }
    // fromSurface reads the top byte as alpha, which RGB24 leaves undefined. Painting onto ARGB32
    // gives opaque pixels a real alpha of 255.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // RGB24 pages: draw onto an ARGB surface.
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = argb;
    }
    Image image = fromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

bool pngSize(const std::vector<uint8_t>& bytes, int& width, int& height) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // The 24 bytes are the signature (8), the first chunk's length and type (4 + 4), then width
    // and height (4 each). On false, both outputs keep their old values.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0) return false;
    // PNG stores integers with the highest byte first: 00 00 02 00 reads as 512.
    auto be32 = [&](size_t at) {
        return int(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                   bytes[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}

} // namespace assetc
