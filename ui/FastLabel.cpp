/*
 * Shows text as sprites, one per visible character and layer, whose images come from a glyph cache
 * shared by the labels. setText decodes the text and _updateGlyphs rebuilds the sprites, asking
 * _getGlyphSpriteFrameFromCache for frames; a glyph not yet cached is drawn in white into a
 * texture page and tinted later through its sprite. The other setters rerun only the colour or
 * layout step they affect. An outlined label keeps a text list and an outline list that match
 * index by index. Pages remember the glyphs drawn on them, so restoreCache can paint them again
 * when the renderer is recreated.
 */
#include "ui/FastLabel.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"
#include "kel/Globals.h"
#include "rbp/GuillotineBinPack.h"

// This and the two statics below are references to heap objects that are never deleted, so no
// destructor releases engine objects at program exit, when the engine may already be gone.
std::unordered_map<std::string, eng::RefPtr<eng::SpriteFrame>>& FastLabel::_glyphSpriteCacheFrames =
    *new std::unordered_map<std::string, eng::RefPtr<eng::SpriteFrame>>();
std::vector<FastLabel::GlyphSpriteCachePage>& FastLabel::_glyphSpriteCachePages =
    *new std::vector<FastLabel::GlyphSpriteCachePage>();
eng::RefPtr<eng::EventListenerCustom>& FastLabel::_rendererRecreatedListener =
    *new eng::RefPtr<eng::EventListenerCustom>();

namespace {

constexpr char32_t SPACE = 32;
constexpr char32_t LINE_BREAK = 10;
constexpr float SPACE_ADVANCE = 0.4f;   // × font size
constexpr float GLYPH_ADVANCE = 0.675f; // × cell width: cells carry a margin
constexpr float LINE_HEIGHT = 1.3f;     // × font size
constexpr float CELL_MARGIN = 0.33f;    // × font size, both sides together

// The share of its own width by which a line is moved left; _updateHorizontalLayout moves the
// glyph root right by the same share of the widest line.
float alignmentFactor(FastLabel::Alignment alignment) {
    switch (alignment) {
    case FastLabel::LEFT: return 0;
    case FastLabel::RIGHT: return 1;
    default: return 0.5f;
    }
}

} // namespace

// --- Creation -------------------------------------------------------------------------------

FastLabel* FastLabel::create(const std::string& text, const std::string& font, FontResolution resolution,
                             OutlineSize outlineSize) {
    return eng::createAutoreleased<FastLabel>(text, font, resolution, outlineSize);
}

bool FastLabel::init(const std::string& text, const std::string& font, FontResolution resolution,
                     OutlineSize outlineSize) {
    if (!eng::Node::init()) return false;
    _font = font;
    _resolution = resolution;
    _fontSize = _convertFontResolutionToFontSize(resolution);
    _outlineSize = outlineSize;
    _lineDistance = 1;
    _kerning = 1;
    _textColor = eng::Color4B(255, 255, 255, 255);
    _outlineColor = eng::Color4B(255, 255, 255, 255);
    _alignment = LEFT;
    _glyphRoot = eng::Node::create();
    // Opacity is passed down one level at a time, so the label, this root and the line nodes all
    // need cascading for a fade of the label to reach the sprites.
    _glyphRoot->setCascadeOpacityEnabled(true);
    addChild(_glyphRoot);
    setCascadeOpacityEnabled(true);
    setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // Comes last because building the glyphs needs the font, the sizes, the colours and _glyphRoot
    // set above. An empty text equals the initial _text, so nothing is built for it.
    setText(text);
    return true;
}

float FastLabel::_convertFontResolutionToFontSize(FontResolution resolution) {
    const float unit = static_cast<float>(UI_UNIT);
    switch (resolution) {
    case LOW: return 0.9f * unit;
    case MEDIUM: return 1.8f * unit;
    default: return 3.6f * unit;
    }
}

