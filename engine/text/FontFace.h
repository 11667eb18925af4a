#pragma once
// FreeType faces by font file and pixel size, and the system font lookup.
//
// Font files are read through FileUtils (so they may live in the asset tree
// or be given as absolute paths); faces are cached for the life of the
// process (`FontFace::clearCache` drops them). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/Data.h"

namespace eng {

// A rasterised glyph: 8-bit coverage, rows top first.
struct GlyphBitmap {
    int left = 0, top = 0; // offset of the bitmap from the pen, top up from the baseline
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    // The face of a font file at a pixel size, or null (reported once) when
    // the file is missing or no font.
    static FontFace* get(const std::string& fontFile, int pixelSize);
    // How the platform finds the file of a system font by name ("sans-serif"
    // for the default face); empty when it has none. The platform shell
    // installs it at start-up (fontconfig on the desktop, the system's font
    // folder on a phone).
    using SystemFontFinder = std::string (*)(const std::string& name);
    static void setSystemFontFinder(SystemFontFinder finder);
    // The file of the system font that matches the name ("sans-serif" when
    // empty) through the installed finder; empty when there is none or no
    // finder is installed. Answers are kept per name once a finder gave them.
    static std::string findSystemFontFile(const std::string& name);
    static void clearCache();

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Metrics in pixels.
    int getAscender() const { return _ascender; }
    int getDescender() const { return _descender; } // negative below the baseline
    int getLineHeight() const { return _lineHeight; }

    // Advance in pixels of a code point, with kerning against the previous
    // one (0 for none).
    float getAdvance(char32_t codePoint, char32_t previous) const;
    // Whether the face has a glyph of its own for the code point (rather
    // than its box for a missing one).
    bool hasGlyph(char32_t codePoint) const;
    // The glyph's coverage; with outline > 0 the coverage of the glyph grown
    // by that many pixels (FreeType's stroker, round joins).
    GlyphBitmap render(char32_t codePoint, int outline) const;

private:
    FontFace() = default;

    Data _data; // FreeType reads the face from this memory
    void* _face = nullptr;
    void* _stroker = nullptr;
    int _ascender = 0, _descender = 0, _lineHeight = 0;
};

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string decodeUtf8(const std::string& text);
// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace eng
