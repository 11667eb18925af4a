#include "engine/render/Renderer.h"

#include "engine/render/GL.h"

namespace eng {

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::beginFrame(const Size& frameSize, const Rect& viewport, const Size&) {
    _drawCalls = 0;
    glViewport(0, 0, static_cast<GLsizei>(frameSize.width), static_cast<GLsizei>(frameSize.height));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(static_cast<GLint>(viewport.origin.x), static_cast<GLint>(viewport.origin.y),
               static_cast<GLsizei>(viewport.size.width), static_cast<GLsizei>(viewport.size.height));
}

void Renderer::endFrame() {
    flush();
    _lastDrawCalls = _drawCalls;
}

void Renderer::flush() {}

} // namespace eng
