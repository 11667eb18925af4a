#pragma once
// A sprite drawn as nine patches so that it can be sized freely: the corners
// keep their size, the edges stretch along their edge, the centre stretches
// both ways.
//
// Cap insets are the stretchable centre rectangle of the image, in pixels with
// the origin at the image's top left (a zero rectangle means the middle third
// of each side). The node's content size is the drawn size (initially the
// image size). When the content is smaller than the two corners together, the
// corners shrink in proportion. A frame's trimming is ignored (the stored
// rectangle is what is patched); rotated frames are handled. Missing images or
// frames show the placeholder with one message, as sprites do.

#include <string>

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class NinePatchSprite : public Node {
public:
    static NinePatchSprite* create(const std::string& file, const Rect& capInsets);
    static NinePatchSprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    static NinePatchSprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);

    bool init(const std::string& file, const Rect& capInsets);
    bool init(SpriteFrame* frame, const Rect& capInsets);

    void setCapInsets(const Rect& capInsets) { _capInsets = capInsets; }
    const Rect& getCapInsets() const { return _capInsets; }
    // The size of the image before stretching.
    const Size& getOriginalSize() const { return _original; }
    Texture2D* getTexture() const { return _frame ? _frameTexture() : nullptr; }

    void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    ~NinePatchSprite() override;

private:
    Texture2D* _frameTexture() const;
    Vec2 _uvAt(float fx, float fy) const; // image point (origin top left) → texture uv

    SpriteFrame* _frame = nullptr; // retained
    Rect _capInsets;
    Size _original;
    BlendFunc _blend;
};

} // namespace eng