// The ring's thickness as a fraction of the font size, so it looks alike at each resolution.
float FastLabel::_convertOutlineSizeToFontSizePercentage(OutlineSize outlineSize) {
    switch (outlineSize) {
    case NONE: return 0;
    case THIN: return 0.075f;
    default: return 0.15f;
    }
}

// --- Setters ----------------------------------------------------------------------------------

void FastLabel::setText(const std::string& text) {
    if (text == _text) return;
    _text = text;
    _codePoints = eng::decodeUtf8(text);
    _updateGlyphs();
}

void FastLabel::setTextColor(const eng::Color4B& color) {
    if (color == _textColor) return;
    _textColor = color;
    _updateTextColor();
}

void FastLabel::setOutlineColor(const eng::Color4B& color) {
    // A label without an outline drops the colour instead of storing it.
    if (!_hasOutline() || color == _outlineColor) return;
    _outlineColor = color;
    _updateOutlineColor();
}

// Changes positions and width only; the sprites and their frames are kept.
void FastLabel::setKerning(float kerning) {
    if (kerning == _kerning) return;
    _kerning = kerning;
    _updateHorizontalLayout();
}

void FastLabel::setAlignment(Alignment alignment) {
    if (alignment == _alignment) return;
    _alignment = alignment;
    _updateHorizontalLayout();
}

void FastLabel::setLineDistance(float lineDistance) {
    if (lineDistance == _lineDistance) return;
    _lineDistance = lineDistance;
    _updateVerticalLayout();
}

// --- Glyph cache ------------------------------------------------------------------------------

void FastLabel::clearCache() {
    _glyphSpriteCachePages.clear();
    _glyphSpriteCacheFrames.clear();
    // Without an application there is no dispatcher to remove the listener from, so only the
    // reference is dropped. The next page that is opened registers a new one.
    if (_rendererRecreatedListener && eng::Application::hasInstance()) {
        eng::Application::getInstance().getEventDispatcher().removeEventListener(_rendererRecreatedListener.get());
    }
    _rendererRecreatedListener = nullptr;
}

// Redraws the glyphs into the same textures at their remembered cells. The packers are not asked
// again, so the rectangles of frames already handed out still match.
void FastLabel::restoreCache() {
    for (GlyphSpriteCachePage& page : _glyphSpriteCachePages) {
        // Cleared first: a page that kept its pixels would blend every glyph
        // over itself.
        page.renderTexture->beginWithClear(0, 0, 0, 0);
        for (const CachedGlyph& glyph : page.glyphs) _drawGlyph(glyph, _createGlyphLabel(glyph));
        page.renderTexture->end();
    }
}

// Called for each new page, but one registered listener is enough, as restoreCache goes through
// all pages.
void FastLabel::_listenToRendererRecreated() {
    // A listener of an application that is gone was let go by its dispatcher.
    if (_rendererRecreatedListener && _rendererRecreatedListener->isRegistered()) return;
    _rendererRecreatedListener =
        eng::EventListenerCustom::create(eng::EVENT_RENDERER_RECREATED, [](eng::EventCustom*) { restoreCache(); });
    eng::Application::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(
        _rendererRecreatedListener.get(), -1);
}

eng::Label* FastLabel::_createGlyphLabel(const CachedGlyph& glyph) {
    // One white glyph; the text layer hides the outline ring and the outline
    // layer hides the glyph, so both layers make cells of the same size that
    // line up, and the sprites can be tinted.
    const float f = _convertFontResolutionToFontSize(glyph.resolution);
    std::string character;
    eng::appendUtf8(character, glyph.codePoint);
    eng::Label* label = eng::Label::createWithTTF(character, glyph.font, f, eng::Size(0, 0),
                                                  eng::TextHAlignment::LEFT, eng::TextVAlignment::TOP);
    // The fraction is cut to whole units: a font size of 50 with THIN gives 3.75, so 3.
    const auto thickness = static_cast<int>(_convertOutlineSizeToFontSizePercentage(glyph.outlineSize) * f);
    label->setTextColor(glyph.outline ? eng::Color4B(255, 255, 255, 0) : eng::Color4B(255, 255, 255, 255));
    label->enableOutline(glyph.outline ? eng::Color4B(255, 255, 255, 255) : eng::Color4B(255, 255, 255, 0),
                         thickness);
    return label;
}

