#include "engine/sprite/Sprite.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

namespace eng {

Sprite* Sprite::create() { return createAutoreleased<Sprite>(); }
Sprite* Sprite::create(const std::string& file) { return createAutoreleased<Sprite>(file); }
Sprite* Sprite::createWithTexture(Texture2D* texture) { return createAutoreleased<Sprite>(texture); }
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return createAutoreleased<Sprite>(texture, rect, rotated);
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) { return createAutoreleased<Sprite>(frame); }

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    auto* sprite = new Sprite();
    if (sprite->initWithSpriteFrameName(name)) {
        sprite->autorelease();
        return sprite;
    }
    sprite->release();
    return nullptr;
}

Sprite::~Sprite() {
    if (_texture) _texture->release();
    if (_frame) _frame->release();
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _updateBlend();
    return true;
}

bool Sprite::init(const std::string& file) {
    if (!init()) return false;
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    _setTextureNoRect(texture);
    setTextureRect(Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
    return true;
}

bool Sprite::init(Texture2D* texture) {
    if (!texture) return false;
    return init(texture, Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

bool Sprite::init(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !init()) return false;
    _setTextureNoRect(texture);
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::init(SpriteFrame* frame) {
    if (!frame || !init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    if (!init()) return false;
    setSpriteFrame(name);
    return true;
}

// --- Texture and rectangle -----------------------------------------------------------------

void Sprite::_setTextureNoRect(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _updateBlend();
    _quadDirty = true;
}

void Sprite::setTexture(Texture2D* texture) {
    const bool hadTexture = _texture != nullptr;
    _setTextureNoRect(texture);
    if (texture && !hadTexture && _rect.size.width == 0 && _rect.size.height == 0) {
        setTextureRect(Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
    }
}

void Sprite::setTexture(const std::string& file) { setTexture(TextureCache::getInstance()->addImage(file)); }

void Sprite::_updateBlend() {
    if (_blendSet) return;
    _blend = _texture && _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                           : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    _quadSize = rect.size;
    _unflippedOffset =
        Vec2((untrimmedSize.width - rect.size.width) * 0.5f, (untrimmedSize.height - rect.size.height) * 0.5f);
    Node::setContentSize(untrimmedSize);
    _quadDirty = true;
}

void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    _quadDirty = true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame->retain();
    if (_frame) _frame->release();
    _frame = frame;
    _setTextureNoRect(frame->getTexture());
    const Size& original = frame->getOriginalSize();
    setTextureRect(frame->getRect(), frame->isRotated(), original);
    _unflippedOffset += frame->getOffset();
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (frame) {
        setSpriteFrame(frame);
        return;
    }
    logOnce(name, "missing sprite frame, showing a placeholder");
    Texture2D* placeholder = TextureCache::getInstance()->getPlaceholderTexture();
    if (_frame) {
        _frame->release();
        _frame = nullptr;
    }
    _setTextureNoRect(placeholder);
    setTextureRect(Rect(0, 0, placeholder->getContentSize().width, placeholder->getContentSize().height));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (!_texture) return nullptr;
    const Vec2 trimOffset = _unflippedOffset - Vec2((_contentSize.width - _rect.size.width) * 0.5f,
                                                    (_contentSize.height - _rect.size.height) * 0.5f);
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, trimOffset, _contentSize);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect;
}

void Sprite::setFlippedX(bool flipped) {
    if (_flippedX == flipped) return;
    _flippedX = flipped;
    _quadDirty = true;
}

void Sprite::setFlippedY(bool flipped) {
    if (_flippedY == flipped) return;
    _flippedY = flipped;
    _quadDirty = true;
}

// --- Drawing -------------------------------------------------------------------------------

void Sprite::_updateQuad() {
    _quadDirty = false;
    // Positions: the trimmed quad inside the untrimmed box, mirrored by flips.
    float x0 = _unflippedOffset.x, y0 = _unflippedOffset.y;
    if (_flippedX) x0 = _contentSize.width - (x0 + _quadSize.width);
    if (_flippedY) y0 = _contentSize.height - (y0 + _quadSize.height);
    const float x1 = x0 + _quadSize.width, y1 = y0 + _quadSize.height;
    _quad[0].x = x0;
    _quad[0].y = y0;
    _quad[1].x = x1;
    _quad[1].y = y0;
    _quad[2].x = x0;
    _quad[2].y = y1;
    _quad[3].x = x1;
    _quad[3].y = y1;
    for (auto& v : _quad) v.z = 0;

    // Texture coordinates: v = 0 is the top row of the texture.
    const float tw = _texture ? static_cast<float>(_texture->getPixelsWide()) : 1;
    const float th = _texture ? static_cast<float>(_texture->getPixelsHigh()) : 1;
    Vec2 uv[4]; // bl, br, tl, tr of the image as shown
    sheetTexCoords(_rect, _rectRotated, tw, th, uv);
    if (_flippedX) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (_flippedY) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
    for (int i = 0; i < 4; ++i) {
        _quad[i].u = uv[i].x;
        _quad[i].v = uv[i].y;
    }
}

const V3F_C4B_T2F* Sprite::getLocalQuad() {
    if (_quadDirty) _updateQuad();
    return _quad;
}

void Sprite::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (_quadSize.width == 0 || _quadSize.height == 0) return;
    if (_quadDirty) _updateQuad();
    std::uint8_t r = _displayedColor.r, g = _displayedColor.g, b = _displayedColor.b;
    const std::uint8_t a = _displayedOpacity;
    if (a != 255 && _texture && _texture->hasPremultipliedAlpha()) {
        r = static_cast<std::uint8_t>(r * a / 255);
        g = static_cast<std::uint8_t>(g * a / 255);
        b = static_cast<std::uint8_t>(b * a / 255);
    }
    // The default shader shows a texture without alpha at full opacity as it
    // is: such a quad is drawn without blending.
    const bool opaque = !_blendSet && a == 255 && !_glProgramState && _texture && !_texture->hasAlpha();
    V3F_C4B_T2F* out = renderer.allocateQuads(
        _globalZOrder, RenderState{_texture, _glProgramState, opaque ? BlendFunc::DISABLE : _blend}, 1);
    // The quad is a rectangle in node space: its first corner and two edges
    // place all four corners.
    const float x0 = _quad[0].x, y0 = _quad[0].y, w = _quad[1].x - x0, h = _quad[2].y - y0;
    const float ox = m[0][0] * x0 + m[1][0] * y0 + m[3][0];
    const float oy = m[0][1] * x0 + m[1][1] * y0 + m[3][1];
    const float oz = m[0][2] * x0 + m[1][2] * y0 + m[3][2];
    const float ux = m[0][0] * w, uy = m[0][1] * w, uz = m[0][2] * w;
    const float vx = m[1][0] * h, vy = m[1][1] * h, vz = m[1][2] * h;
    auto corner = [&](V3F_C4B_T2F& v, float x, float y, float z, const V3F_C4B_T2F& local) {
        v.x = x;
        v.y = y;
        v.z = z;
        v.r = r;
        v.g = g;
        v.b = b;
        v.a = a;
        v.u = local.u;
        v.v = local.v;
    };
    corner(out[0], ox, oy, oz, _quad[0]);
    corner(out[1], ox + ux, oy + uy, oz + uz, _quad[1]);
    corner(out[2], ox + vx, oy + vy, oz + vz, _quad[2]);
    corner(out[3], ox + ux + vx, oy + uy + vy, oz + uz + vz, _quad[3]);
}

} // namespace eng
