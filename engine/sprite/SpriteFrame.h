#pragma once
// A rectangle of a texture that a sprite shows: the trimmed image as stored in
// a sheet page plus what is needed to put it back into its untrimmed box.
//
// Units are pixels (= points). `rect` has its origin at the top left of the
// texture and the frame's own (unrotated) size; a rotated frame is stored
// turned 90° clockwise, so it occupies rect.height × rect.width pixels of the
// page. `offset` is the trimmed rectangle's centre minus the untrimmed
// image's centre, y up. Reference counted; retains its texture.

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // The whole rectangle, untrimmed.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);
    bool init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize);

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    // Same as getRect in this engine (one point per pixel).
    const Rect& getRectInPixels() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }

    SpriteFrame() = default;

protected:
    ~SpriteFrame() override;

private:
    Texture2D* _texture = nullptr; // retained
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset{0, 0};
    Size _originalSize;
};

// The texture coordinates of a sheet rectangle's corners as the image is
// shown, in the order bottom left, bottom right, top left, top right; `rect`
// as in SpriteFrame, on a texture of texWidth × texHeight pixels whose v = 0
// is the top row.
void sheetTexCoords(const Rect& rect, bool rotated, float texWidth, float texHeight, Vec2 out[4]);

} // namespace eng
