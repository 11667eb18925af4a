/*
 * Wraps a texture in a framebuffer so that nodes can be drawn into it, and shows it through a
 * child sprite. begin pushes the framebuffer onto the renderer as its target and end pops it
 * again; _drawing records that a pass is open and guards both. The framebuffer is made in init and
 * checked again before each pass or read, because it does not survive a change of GL context.
 * readPixels works only outside a pass.
 */
#include "engine/render/RenderTexture.h"

#include <cassert>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/Application.h"
#include "engine/base/Log.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/sprite/Sprite.h"

namespace eng {

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format) {
    return createAutoreleased<RenderTexture>(width, height, format);
}

bool RenderTexture::init(int width, int height, Texture2D::PixelFormat format) {
    if (!Node::init()) return false;
    _texture = new Texture2D();
    // A failure here or below leaves the members as they are; the destructor releases whatever was
    // made so far.
    if (!_texture->initAsRenderTarget(width, height, format)) return false;
    _texture->setAntiAliasTexParameters();
    if (!_ensureFramebuffer()) return false;
    _sprite = Sprite::createWithTexture(_texture);
    _sprite->setFlippedY(true);
    addChild(_sprite);
    setContentSize(_texture->getContentSize());
    return true;
}

RenderTexture::~RenderTexture() {
    assert(!_drawing && "a render texture was destroyed between begin() and end()");
    if (_framebuffer) GL.DeleteFramebuffers(1, &_framebuffer);
    if (_texture) _texture->release();
}

bool RenderTexture::_ensureFramebuffer() {
    if (_framebuffer && _contextGeneration == Texture2D::getContextGeneration()) return true;
    // After a new context the old framebuffer name died with the old one.
    _framebuffer = 0;
    GL.GenFramebuffers(1, &_framebuffer);
    GL.BindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    const GLenum status = GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    _contextGeneration = Texture2D::getContextGeneration();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("render texture of %d x %d pixels cannot be drawn into (status 0x%04x)", _texture->getPixelsWide(),
            _texture->getPixelsHigh(), status);
        // Zeroing the name makes the next call try again instead of taking the incomplete
        // framebuffer for a usable one.
        GL.DeleteFramebuffers(1, &_framebuffer);
        _framebuffer = 0;
        return false;
    }
    return true;
}

void RenderTexture::begin() {
    Renderer* renderer = Application::getInstance().getRenderer();
    assert(!_drawing && "RenderTexture::begin twice: call end() first");
    // Returns with no pass opened when there is no renderer or framebuffer; callers can tell from
    // isDrawing().
    if (!renderer || _drawing || !_ensureFramebuffer()) return;
    const float w = static_cast<float>(_texture->getPixelsWide()), h = static_cast<float>(_texture->getPixelsHigh());
    // One unit is one pixel: for a texture of 256 x 128, x from 0 to 256 and y from 0 to 128 map
    // to -1 to 1. Depths from -1024 to 1024 are kept.
    renderer->pushRenderTarget(RenderTarget{_framebuffer, Rect(0, 0, w, h), _texture},
                               glm::ortho(0.0f, w, 0.0f, h, -1024.0f, 1024.0f));
    // Saved so that end() can put back the flag of a camera visit this pass may be nested in.
    _savedCameraFlag = Camera::getVisitingCameraFlag();
    Camera::setVisitingCameraFlag(Camera::ALL_CAMERAS);
    _drawing = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    // Without this check, a begin that failed would let the clear hit whatever target the renderer
    // has at the moment.
    if (!_drawing) return;
    Application::getInstance().getRenderer()->clear(Color4F(r, g, b, a));
}

void RenderTexture::end() {
    assert(_drawing && "RenderTexture::end without begin()");
    // Still needed where asserts are compiled out: popping without a push would take away somebody
    // else's target.
    if (!_drawing) return;
    _drawing = false;
    Camera::setVisitingCameraFlag(_savedCameraFlag);
    Application::getInstance().getRenderer()->popRenderTarget();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

std::vector<std::uint8_t> RenderTexture::readPixels() {
    if (_drawing || !_ensureFramebuffer()) return {};
    const int w = _texture->getPixelsWide(), h = _texture->getPixelsHigh();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    GL.BindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    // Rows must arrive without padding, as the copy below steps by exactly w * 4 bytes. With an
    // alignment of 8, a row of 3 pixels would take 16 bytes instead of 12.
    GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows run bottom up; images top down.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> flipped(pixels.size());
    // Row y comes from row h - 1 - y: with h = 3, rows 0, 1, 2 are filled from 2, 1, 0.
    for (int y = 0; y < h; ++y) {
        std::memcpy(&flipped[row * static_cast<std::size_t>(y)], &pixels[row * static_cast<std::size_t>(h - 1 - y)],
                    row);
    }
    return flipped;
}

} // namespace eng