// Has to run between the begin and end calls of the page's render texture, as both callers do,
// because visit() draws into the current target.
void FastLabel::_drawGlyph(const CachedGlyph& glyph, eng::Label* label) {
    // The page's pixels have their origin at the lower left, as the cell's.
    label->setPosition(static_cast<float>(glyph.x) + static_cast<float>(glyph.width) / 2,
                       static_cast<float>(glyph.y) + static_cast<float>(glyph.height) / 2);
    label->visit();
}

std::size_t FastLabel::getGlyphCachePageCount() { return _glyphSpriteCachePages.size(); }

eng::Texture2D* FastLabel::getGlyphCachePageTexture(std::size_t index) {
    if (index >= _glyphSpriteCachePages.size()) return nullptr;
    return _glyphSpriteCachePages[index].renderTexture->getTexture();
}

std::size_t FastLabel::getGlyphCacheFrameCount() { return _glyphSpriteCacheFrames.size(); }

eng::SpriteFrame* FastLabel::_getGlyphSpriteFrameFromCache(char32_t codePoint, const std::string& font,
                                                           FontResolution resolution, bool outline,
                                                           OutlineSize outlineSize) {
    // The key is the character in UTF-8, one character each for resolution, layer and outline
    // size, then the font name. The variable-length name comes last, so two different glyphs
    // cannot share a key. The reserved 8 bytes cover up to 4 of UTF-8 and the 3 that follow.
    std::string key;
    key.reserve(8 + font.size());
    eng::appendUtf8(key, codePoint);
    key.push_back(static_cast<char>('0' + resolution));
    key.push_back(outline ? '1' : '0');
    key.push_back(static_cast<char>('0' + outlineSize));
    key += font;
    if (auto it = _glyphSpriteCacheFrames.find(key); it != _glyphSpriteCacheFrames.end()) return it->second.get();

    eng::Renderer* renderer = eng::Application::getInstance().getRenderer();
    // Not cached, unlike the empty frame below, so the glyph is tried again once there is a
    // renderer.
    if (!renderer) return nullptr;

    CachedGlyph glyph{codePoint, font, resolution, outline, outlineSize};
    const float f = _convertFontResolutionToFontSize(resolution);
    eng::Label* label = _createGlyphLabel(glyph);
    const eng::Size labelSize = label->getContentSize();
    const auto outlineValue = static_cast<float>(outlineSize);
    // Rounded up so that the cell never cuts into the margin: with font size 50, a label 20 wide
    // and an outline value of 0, 16.5 + 20 = 36.5 becomes 37.
    const auto width = static_cast<int>(std::ceil(CELL_MARGIN * f + labelSize.width + 2 * outlineValue));
    const auto height = static_cast<int>(std::ceil(CELL_MARGIN * f + labelSize.height + 2 * outlineValue));

    auto empty = [&]() -> eng::SpriteFrame* {
        // A zero rectangle: sprites with this frame draw nothing.
        eng::SpriteFrame* frame = eng::SpriteFrame::createWithTexture(renderer->getWhiteTexture(), eng::Rect());
        // Stored like a real glyph, so one that cannot be drawn is not measured and attempted
        // again for each use.
        _glyphSpriteCacheFrames.emplace(key, frame);
        return frame;
    };
    // A cell larger than a page would open a new page on every attempt.
    if (width <= 0 || height <= 0 || width > PAGE_SIZE || height > PAGE_SIZE) return empty();

    GlyphSpriteCachePage* page = nullptr;
    rbp::Rect cell;
    for (GlyphSpriteCachePage& candidate : _glyphSpriteCachePages) {
        // Insert reserves the space as it finds it, so the search stops at the first page that has
        // room. A height of 0 means the page is full for this size.
        cell = candidate.packer->Insert(width, height, false, rbp::GuillotineBinPack::BEST_AREA_FIT,
                                        rbp::GuillotineBinPack::SPLIT_SHORTER_LEFTOVER);
        if (cell.height != 0) {
            page = &candidate;
            break;
        }
    }
    if (!page) {
        eng::RenderTexture* texture = eng::RenderTexture::create(PAGE_SIZE, PAGE_SIZE);
        if (!texture) return empty();
        texture->getTexture()->setAntiAliasTexParameters();
        GlyphSpriteCachePage fresh;
        fresh.renderTexture = texture;
        fresh.packer = std::make_unique<rbp::GuillotineBinPack>(PAGE_SIZE, PAGE_SIZE);
        _glyphSpriteCachePages.push_back(std::move(fresh));
        // Taken after push_back, which may move the pages in memory. For the same reason `page`
        // must not be kept beyond this call.
        page = &_glyphSpriteCachePages.back();
        _listenToRendererRecreated();
        // An empty page has room for the cell, since anything larger than PAGE_SIZE was turned
        // away above.
        cell = page->packer->Insert(width, height, false, rbp::GuillotineBinPack::BEST_AREA_FIT,
                                    rbp::GuillotineBinPack::SPLIT_SHORTER_LEFTOVER);
    }

    glyph.x = cell.x;
    glyph.y = cell.y;
    glyph.width = width;
    glyph.height = height;
    // restoreCache redraws from this list; a glyph missing from it would stay blank after the
    // renderer is recreated.
    page->glyphs.push_back(glyph);
    // begin() and not beginWithClear(), which would wipe the glyphs already on the page.
    page->renderTexture->begin();
    _drawGlyph(glyph, label);
    page->renderTexture->end();

    // GL stores the page's rows bottom up, so sprites of these frames are
    // flipped vertically.
    eng::SpriteFrame* frame = eng::SpriteFrame::createWithTexture(
        page->renderTexture->getTexture(), eng::Rect(static_cast<float>(cell.x), static_cast<float>(cell.y),
                                                     static_cast<float>(width), static_cast<float>(height)));
    _glyphSpriteCacheFrames.emplace(key, frame);
    return frame;
}

