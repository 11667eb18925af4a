/*
 * Draws one sprite frame as a 3 by 3 grid of quads. Every way of creating the node ends in the
 * init that takes a frame, which retains it, settles the insets and picks the blend mode. Each
 * draw computes four cut positions per axis, once in image pixels and once in node space, and
 * spans the patches between matching cuts. No geometry is kept between draws, so new insets or a
 * new content size need no further call.
 */
#include "engine/sprite/NinePatchSprite.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

namespace eng {

NinePatchSprite* NinePatchSprite::create(const std::string& file, const Rect& capInsets) {
    return createAutoreleased<NinePatchSprite>(file, capInsets);
}

NinePatchSprite* NinePatchSprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return createAutoreleased<NinePatchSprite>(frame, capInsets);
}

NinePatchSprite* NinePatchSprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        logOnce(name, "missing sprite frame, showing a placeholder");
        Texture2D* placeholder = TextureCache::getInstance()->getPlaceholderTexture();
        // The whole placeholder texture becomes the frame, so the caller gets a node that can be
        // sized and drawn like any other.
        frame = SpriteFrame::createWithTexture(
            placeholder, Rect(0, 0, placeholder->getContentSize().width, placeholder->getContentSize().height));
    }
    return createWithSpriteFrame(frame, capInsets);
}

bool NinePatchSprite::init(const std::string& file, const Rect& capInsets) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    return init(SpriteFrame::createWithTexture(
                    texture, Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height)),
                capInsets);
}

bool NinePatchSprite::init(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame || !Node::init()) return false;
    frame->retain();
    _frame = frame;
    _original = frame->getRect().size;
    _capInsets = capInsets;
    // One empty side is enough to replace the whole rectangle: a 90 by 60 image then gets its
    // centre at (30, 20), 30 wide and 20 high.
    if (_capInsets.size.width <= 0 || _capInsets.size.height <= 0) {
        _capInsets = Rect(_original.width / 3, _original.height / 3, _original.width / 3, _original.height / 3);
    }
    // Has to agree with draw(), which multiplies the vertex colour by the opacity under the same
    // condition.
    _blend = frame->getTexture()->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                          : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(_original);
    return true;
}

NinePatchSprite::~NinePatchSprite() {
    // Null when init failed before it retained a frame.
    if (_frame) _frame->release();
}

Texture2D* NinePatchSprite::_frameTexture() const { return _frame->getTexture(); }

Vec2 NinePatchSprite::_uvAt(float fx, float fy) const {
    const Texture2D* t = _frame->getTexture();
    const float tw = static_cast<float>(t->getPixelsWide()), th = static_cast<float>(t->getPixelsHigh());
    const Rect& r = _frame->getRect();
    // The rectangle keeps the upright size, so on the page its width and height are swapped. For a
    // 40 by 20 frame at (100, 50), the image's top left is at page (120, 50) and its bottom right
    // at (100, 90).
    if (_frame->isRotated()) {
        // Stored turned 90° clockwise: image (fx, fy) is page (h − fy, fx).
        return {(r.origin.x + r.size.height - fy) / tw, (r.origin.y + fx) / th};
    }
    return {(r.origin.x + fx) / tw, (r.origin.y + fy) / th};
}

void NinePatchSprite::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (!_frame || _contentSize.width <= 0 || _contentSize.height <= 0) return;
    // Image columns and rows (origin top left) and where they go (origin bottom left).
    const float left = std::clamp(_capInsets.getMinX(), 0.0f, _original.width);
    // The right margin is limited to what the left one leaves over, so the cuts never cross even
    // when the insets reach beyond the image. The rows work the same way.
    const float right = std::clamp(_original.width - _capInsets.getMaxX(), 0.0f, _original.width - left);
    const float top = std::clamp(_capInsets.getMinY(), 0.0f, _original.height);
    const float bottom = std::clamp(_original.height - _capInsets.getMaxY(), 0.0f, _original.height - top);
    // Margins of 30 and 30 in a width of 40 are scaled by 2/3 to 20 each, leaving the middle
    // column empty. The comparison also keeps a sum of 0 from becoming a divisor, since the
    // content size is positive here.
    const float sx = left + right > _contentSize.width ? _contentSize.width / (left + right) : 1.0f;
    const float sy = top + bottom > _contentSize.height ? _contentSize.height / (top + bottom) : 1.0f;
    const float imageX[4] = {0, left, _original.width - right, _original.width};
    const float imageY[4] = {0, top, _original.height - bottom, _original.height};
    const float nodeX[4] = {0, left * sx, _contentSize.width - right * sx, _contentSize.width};
    // Runs from the top down although node y points up, so that each index means the same cut as
    // in imageY.
    const float nodeY[4] = {_contentSize.height, _contentSize.height - top * sy, bottom * sy, 0};

    std::uint8_t r = _displayedColor.r, g = _displayedColor.g, b = _displayedColor.b;
    const std::uint8_t a = _displayedOpacity;
    // Premultiplied blending does not apply the source alpha to the colour, so a fade has to
    // darken the colour as well: white at opacity 128 becomes 128 in each channel. Without this a
    // fading sprite would stay too bright.
    if (_frame->getTexture()->hasPremultipliedAlpha()) {
        r = static_cast<std::uint8_t>(r * a / 255);
        g = static_cast<std::uint8_t>(g * a / 255);
        b = static_cast<std::uint8_t>(b * a / 255);
    }
    V3F_C4B_T2F* out =
        renderer.allocateQuads(_globalZOrder, RenderState{_frame->getTexture(), _glProgramState, _blend}, 9);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Four vertices per patch, rows from the top: row 1, column 2 starts at vertex 20.
            // Patches of zero size are written too, because all nine quads are already allocated.
            V3F_C4B_T2F* q = out + (row * 3 + col) * 4;
            // bl, br, tl, tr: image row+1 is the patch's bottom edge.
            const int xs[4] = {col, col + 1, col, col + 1};
            const int ys[4] = {row + 1, row + 1, row, row};
            for (int i = 0; i < 4; ++i) {
                const float x = nodeX[xs[i]], y = nodeY[ys[i]];
                // Corners shared by neighbouring patches use the same cuts for position and
                // texture, so the patches meet without gaps.
                const Vec2 uv = _uvAt(imageX[xs[i]], imageY[ys[i]]);
                q[i].x = m[0][0] * x + m[1][0] * y + m[3][0];
                q[i].y = m[0][1] * x + m[1][1] * y + m[3][1];
                q[i].z = m[0][2] * x + m[1][2] * y + m[3][2];
                q[i].r = r;
                q[i].g = g;
                q[i].b = b;
                q[i].a = a;
                q[i].u = uv.x;
                q[i].v = uv.y;
            }
        }
    }
}

} // namespace eng
