/*
 * Rasterises text into an RGBA texture that the label shows as a sprite. The setters store a
 * changed value and call _render(), which starts from scratch: it picks a face, decodes the text,
 * breaks it into lines, stamps glyph coverage into byte masks, blends the two colours and uploads
 * the result. Setters given the current value return early, since each render repeats all of that
 * work. The layout measures with the same advances that later move the pen, so line widths and
 * drawn positions agree.
 */
#include "engine/text/Label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/text/FontFace.h"

namespace eng {

namespace {

// The width is the unrounded sum of advances, used for both the box size and the alignment.
struct Line {
    std::u32string text;
    float width = 0;
};

// The first character has no predecessor and so no kerning; each later one is kerned against its
// neighbour.
float lineWidth(const FontFace& face, const std::u32string& text) {
    float w = 0;
    char32_t previous = 0;
    for (char32_t c : text) {
        w += face.getAdvance(c, previous);
        previous = c;
    }
    return w;
}

// Splits at line breaks, then wraps to maxWidth (0: no wrapping) at spaces.
std::vector<Line> layoutLines(const FontFace& face, const std::u32string& text, float maxWidth) {
    std::vector<Line> lines;
    std::u32string paragraph;
    auto flushParagraph = [&](const std::u32string& p) {
        if (maxWidth <= 0) {
            lines.push_back({p, lineWidth(face, p)});
            return;
        }
        std::u32string current;
        std::size_t i = 0;
        // The bound is inclusive so that a trailing space yields a last, empty word, which keeps
        // that space in the line.
        while (i <= p.size()) {
            // Next word (without its leading spaces).
            std::size_t end = p.find(U' ', i);
            if (end == std::u32string::npos) end = p.size();
            const std::u32string word = p.substr(i, end - i);
            const std::u32string candidate = current.empty() ? word : current + U' ' + word;
            // The whole candidate is measured, so the space and the kerning count. With 10 pixels
            // per character and a width of 70, "one two three" gives "one two" (70) and "three";
            // the space at the break is dropped. A first word is taken without a test, as the loop
            // below breaks it if needed.
            if (current.empty() || lineWidth(face, candidate) <= maxWidth) {
                current = candidate;
            } else {
                lines.push_back({current, lineWidth(face, current)});
                current = word;
            }
            // A word longer than the width is broken where it overflows.
            while (current.size() > 1 && lineWidth(face, current) > maxWidth) {
                // Starting at 1 takes at least one character per piece, so the loop ends even when
                // a single glyph is wider than the limit. Ten characters of 10 pixels in a width
                // of 35 give three pieces of 3; the last character stays in `current`, where the
                // next word can join it.
                std::size_t fit = 1;
                while (fit < current.size() && lineWidth(face, current.substr(0, fit + 1)) <= maxWidth) ++fit;
                lines.push_back({current.substr(0, fit), lineWidth(face, current.substr(0, fit))});
                current = current.substr(fit);
            }
            i = end + 1;
        }
        lines.push_back({current, lineWidth(face, current)});
    };
    for (char32_t c : text) {
        if (c == U'\n') {
            flushParagraph(paragraph);
            paragraph.clear();
        } else {
            paragraph.push_back(c);
        }
    }
    // Runs even when nothing follows the last break, so "a\n" gives two lines, the second one
    // empty.
    flushParagraph(paragraph);
    return lines;
}

} // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    auto* label = new Label();
    // Fails just when Sprite::init() does; an unusable font still gives a label, at worst an empty
    // one.
    if (label->initWithFont(text, fontFile, fontSize, dimensions, hAlign, vAlign)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    // When no font is found the path is empty, and _render() takes that as a request for
    // "sans-serif".
    return createWithTTF(text, FontFace::findSystemFontFile(fontName), fontSize, dimensions, hAlign, vAlign);
}

bool Label::initWithFont(const std::string& text, const std::string& fontFile, float fontSize, const Size& dimensions,
                         TextHAlignment hAlign, TextVAlignment vAlign) {
    if (!Sprite::init()) return false;
    // The fields are set directly rather than through the setters, so the text is rendered once
    // instead of once per property.
    _text = text;
    _fontFile = fontFile;
    _fontSize = fontSize;
    _dimensions = dimensions;
    _hAlign = hAlign;
    _vAlign = vAlign;
    _render();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == _text) return;
    _text = text;
    _render();
}