// --- Glyphs and layout --------------------------------------------------------------------------

void FastLabel::_updateGlyphs() {
    // The sprites are children of the line nodes, so removing the lines takes them off the label
    // too.
    for (eng::Node* line : _lineNodes) _glyphRoot->removeChild(line);
    _lineNodes.clear();
    _textGlyphs.clear();
    _outlineGlyphs.clear();
    _textGlyphs.reserve(_codePoints.size());
    if (_hasOutline()) _outlineGlyphs.reserve(_codePoints.size());

    // Line nodes are made late, when a visible character needs one. For "A", two breaks and "B",
    // the count goes from 1 to 3 and "B" creates nodes two and three. A trailing break therefore
    // adds no node and no height.
    std::size_t neededLines = _codePoints.empty() ? 0 : 1;
    const int layers = _hasOutline() ? 2 : 1;
    for (char32_t c : _codePoints) {
        // The text layer goes first because it creates the line node that the outline sprite is
        // then added to. Spaces and breaks are entered in both lists as well, which keeps index i
        // the same character in each.
        for (int layer = 0; layer < layers; ++layer) {
            const bool outline = layer == 1;
            Glyph glyph;
            if (c == SPACE) {
                glyph.isSpace = true;
            } else if (c == LINE_BREAK) {
                glyph.isLineBreak = true;
                if (!outline) ++neededLines;
            } else {
                eng::Sprite* sprite = eng::Sprite::create();
                sprite->setCameraMask(getCameraMask());
                sprite->setFlippedY(true);
                sprite->setSpriteFrame(_getGlyphSpriteFrameFromCache(c, _font, _resolution, outline, _outlineSize));
                if (!outline) {
                    sprite->setAnchorPoint(eng::Vec2(0, 0.5f));
                    while (_lineNodes.size() < neededLines) {
                        eng::Node* line = eng::Node::create();
                        line->setCascadeOpacityEnabled(true);
                        _glyphRoot->addChild(line);
                        _lineNodes.push_back(line);
                    }
                }
                _lineNodes.back()->addChild(sprite);
                glyph.sprite = sprite;
            }
            (outline ? _outlineGlyphs : _textGlyphs).push_back(std::move(glyph));
        }
    }

    // The new sprites have no tint or position yet, and the setters skip unchanged values, so each
    // step is applied here.
    _updateTextColor();
    if (_hasOutline()) _updateOutlineColor();
    _updateHorizontalLayout();
    _updateVerticalLayout();
}

