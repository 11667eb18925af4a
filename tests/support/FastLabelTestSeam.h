#pragma once
// The tests' way into FastLabel's private glyph atlas: the atlas frame of a
// single glyph, rasterised and placed on first use exactly as a label gets it.

#include <string>

#include "ui/FastLabel.h"

class FastLabelTestSeam {
public:
    FastLabelTestSeam() = delete;

    static eng::SpriteFrame* getGlyphSpriteFrameFromCache(char32_t codePoint, const std::string& font,
                                                          FastLabel::FontResolution resolution, bool outline,
                                                          FastLabel::OutlineSize outlineSize) {
        return FastLabel::_getGlyphSpriteFrameFromCache(codePoint, font, resolution, outline, outlineSize);
    }
};