void Label::setTextColor(const Color4B& color) {
    if (color == _textColor) return;
    _textColor = color;
    _render();
}

void Label::enableOutline(const Color4B& color, int thickness) {
    // Clamped before the comparison, so a negative thickness on a label without an outline changes
    // nothing. A new thickness alters the wrap width and the box, hence the full render.
    thickness = std::max(0, thickness);
    if (color == _outlineColor && thickness == _outline) return;
    _outlineColor = color;
    _outline = thickness;
    _render();
}

void Label::setDimensions(float width, float height) {
    const Size d(std::max(0.0f, width), std::max(0.0f, height));
    if (d == _dimensions) return;
    _dimensions = d;
    _render();
}

void Label::setAlignment(TextHAlignment hAlign) { setAlignment(hAlign, _vAlign); }

void Label::setAlignment(TextHAlignment hAlign, TextVAlignment vAlign) {
    if (hAlign == _hAlign && vAlign == _vAlign) return;
    _hAlign = hAlign;
    _vAlign = vAlign;
    _render();
}

void Label::_render() {
    // Faces exist in whole pixel sizes: 12.5 becomes 13, and anything below 1 becomes 1.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(_fontSize)));
    // Looked up on each render and not stored, so FontFace::clearCache() leaves no stale pointer
    // in a label.
    FontFace* face = _fontFile.empty() ? nullptr : FontFace::get(_fontFile, pixelSize);
    if (!face) {
        if (!_fontFile.empty()) logOnce(_fontFile, "font unusable, labels fall back to the system font");
        const std::string fallback = FontFace::findSystemFontFile("sans-serif");
        face = fallback.empty() ? nullptr : FontFace::get(fallback, pixelSize);
    }
    const std::u32string text = decodeUtf8(_text);
    if (!face || text.empty()) {
        _lineCount = 0;
        setTextureRect(Rect(0, 0, 0, 0), false, _dimensions.width > 0 ? _dimensions : Size(0, 0));
        return;
    }

    // The outline needs room on both sides: a width of 100 with an outline of 3 wraps at 94. The
    // lower bound of 1 matters because 0 would turn wrapping off.
    const float wrapWidth = _dimensions.width > 0 ? std::max(1.0f, _dimensions.width - 2.0f * _outline) : 0;
    const std::vector<Line> lines = layoutLines(*face, text, wrapWidth);
    _lineCount = static_cast<int>(lines.size());
    const int lineHeight = face->getLineHeight();
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    // A widest line of 80.3 with an outline of 2 gives 81 + 4 = 85 pixels.
    const int textW = static_cast<int>(std::ceil(widest)) + 2 * _outline;
    const int textH = lineHeight * static_cast<int>(lines.size()) + 2 * _outline;
    // Given dimensions win over the measured text, and what does not fit is clipped while
    // stamping. The minimum of 1 avoids an empty texture.
    const int width = std::max(1, _dimensions.width > 0 ? static_cast<int>(std::ceil(_dimensions.width)) : textW);
    const int height = std::max(1, _dimensions.height > 0 ? static_cast<int>(std::ceil(_dimensions.height)) : textH);
    const int maxSize = Texture2D::getMaxTextureSize();
    // Tested before the buffers are allocated, as their size grows with width times height.
    if (width > maxSize || height > maxSize) {
        logOnce(_text.substr(0, 32), "label text too large for a texture");
        setTextureRect(Rect(0, 0, 0, 0));
        return;
    }

    // Coverage of the glyphs and of the glyphs grown by the outline.
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Empty without an outline, so each access has to be guarded by _outline > 0.
    std::vector<std::uint8_t> grown(_outline > 0 ? fill.size() : 0, 0);
    auto stamp = [&](std::vector<std::uint8_t>& target, const GlyphBitmap& g, int penX, int baseline) {
        for (int y = 0; y < g.height; ++y) {
            // `top` counts upwards from the baseline while rows count downwards: baseline 12 and
            // top 9 put the first row at 3.
            const int ty = baseline - g.top + y;
            if (ty < 0 || ty >= height) continue;
            for (int x = 0; x < g.width; ++x) {
                const int tx = penX + g.left + x;
                if (tx < 0 || tx >= width) continue;
                std::uint8_t& dst = target[static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(tx)];
                // The larger value wins where neighbouring glyphs overlap, so a faint edge cannot
                // erase a solid pixel and sums cannot overflow the byte.
                dst = std::max(dst, g.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
                                               static_cast<std::size_t>(x)]);
            }
        }
    };
    int blockTop = 0;
    // Negative when the text is taller than the box: 60 in 40 gives -10 when centred, which clips
    // both ends alike, and -20 at the bottom, which clips the top.
    if (_vAlign == TextVAlignment::CENTER) blockTop = (height - textH) / 2;
    else if (_vAlign == TextVAlignment::BOTTOM) blockTop = height - textH;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        float penX = static_cast<float>(_outline);
        // Free space between the outline margins. With width 100, outline 2 and a line of 60 it is
        // 36, so the pen starts at 20 when centred and at 38 when right-aligned.
        const float room = static_cast<float>(width - 2 * _outline) - line.width;
        if (_hAlign == TextHAlignment::CENTER) penX += room * 0.5f;
        else if (_hAlign == TextHAlignment::RIGHT) penX += room;
        const int baseline = blockTop + _outline + lineHeight * static_cast<int>(i) + face->getAscender();
        char32_t previous = 0;
        for (char32_t c : line.text) {
            // The difference of the two advances is the kerning alone. It has to move the pen
            // before the glyph is drawn, while the plain advance follows afterwards; together they
            // equal the step lineWidth() counted.
            penX += previous ? face->getAdvance(c, previous) - face->getAdvance(c, 0) : 0;
            // Only the drawing position is rounded. The pen keeps its fraction, so rounding errors
            // do not add up along the line.
            const int x = static_cast<int>(std::lround(penX));
            if (c != U' ') {
                stamp(fill, face->render(c, 0), x, baseline);
                // The same pen position serves both masks, because the grown bitmap's own left and
                // top offsets already include the stroke.
                if (_outline > 0) stamp(grown, face->render(c, _outline), x, baseline);
            }
            penX += face->getAdvance(c, 0);
            previous = c;
        }
    }

    // Text over outline by coverage: the text covers `f`, the outline the
    // rest of the grown glyph.
    std::vector<std::uint8_t> rgba(fill.size() * 4, 0);
    const float ta = _textColor.a / 255.0f, oa = _outlineColor.a / 255.0f;
    for (std::size_t i = 0; i < fill.size(); ++i) {
        const float f = fill[i] / 255.0f;
        // An edge pixel with fill 102 and grown 255 has f = 0.4 and ring = 0.6. Opaque white text
        // over an opaque black outline then gives grey 102 at full alpha, with no gap between the
        // two.
        const float ring = _outline > 0 ? std::max(0.0f, grown[i] / 255.0f - f) : 0.0f;
        const float wt = f * ta, wo = ring * oa;
        const float a = wt + wo;
        // Also keeps the divisions below from dividing by zero; the pixel stays transparent.
        if (a <= 0) continue;
        std::uint8_t* p = &rgba[i * 4];
        // Dividing by the alpha stores the colour unmultiplied, so a half-covered edge keeps the
        // full text colour.
        p[0] = static_cast<std::uint8_t>(std::lround((_textColor.r * wt + _outlineColor.r * wo) / a));
        p[1] = static_cast<std::uint8_t>(std::lround((_textColor.g * wt + _outlineColor.g * wo) / a));
        p[2] = static_cast<std::uint8_t>(std::lround((_textColor.b * wt + _outlineColor.b * wo) / a));
        p[3] = static_cast<std::uint8_t>(std::lround(std::min(1.0f, a) * 255.0f));
    }

    Texture2D* texture = getTexture();
    // The texture is overwritten in place only if it has the right size, carries no path and has
    // no other holder; otherwise the new text could appear wherever else that texture is used.
    if (texture && texture->getPixelsWide() == width && texture->getPixelsHigh() == height &&
        texture->getPath().empty() && texture->getReferenceCount() == 1) {
        texture->updateWithData(rgba.data(), rgba.size(), 0, 0, width, height);
    } else {
        auto* fresh = new Texture2D();
        if (!fresh->initWithData(rgba.data(), rgba.size(), Texture2D::PixelFormat::RGBA8888, width, height)) {
            fresh->release();
            setTextureRect(Rect(0, 0, 0, 0));
            return;
        }
        setTexture(fresh);
        // Gives up the reference from `new`, leaving the sprite as the holder. The count of 1
        // tested above depends on this.
        fresh->release();
    }
    setTextureRect(Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

} // namespace eng