void FastLabel::_updateTextColor() {
    for (Glyph& glyph : _textGlyphs) {
        // Spaces and line breaks have an entry but no sprite.
        if (!glyph.sprite) continue;
        glyph.sprite->setColor(eng::Color3B{_textColor.r, _textColor.g, _textColor.b});
        glyph.sprite->setOpacity(_textColor.a);
    }
}

void FastLabel::_updateOutlineColor() {
    for (Glyph& glyph : _outlineGlyphs) {
        if (!glyph.sprite) continue;
        glyph.sprite->setColor(eng::Color3B{_outlineColor.r, _outlineColor.g, _outlineColor.b});
        glyph.sprite->setOpacity(_outlineColor.a);
    }
}

// Lines are laid out from x = 0, then shifted for alignment. Centred lines of 100 and 60 put their
// nodes at -50 and -30 and the root at 50, so they start at 0 and 20; right-aligned, they start at
// 0 and 40. Spaces at the end of a line count towards its width.
void FastLabel::_updateHorizontalLayout() {
    const float a = alignmentFactor(_alignment), k = _kerning, f = _fontSize;
    const bool outlined = _hasOutline();
    float x = 0, widest = 0, lastGlyphWidth = 0;
    std::size_t line = 0;
    auto placeLine = [&] {
        // `line` counts breaks, and trailing breaks have no node, so the index can run past the
        // list.
        if (line < _lineNodes.size()) _lineNodes[line]->setPositionX(-a * x);
    };
    for (std::size_t i = 0; i < _textGlyphs.size(); ++i) {
        const Glyph& text = _textGlyphs[i];
        if (text.isSpace) {
            x += k * SPACE_ADVANCE * f;
        } else if (text.isLineBreak) {
            // The finished line is placed while x still holds its width.
            placeLine();
            ++line;
            x = 0;
        } else {
            lastGlyphWidth = text.sprite->getContentSize().width;
            text.sprite->setPositionX(x);
            // With an outline, x must stay put until the ring of the same character is placed, so
            // the advance happens further down. At kerning 1 a cell 40 wide advances by 27.
            if (!outlined) x += k * GLYPH_ADVANCE * lastGlyphWidth;
        }
        widest = std::max(widest, x);
        if (!outlined) continue;
        const Glyph& ring = _outlineGlyphs[i];
        if (ring.sprite) {
            // The text sprite is anchored at its left edge and the ring at its middle, so half a
            // cell width lines them up.
            ring.sprite->setPositionX(x + lastGlyphWidth * 0.5f);
            x += k * GLYPH_ADVANCE * lastGlyphWidth;
        }
        widest = std::max(widest, x);
    }
    // The last line has no break to place it.
    placeLine();
    _glyphRoot->setPositionX(a * widest);
    // Sets the width and keeps the height, while _updateVerticalLayout does the reverse, so either
    // can run alone.
    setContentSize(eng::Size(widest, getContentSize().height));
}

// Stacks the lines upwards from the last one. With font size 40 and line distance 1, two lines sit
// at y = 20 and 72, y ends at 124 and the height is 104, twice the line height of 52. Without
// lines the height is 0.
void FastLabel::_updateVerticalLayout() {
    const float f = _fontSize;
    float y = 0.5f * f;
    for (auto it = _lineNodes.rbegin(); it != _lineNodes.rend(); ++it) {
        (*it)->setPositionY(y);
        y += _lineDistance * LINE_HEIGHT * f;
    }
    setContentSize(eng::Size(getContentSize().width, y - 0.5f * f));
}
