#pragma once
// A text node rasterised with FreeType into a texture of its own.
//
// The font is a TTF file (read through FileUtils) or a system font found by
// name through fontconfig ("sans-serif" by default). Text is UTF-8; "\n"
// breaks lines; with a width in the dimensions, lines wrap at spaces (a word
// longer than the width is broken). The outline (FreeType's stroker, round
// joins) surrounds the glyphs by `thickness` pixels in its own colour, under
// the text; with a transparent text colour only the outline ring shows.
//
// Content size: the rasterised size, i.e. the dimensions when given (a zero
// height grows with the text), otherwise the widest line's advance and the
// lines' height (the font's line height each), both plus twice the outline
// thickness. Lines align in that box by the horizontal and vertical alignment.
// The text colour and outline colour are part of the texture; the node's
// colour and opacity tint it as for sprites. The anchor is the centre.
//
// Failure: a font file that is missing or no font falls back to the system
// font, with one message; without any font the label is empty (size 0).

#include <string>

#include "engine/sprite/Sprite.h"

namespace eng {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Sprite {
public:
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(0, 0), TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size(0, 0),
                                       TextHAlignment hAlign = TextHAlignment::LEFT,
                                       TextVAlignment vAlign = TextVAlignment::TOP);
    bool initWithFont(const std::string& text, const std::string& fontFile, float fontSize, const Size& dimensions,
                      TextHAlignment hAlign, TextVAlignment vAlign);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // Thickness in pixels; 0 removes the outline.
    void enableOutline(const Color4B& color, int thickness);
    void disableOutline() { enableOutline(_outlineColor, 0); }
    int getOutlineSize() const { return _outline; }
    const Color4B& getOutlineColor() const { return _outlineColor; }
    // (0, 0): size to the text; a zero height grows with the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setAlignment(TextHAlignment hAlign);
    void setAlignment(TextHAlignment hAlign, TextVAlignment vAlign);
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }
    float getFontSize() const { return _fontSize; }
    const std::string& getFontFile() const { return _fontFile; }

    // Number of lines after wrapping (for layout checks).
    int getLineCount() const { return _lineCount; }

protected:
    std::string _text;
    std::string _fontFile;
    float _fontSize = 12;
    Size _dimensions;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    Color4B _textColor{255, 255, 255, 255};
    Color4B _outlineColor{0, 0, 0, 255};
    int _outline = 0;
    int _lineCount = 0;

private:
    void _render();
};

} // namespace eng
