/*
 * Converts between UTF-8 and code points, and turns font files into sized FreeType faces that
 * measure and rasterise glyphs. FontFace::get() caches a face per file and pixel size, and the
 * cache owns it; getAdvance() and render() then work on that face. Both load into the face's
 * single glyph slot, so each call overwrites what the one before left there. The system font
 * lookup yields just a path, which the caller passes on to get().
 */
#include "engine/text/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {

namespace {

// Started on first use. A failed start is remembered as null, so get() returns null for each face
// it would have to load.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) log("cannot start FreeType");
        return l;
    }();
    return lib;
}

// One file at sizes 12 and 24 gives two entries, each with its own font data. The library is not
// shut down here, so faces destroyed with this map at exit can still release themselves through
// it.
std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>>& faces() {
    static std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> cache;
    return cache;
}

} // namespace

// The lead byte gives the number of continuation bytes and the top bits; each continuation byte
// adds six more. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte (80 to BF) or a byte from F8 up cannot start a sequence.
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // The bound is tested before the byte is read, so a sequence cut off by the end of the
            // text counts as malformed.
            if (i + static_cast<std::size_t>(k) >= n || (s[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + static_cast<std::size_t>(k)] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr char32_t MINIMUM[4] = {0, 0x80, 0x800, 0x10000};
        // MINIMUM is indexed by the number of extra bytes. C0 80 decodes to 0, below 0x80, and is
        // rejected; just one byte is skipped, so 80 is then examined by itself and gives a second
        // U+FFFD.
        if (!ok || cp < MINIMUM[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The inverse of decodeUtf8: the top bits go into the lead byte and six bits into each following
// one. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

FontFace* FontFace::get(const std::string& fontFile, int pixelSize) {
    // Clamped before the key is built, so sizes 0 and 1 share one face. The returned pointer
    // belongs to the cache and is valid until clearCache(). Failures are not cached, so a later
    // call tries the file again.
    pixelSize = std::clamp(pixelSize, 1, 1024);
    const auto key = std::make_pair(fontFile, pixelSize);
    auto it = faces().find(key);
    if (it != faces().end()) return it->second.get();
    if (!library()) return nullptr;

    std::unique_ptr<FontFace> face(new FontFace());
    face->_data = FileUtils::getInstance()->getDataFromFile(fontFile);
    if (face->_data.isNull()) return nullptr; // reported by FileUtils
    FT_Face ft = nullptr;
    // FreeType does not copy this memory. The bytes must stay in place as long as the face lives,
    // which is why _data is a member.
    if (FT_New_Memory_Face(library(), face->_data.getBytes(), static_cast<FT_Long>(face->_data.getSize()), 0, &ft) !=
        0) {
        logOnce(fontFile, "not a font file");
        return nullptr;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        logOnce(fontFile, "font cannot be sized");
        // The handle is not yet in face->_face, so the destructor would not release it on this
        // path.
        FT_Done_Face(ft);
        return nullptr;
    }
    face->_face = ft;
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(library(), &stroker);
    face->_stroker = stroker;
    // FreeType metrics are in 1/64 pixel. Rounding goes outwards so that glyphs are not cut: 593
    // becomes 10, and a descender of -150 becomes -3.
    face->_ascender = static_cast<int>(std::ceil(static_cast<double>(ft->size->metrics.ascender) / 64.0));
    face->_descender = static_cast<int>(std::floor(static_cast<double>(ft->size->metrics.descender) / 64.0));
    face->_lineHeight = static_cast<int>(std::ceil(static_cast<double>(ft->size->metrics.height) / 64.0));
    // For a font that states no line height: ascender 10 and descender -3 give 13.
    if (face->_lineHeight <= 0) face->_lineHeight = face->_ascender - face->_descender;
    // Taken before the move, which leaves `face` null.
    FontFace* result = face.get();
    faces().emplace(key, std::move(face));
    return result;
}

namespace {
FontFace::SystemFontFinder SYSTEM_FONT_FINDER = nullptr;

std::map<std::string, std::string>& foundSystemFonts() {
    static std::map<std::string, std::string> found;
    return found;
}
} // namespace

void FontFace::setSystemFontFinder(SystemFontFinder finder) {
    SYSTEM_FONT_FINDER = finder;
    // Answers of the previous finder, empty ones included, need not hold for the new one.
    foundSystemFonts().clear();
}

std::string FontFace::findSystemFontFile(const std::string& name) {
    const std::string query = name.empty() ? "sans-serif" : name;
    std::map<std::string, std::string>& found = foundSystemFonts();
    if (auto it = found.find(query); it != found.end()) return it->second;
    if (!SYSTEM_FONT_FINDER) {
        logOnce(query, "no system font finder is installed to look up");
        return {};
    }
    const std::string file = SYSTEM_FONT_FINDER(query);
    if (file.empty()) logOnce(query, "no system font matches");
    // An empty answer is kept too, so the finder is asked once per name even when nothing matches.
    found.emplace(query, file);
    return file;
}

// Destroys the faces, so pointers obtained from get() dangle afterwards and must be fetched again.
void FontFace::clearCache() { faces().clear(); }

// Members are destroyed after this body, so _data is still there while FreeType closes the face
// that reads from it.
FontFace::~FontFace() {
    if (_stroker) FT_Stroker_Done(static_cast<FT_Stroker>(_stroker));
    if (_face) FT_Done_Face(static_cast<FT_Face>(_face));
}

bool FontFace::hasGlyph(char32_t codePoint) const {
    return FT_Get_Char_Index(static_cast<FT_Face>(_face), codePoint) != 0;
}

// A code point the font lacks has index 0 and is measured as the missing-glyph box. A glyph that
// fails to load counts as 0 wide.
float FontFace::getAdvance(char32_t codePoint, char32_t previous) const {
    auto* face = static_cast<FT_Face>(_face);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return 0;
    float advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
    if (previous && FT_HAS_KERNING(face)) {
        FT_Vector kerning{0, 0};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, previous), index, FT_KERNING_DEFAULT, &kerning) == 0) {
            advance += static_cast<float>(kerning.x) / 64.0f;
        }
    }
    return advance;
}

GlyphBitmap FontFace::render(char32_t codePoint, int outline) const {
    GlyphBitmap out;
    auto* face = static_cast<FT_Face>(_face);
    // Embedded bitmaps are refused because the stroker needs an outline. On failure the result
    // keeps width and height 0, so a caller looping over it draws nothing.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint), FT_LOAD_NO_BITMAP) != 0) return out;
    FT_Glyph glyph = nullptr;
    // This copies the glyph out of the slot; from here on it must be released on each path.
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return out;
    if (outline > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        auto* stroker = static_cast<FT_Stroker>(_stroker);
        // The radius is in 1/64 pixel, so an outline of 2 is passed as 128.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outline) * 64, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        // The outer border encloses the glyph and the stroke around it.
        FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
    }
    // The last argument destroys the source glyph on success and leaves the bitmap glyph in
    // `glyph`. On failure the source remains and is released here.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return out;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    // Zero-filled, so a bitmap in another pixel mode comes out blank at its proper size.
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (int y = 0; y < out.height; ++y) {
            // Rows lie `pitch` bytes apart, which can differ from the width, so they are packed
            // one at a time.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::copy(row, row + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
        }
    }
    FT_Done_Glyph(glyph);
    return out;
}

} // namespace eng
