#pragma once
// A textured quad node: a whole texture, a rectangle of it, or a sprite frame.
//
// The content size is the untrimmed size of what is shown; a trimmed frame is
// placed inside it by its offset. A texture rectangle may exceed the texture:
// the texture then repeats if its wrap mode is REPEAT (and its edge stretches
// with CLAMP_TO_EDGE). Flips mirror the image within the content box. The
// quad's colour is the displayed colour with the displayed opacity; textures
// with premultiplied alpha (render targets) are blended as such. At opacity
// 0, with the default shader and a blend that keeps what lies under alpha 0,
// it queues nothing.
//
// Failures: a missing image or frame name shows the texture cache's
// placeholder and reports the name once on stderr; creation still succeeds.
// Ownership as for nodes; the sprite retains its texture and frame.

#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite (no texture: draws white over its texture rectangle).
    static Sprite* create();
    // The image file through the texture cache.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;
    bool init(const std::string& file);
    bool init(Texture2D* texture);
    bool init(Texture2D* texture, const Rect& rect, bool rotated = false);
    bool init(SpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& name);

    // Keeps the texture rectangle, unless the sprite had no texture yet (then
    // the whole texture).
    virtual void setTexture(Texture2D* texture);
    void setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture; }

    // Shows `rect` of the texture (pixels, origin top left) untrimmed.
    void setTextureRect(const Rect& rect);
    // rotated: stored turned 90° clockwise; untrimmedSize becomes the content size.
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    virtual void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& name);
    // A frame describing what the sprite shows now.
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    void setBlendFunc(const BlendFunc& blend) {
        _blend = blend;
        _blendSet = true;
    }
    const BlendFunc& getBlendFunc() const { return _blend; }

    void setContentSize(const Size& size) override;
    void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags) override;

    // The four corners in node space (bottom-left, bottom-right, top-left,
    // top-right) with their texture coordinates, as drawn.
    const V3F_C4B_T2F* getLocalQuad();

    // Fitted, a large frame with wide fully transparent parts draws only the
    // rest of it, as several quads (runs of FIT_COLUMN texels in rows of
    // FIT_ROW texels, a run as long as the one above it joined to it), when
    // that leaves out at least a tenth of it: fewer pixels to blend, the
    // same picture but for the rounding of the texture coordinates worked
    // out at the pieces' corners (a level at most). For frames that are not
    // stored rotated, drawn unrotated with a blend that keeps what lies under
    // alpha 0 (source factor SRC_ALPHA, destination factor
    // ONE_MINUS_SRC_ALPHA or ONE) and a shader that shows nothing where the
    // texture's alpha is 0 (the default one does); otherwise, and for
    // textures whose alpha is not known, it draws its quad. Off by default.
    static constexpr int FIT_ROW = 16, FIT_COLUMN = 16;
    void setFitted(bool fitted);
    bool isFitted() const { return _fitted; }
    // The quads drawn when fitted (four corners each, as getLocalQuad's);
    // empty when the whole quad is drawn.
    const std::vector<V3F_C4B_T2F>& getFittedQuads();

protected:
    Texture2D* _texture = nullptr; // retained
    SpriteFrame* _frame = nullptr; // retained: the frame last set (offsets)
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _unflippedOffset{0, 0}; // trimmed quad's origin in the untrimmed box
    Size _quadSize;
    bool _flippedX = false, _flippedY = false;
    BlendFunc _blend;
    bool _blendSet = false;
    bool _quadDirty = true;
    V3F_C4B_T2F _quad[4];

    ~Sprite() override;

private:
    bool _fitted = false;
    // When fitted: whether the quads below stand in for the whole quad.
    bool _piecesShown = false;
    std::vector<V3F_C4B_T2F> _pieces;
    void _fitPieces();
    void _drawPieces(Renderer& renderer, const Mat4& m, const Color4B& color);
    // Whether the blend leaves what lies under alpha 0 as it is (source
    // factor the source alpha; destination factor one minus it, or one).
    bool _keepsUnderClear() const {
        return _blend.src == BlendFunc::ALPHA_NON_PREMULTIPLIED.src &&
               (_blend.dst == BlendFunc::ALPHA_NON_PREMULTIPLIED.dst || _blend.dst == BlendFunc::ADDITIVE.dst);
    }
    void _updateQuad();
    void _updateBlend();
    void _setTextureNoRect(Texture2D* texture);
};

} // namespace eng
