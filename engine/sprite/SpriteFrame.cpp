/*
 * Holds a texture rectangle with its trimming data, and converts such a rectangle into the texture
 * coordinates of the image's four corners. A frame is filled once by init and has no setters, so
 * it can be shared between sprites.
 */
#include "engine/sprite/SpriteFrame.h"

#include "engine/render/Texture2D.h"

namespace eng {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2(0, 0), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                       const Size& originalSize) {
    // Without a texture init fails before anything is retained; the destructor copes with the null
    // member.
    if (!texture) return false;
    texture->retain();
    _texture = texture;
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

void sheetTexCoords(const Rect& rect, bool rotated, float texWidth, float texHeight, Vec2 out[4]) {
    // A rotated image swaps its sides on the page: a 40 × 20 rectangle at (10, 30) covers 20 × 40
    // pixels there, which on a 100 × 100 texture gives left 0.1, right 0.3, top 0.3 and bottom
    // 0.7.
    const float pageW = rotated ? rect.size.height : rect.size.width;
    const float pageH = rotated ? rect.size.width : rect.size.height;
    const float left = rect.origin.x / texWidth, right = (rect.origin.x + pageW) / texWidth;
    const float top = rect.origin.y / texHeight, bottom = (rect.origin.y + pageH) / texHeight;
    if (rotated) {
        // Stored turned 90° clockwise: the image's left edge is the page's top.
        out[0] = {left, top};
        out[1] = {left, bottom};
        out[2] = {right, top};
        out[3] = {right, bottom};
    } else {
        out[0] = {left, bottom};
        out[1] = {right, bottom};
        out[2] = {left, top};
        out[3] = {right, top};
    }
}

} // namespace eng
