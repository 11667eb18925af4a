#pragma once
// The text node of the HUD, the menus and the popups. Each distinct glyph is
// drawn once into a process-wide atlas of 512 × 512 render-texture pages;
// a text is one sprite per visible glyph pointing into those pages, so
// changing the text only rearranges sprites (rasterising happens for glyph
// combinations not seen before).
//
// Glyphs are cached by (character, resolution, layer, outline size, font
// file) and never evicted; `clearCache` frees the whole atlas at application
// teardown (labels that still exist keep their frames and pages alive).
// A label may have an outline: a second layer of glyph sprites that hold only
// the outline ring, drawn in its own colour. The glyphs are white in the
// atlas and tinted per label.
//
// Layout, with f the raster font size and k the kerning: a space advances
// 0.4 k f, a glyph 0.675 k × its cell width; lines are 1.3 f × the line
// distance apart, the first on top. The content size is (widest line, lines ×
// line height); the anchor is the middle. Alignment places each line left,
// centred or right in that box.
//
// Text is UTF-8; malformed bytes show as U+FFFD. A glyph whose cell does not
// fit into an empty page gets an empty frame and is not drawn. Main thread
// only; creating glyphs draws into the atlas pages at once and needs the
// renderer (without one, glyphs stay empty). After a lost GL context the
// pages are drawn again from what their cells hold.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace eng {
class EventListenerCustom;
class Label;
class RenderTexture;
class Sprite;
class SpriteFrame;
class Texture2D;
} // namespace eng

namespace rbp {
class GuillotineBinPack;
}

class FastLabel : public eng::Node {
public:
    // How finely glyphs are rasterised (callers scale the label to the size
    // they need): 0.9, 1.8 and 3.6 × UI_UNIT pixels.
    enum FontResolution : std::int32_t { LOW = 0, MEDIUM = 1, HIGH = 2 };
    // Outline thickness: none, 0.075 or 0.15 × the raster font size.
    enum OutlineSize : std::int32_t { NONE = 0, THIN = 1, THICK = 2 };
    enum Alignment : std::int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };

    static constexpr int PAGE_SIZE = 512;

    // A new autoreleased label (creation does not fail). `font` is a TTF file.
    static FastLabel* create(const std::string& text, const std::string& font, FontResolution resolution,
                             OutlineSize outlineSize);
    bool init(const std::string& text, const std::string& font, FontResolution resolution, OutlineSize outlineSize);

    // Setting the same text, colour, kerning, alignment or line distance
    // again does nothing.
    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    const std::string& getFont() const { return _font; }
    float getFontSize() const { return _fontSize; }
    FontResolution getResolution() const { return _resolution; }
    OutlineSize getOutlineSize() const { return _outlineSize; }

    // Default opaque white for both.
    void setTextColor(const eng::Color4B& color);
    const eng::Color4B& getTextColor() const { return _textColor; }
    // Ignored without an outline.
    void setOutlineColor(const eng::Color4B& color);
    const eng::Color4B& getOutlineColor() const { return _outlineColor; }
    void setKerning(float kerning);
    float getKerning() const { return _kerning; }
    void setAlignment(Alignment alignment);
    Alignment getAlignment() const { return _alignment; }
    void setLineDistance(float lineDistance);
    float getLineDistance() const { return _lineDistance; }

    // The node holding the line nodes (its x carries the alignment) and the
    // line nodes, first line first; glyph sprites are children of their line,
    // an outline sprite right after the text sprite of its glyph.
    eng::Node* getGlyphRoot() const { return _glyphRoot; }
    const std::vector<eng::Node*>& getLineNodes() const { return _lineNodes; }

    // Frees the atlas: every page and every cached frame.
    static void clearCache();
    // Draws every cached glyph into its page again. A lost GL context brings
    // the pages back cleared; the atlas does this itself when the renderer
    // tells of a recreated context (EVENT_RENDERER_RECREATED).
    static void restoreCache();
    // The atlas pages in creation order, and the number of cached frames.
    static std::size_t getGlyphCachePageCount();
    static eng::Texture2D* getGlyphCachePageTexture(std::size_t index);
    static std::size_t getGlyphCacheFrameCount();

protected:
    struct Glyph {
        bool isSpace = false;
        bool isLineBreak = false;
        eng::RefPtr<eng::Sprite> sprite; // null for spaces and line breaks
    };
    // What a page's cell holds, to draw it again.
    struct CachedGlyph {
        char32_t codePoint = 0;
        std::string font;
        FontResolution resolution = LOW;
        bool outline = false;
        OutlineSize outlineSize = NONE;
        int x = 0, y = 0, width = 0, height = 0; // the cell, origin at the page's lower left
    };
    struct GlyphSpriteCachePage {
        eng::RefPtr<eng::RenderTexture> renderTexture;
        std::unique_ptr<rbp::GuillotineBinPack> packer;
        std::vector<CachedGlyph> glyphs;
    };

    std::string _text;
    std::string _font;
    FontResolution _resolution = LOW;
    float _fontSize = 0;
    OutlineSize _outlineSize = NONE;
    eng::Color4B _textColor{255, 255, 255, 255};
    eng::Color4B _outlineColor{255, 255, 255, 255};
    float _lineDistance = 1;
    float _kerning = 1;
    Alignment _alignment = LEFT;
    // The text's code points, one glyph each.
    std::u32string _codePoints;
    std::vector<Glyph> _textGlyphs;
    std::vector<Glyph> _outlineGlyphs;
    eng::Node* _glyphRoot = nullptr;
    std::vector<eng::Node*> _lineNodes;

    // The process-wide atlas. Never destroyed on its own (only emptied by
    // clearCache): its pages hold GL objects that must not outlive the context.
    static std::unordered_map<std::string, eng::RefPtr<eng::SpriteFrame>>& _glyphSpriteCacheFrames;
    static std::vector<GlyphSpriteCachePage>& _glyphSpriteCachePages;
    // Restores the pages after a lost context; registered with the first page.
    static eng::RefPtr<eng::EventListenerCustom>& _rendererRecreatedListener;

private:
    // The tests reach the glyph atlas through it (tests/support).
    friend class FastLabelTestSeam;

    static float _convertFontResolutionToFontSize(FontResolution resolution);
    static float _convertOutlineSizeToFontSizePercentage(OutlineSize outlineSize);
    // The frame of one glyph in the atlas, rasterised and placed on first use.
    // Null only when there is no renderer.
    static eng::SpriteFrame* _getGlyphSpriteFrameFromCache(char32_t codePoint, const std::string& font,
                                                           FontResolution resolution, bool outline,
                                                           OutlineSize outlineSize);
    // The white glyph of a cell as a label, its layer's part opaque.
    static eng::Label* _createGlyphLabel(const CachedGlyph& glyph);
    // Draws the glyph's label into its cell, between a page's begin and end.
    static void _drawGlyph(const CachedGlyph& glyph, eng::Label* label);
    static void _listenToRendererRecreated();

    void _updateGlyphs();
    void _updateTextColor();
    void _updateOutlineColor();
    void _updateHorizontalLayout();
    void _updateVerticalLayout();
    bool _hasOutline() const { return _outlineSize != NONE; }
};
