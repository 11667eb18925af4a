#pragma once
// A texture to draw nodes into, shown by its own sprite.
//
// Between begin() (or beginWithClear) and end(), nodes visited with
// Node::visit() draw into the texture, in pixels of the texture with the
// origin at its lower left (an orthographic projection of w × h; no camera
// masks apply). end() draws all of it at once, not at the end of the frame,
// so the pixels can be read back or sampled right after. begin() keeps what
// the texture holds; beginWithClear clears it first. New textures start
// transparent black. The contents are premultiplied by alpha.
//
// getSprite() is a child of the render texture showing the texture the right
// way up (it is flipped vertically, since GL stores rows bottom up); its
// default anchor is its centre at the render texture's origin.
//
// RGB888 textures hold no alpha (they read back with alpha 255). Filtering
// defaults to linear. Main thread only; begin and end must pair.

#include <cstdint>
#include <vector>

#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace eng {

class Sprite;

class RenderTexture : public Node {
public:
    static RenderTexture* create(int width, int height,
                                 Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888);
    bool init(int width, int height, Texture2D::PixelFormat format);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Clears to a colour now (begins and ends a pass of its own).
    void clear(float r, float g, float b, float a);

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }
    bool isDrawing() const { return _drawing; }

    // The pixels as RGBA bytes, top row first (like an image). Empty when the
    // texture cannot be read.
    std::vector<std::uint8_t> readPixels();

protected:
    ~RenderTexture() override;

private:
    bool _ensureFramebuffer();

    Texture2D* _texture = nullptr; // retained
    Sprite* _sprite = nullptr;     // child
    unsigned _framebuffer = 0;
    unsigned _contextGeneration = 0; // the GL context the framebuffer was made in
    bool _drawing = false;
    std::uint16_t _savedCameraFlag = 0;
};

} // namespace eng
