#include "engine/render/Renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GL.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"

namespace eng {

const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE{GL_SRC_ALPHA, GL_ONE};
const BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};

Renderer::Renderer() {
    _passes.resize(4);
    _batchVertices.reserve(MAX_BATCH_VERTICES);
    _batchIndices.reserve(MAX_BATCH_VERTICES / 4 * 6);
    _createDeviceObjects();
    GLProgram* program = GLProgram::createWithFragmentSource(GLProgram::DEFAULT_FRAGMENT_SHADER);
    assert(program && "the default shader must compile: is a GL ES 2 context current?");
    if (program) {
        _defaultState = GLProgramState::create(program);
        _defaultState->retain();
    }
    const std::uint8_t white[4] = {255, 255, 255, 255};
    _whiteTexture = new Texture2D();
    _whiteTexture->initWithData(white, 4, Texture2D::PixelFormat::RGBA8888, 1, 1);
}

Renderer::~Renderer() {
    if (_vertexBuffer) GL.DeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) GL.DeleteBuffers(1, &_indexBuffer);
    if (_defaultState) _defaultState->release();
    if (_whiteTexture) _whiteTexture->release();
    if (_feedbackTexture) _feedbackTexture->release();
}

void Renderer::_createDeviceObjects() {
    GL.GenBuffers(1, &_vertexBuffer);
    GL.GenBuffers(1, &_indexBuffer);
    _resetStateCache();
}

void Renderer::recreateDeviceObjects() {
    // The old names belong to the lost context.
    _vertexBuffer = _indexBuffer = 0;
    _createDeviceObjects();
}

void Renderer::_resetStateCache() {
    _boundProgram = ~0u;
    _boundTexture = ~0u;
    _appliedState = nullptr;
    _boundBlend = BlendFunc{0, 0};
    _attributesSet = false;
}

// --- Frame ------------------------------------------------------------------------------------

void Renderer::beginFrame(const Size& frameSize, const Rect& viewport, const Size& designSize) {
    assert(_depth == 0 && "beginFrame inside a render-texture pass: call end() on the render texture first");
    _designSize = designSize;
    GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GL.Disable(GL_SCISSOR_TEST);
    GL.Viewport(0, 0, static_cast<GLsizei>(frameSize.width), static_cast<GLsizei>(frameSize.height));
    GL.ClearColor(0, 0, 0, 1);
    GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Pass& main = _passes[0];
    main.target = RenderTarget{0, viewport, nullptr};
}

void Renderer::endFrame() {
    flush();
    _last = _current;
    _current = Counters{};
}

void Renderer::flush() { _render(_pass()); }

void Renderer::setViewProjection(const Mat4& viewProjection) {
    Pass& pass = _pass();
    if (!pass.commands.empty()) _render(pass);
    pass.viewProjection = viewProjection;
    pass.viewProjectionVersion = _nextViewProjectionVersion++;
}

const Mat4& Renderer::getViewProjection() const { return _pass().viewProjection; }

void Renderer::pushRenderTarget(const RenderTarget& target, const Mat4& viewProjection) {
    ++_depth;
    if (_passes.size() <= _depth) _passes.resize(_depth + 1);
    Pass& pass = _passes[_depth];
    pass.target = target;
    pass.viewProjection = viewProjection;
    pass.viewProjectionVersion = _nextViewProjectionVersion++;
}

void Renderer::popRenderTarget() {
    assert(_depth > 0 && "popRenderTarget without pushRenderTarget: render-texture begin and end must pair");
    if (_depth == 0) return;
    _render(_passes[_depth]);
    --_depth;
}

void Renderer::clear(const Color4F& color) {
    Pass& pass = _pass();
    _render(pass);
    _bindTarget(pass);
    GL.Disable(GL_SCISSOR_TEST);
    GL.ClearColor(color.r, color.g, color.b, color.a);
    GL.Clear(GL_COLOR_BUFFER_BIT);
}

// --- Submission -----------------------------------------------------------------------------

Renderer::Command& Renderer::_push(float globalZ, CommandType type) {
    Pass& pass = _pass();
    if (!pass.commands.empty() && globalZ < pass.lastZ) pass.sorted = false;
    pass.lastZ = globalZ;
    Command& c = pass.commands.emplace_back();
    c.globalZ = globalZ;
    c.type = type;
    return c;
}

V3F_C4B_T2F* Renderer::allocateQuads(float globalZ, const RenderState& state, std::size_t quadCount) {
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::QUADS);
    c.state = state;
    c.vertexStart = static_cast<std::uint32_t>(pass.vertices.size());
    c.vertexCount = static_cast<std::uint32_t>(quadCount * 4);
    pass.vertices.resize(pass.vertices.size() + quadCount * 4);
    return pass.vertices.data() + c.vertexStart;
}

void Renderer::addQuads(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices, std::size_t quadCount) {
    if (quadCount == 0) return;
    std::memcpy(allocateQuads(globalZ, state, quadCount), vertices, quadCount * 4 * sizeof(V3F_C4B_T2F));
}

void Renderer::addTriangles(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices,
                            std::size_t vertexCount, const std::uint16_t* indices, std::size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return;
    assert(vertexCount <= MAX_BATCH_VERTICES && "a triangle list must fit one batch (65,536 vertices)");
    if (vertexCount > MAX_BATCH_VERTICES) return;
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::TRIANGLES);
    c.state = state;
    c.vertexStart = static_cast<std::uint32_t>(pass.vertices.size());
    c.vertexCount = static_cast<std::uint32_t>(vertexCount);
    c.indexStart = static_cast<std::uint32_t>(pass.indices.size());
    c.indexCount = static_cast<std::uint32_t>(indexCount);
    pass.vertices.insert(pass.vertices.end(), vertices, vertices + vertexCount);
    pass.indices.insert(pass.indices.end(), indices, indices + indexCount);
}

void Renderer::pushScissor(float globalZ, const Rect& worldRect) { _push(globalZ, CommandType::SCISSOR_PUSH).rect = worldRect; }

void Renderer::popScissor(float globalZ) { _push(globalZ, CommandType::SCISSOR_POP); }

void Renderer::addCustom(float globalZ, std::function<void()> callback) {
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::CUSTOM);
    c.indexStart = static_cast<std::uint32_t>(pass.customs.size());
    pass.customs.push_back(std::move(callback));
}

// --- Drawing a pass -----------------------------------------------------------------------------

void Renderer::_bindTarget(const Pass& pass) {
    GL.BindFramebuffer(GL_FRAMEBUFFER, pass.target.framebuffer);
    const Rect& v = pass.target.viewport;
    GL.Viewport(static_cast<GLint>(v.origin.x), static_cast<GLint>(v.origin.y), static_cast<GLsizei>(v.size.width),
                static_cast<GLsizei>(v.size.height));
}

Rect Renderer::_worldToTargetPixels(const Pass& pass, const Rect& rect) const {
    const Rect& v = pass.target.viewport;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    const Vec2 corners[4] = {{rect.getMinX(), rect.getMinY()}, {rect.getMaxX(), rect.getMinY()},
                             {rect.getMinX(), rect.getMaxY()}, {rect.getMaxX(), rect.getMaxY()}};
    for (const Vec2& c : corners) {
        const Vec4 clip = pass.viewProjection * Vec4(c, 0, 1);
        const float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
        const float x = v.origin.x + (clip.x / w * 0.5f + 0.5f) * v.size.width;
        const float y = v.origin.y + (clip.y / w * 0.5f + 0.5f) * v.size.height;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const float x0 = std::round(minX), y0 = std::round(minY);
    return Rect(x0, y0, std::max(0.0f, std::round(maxX) - x0), std::max(0.0f, std::round(maxY) - y0));
}

void Renderer::_applyScissor(const Pass&) {
    if (_scissorStack.empty()) {
        GL.Disable(GL_SCISSOR_TEST);
        return;
    }
    const Rect& r = _scissorStack.back();
    GL.Enable(GL_SCISSOR_TEST);
    GL.Scissor(static_cast<GLint>(r.origin.x), static_cast<GLint>(r.origin.y), static_cast<GLsizei>(r.size.width),
               static_cast<GLsizei>(r.size.height));
}

void Renderer::_bindState(Pass& pass, const RenderState& state) {
    GLProgramState* ps = state.programState ? state.programState : _defaultState;
    GLProgram* program = ps->getGLProgram();
    if (ps != _appliedState || program->getProgram() != _boundProgram) {
        ps->apply();
        _appliedState = ps;
        _boundProgram = program->getProgram();
    }
    if (program->appliedViewProjectionVersion != pass.viewProjectionVersion) {
        GL.UniformMatrix4fv(program->getViewProjectionLocation(), 1, GL_FALSE, glm::value_ptr(pass.viewProjection));
        program->appliedViewProjectionVersion = pass.viewProjectionVersion;
    }
    Texture2D* texture = state.texture ? state.texture : _whiteTexture;
    unsigned name = texture->getName();
    if (pass.target.texture && texture == pass.target.texture) {
        // Sampling the texture being drawn into is undefined in GL; sample a
        // copy of what the target holds so far instead.
        const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
        if (!_feedbackTexture || _feedbackTexture->getPixelsWide() != w || _feedbackTexture->getPixelsHigh() != h ||
            _feedbackTexture->getPixelFormat() != texture->getPixelFormat()) {
            if (_feedbackTexture) _feedbackTexture->release();
            _feedbackTexture = new Texture2D();
            _feedbackTexture->initAsRenderTarget(w, h, texture->getPixelFormat());
        }
        _feedbackTexture->setTexParameters(texture->getTexParameters());
        GL.BindTexture(GL_TEXTURE_2D, _feedbackTexture->getName());
        GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        name = _feedbackTexture->getName();
        _boundTexture = ~0u; // force a bind next time
    } else if (name != _boundTexture) {
        GL.BindTexture(GL_TEXTURE_2D, name);
        _boundTexture = name;
    }
    if (!(state.blend == _boundBlend)) {
        const GLenum alphaSrc = state.blend.src == GL_SRC_ALPHA ? GL_ONE : state.blend.src;
        GL.BlendFuncSeparate(state.blend.src, state.blend.dst, alphaSrc, state.blend.dst);
        _boundBlend = state.blend;
    }
}

void Renderer::_drawBatch(Pass& pass, const RenderState& state, std::size_t vertexCount, std::size_t indexCount) {
    if (indexCount == 0) return;
    _bindState(pass, state);
    GL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(V3F_C4B_T2F)), _batchVertices.data(),
                  GL_STREAM_DRAW);
    GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(std::uint16_t)),
                  _batchIndices.data(), GL_STREAM_DRAW);
    if (!_attributesSet) {
        const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_POSITION);
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_COLOR);
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_TEX_COORD);
        GL.VertexAttribPointer(GLProgram::ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, x)));
        GL.VertexAttribPointer(GLProgram::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                               reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, r)));
        GL.VertexAttribPointer(GLProgram::ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, u)));
        _attributesSet = true;
    }
    GL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
    ENG_GL_CHECK();
    ++_current.drawCalls;
}

void Renderer::_render(Pass& pass) {
    if (pass.commands.empty()) return;

    // Order: global z, then submission order.
    const std::size_t n = pass.commands.size();
    _order.resize(n);
    for (std::size_t i = 0; i < n; ++i) _order[i] = i;
    if (!pass.sorted) {
        std::stable_sort(_order.begin(), _order.end(), [&pass](std::size_t a, std::size_t b) {
            return pass.commands[a].globalZ < pass.commands[b].globalZ;
        });
    }

    _bindTarget(pass);
    _resetStateCache();
    GL.Enable(GL_BLEND);
    GL.Disable(GL_DEPTH_TEST);
    GL.Disable(GL_CULL_FACE);
    GL.Disable(GL_SCISSOR_TEST);
    GL.ActiveTexture(GL_TEXTURE0);
    GL.BindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    _scissorStack.clear();

    RenderState batchState;
    bool open = false;
    _batchVertices.clear();
    _batchIndices.clear();
    auto drawOpen = [&] {
        if (open) _drawBatch(pass, batchState, _batchVertices.size(), _batchIndices.size());
        _batchVertices.clear();
        _batchIndices.clear();
        open = false;
    };

    for (std::size_t k = 0; k < n; ++k) {
        const Command& c = pass.commands[_order[k]];
        switch (c.type) {
        case CommandType::QUADS:
        case CommandType::TRIANGLES: {
            const bool same = open && c.state.texture == batchState.texture &&
                              c.state.programState == batchState.programState && c.state.blend == batchState.blend;
            if (!same) drawOpen();
            const V3F_C4B_T2F* src = pass.vertices.data() + c.vertexStart;
            if (c.type == CommandType::QUADS) {
                std::size_t done = 0;
                const std::size_t quads = c.vertexCount / 4;
                _current.quads += static_cast<std::uint32_t>(quads);
                while (done < quads) {
                    if (_batchVertices.size() + 4 > MAX_BATCH_VERTICES) {
                        const RenderState keep = c.state;
                        drawOpen();
                        batchState = keep;
                    }
                    const std::size_t room = (MAX_BATCH_VERTICES - _batchVertices.size()) / 4;
                    const std::size_t take = std::min(room, quads - done);
                    const auto base = static_cast<std::uint32_t>(_batchVertices.size());
                    _batchVertices.insert(_batchVertices.end(), src + done * 4, src + (done + take) * 4);
                    for (std::size_t q = 0; q < take; ++q) {
                        const auto b = static_cast<std::uint16_t>(base + q * 4);
                        const std::uint16_t quad[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                                       static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1),
                                                       static_cast<std::uint16_t>(b + 3)};
                        _batchIndices.insert(_batchIndices.end(), quad, quad + 6);
                    }
                    done += take;
                    batchState = c.state;
                    open = true;
                }
            } else {
                if (_batchVertices.size() + c.vertexCount > MAX_BATCH_VERTICES) drawOpen();
                const auto base = static_cast<std::uint16_t>(_batchVertices.size());
                _batchVertices.insert(_batchVertices.end(), src, src + c.vertexCount);
                const std::uint16_t* idx = pass.indices.data() + c.indexStart;
                for (std::uint32_t i = 0; i < c.indexCount; ++i) {
                    _batchIndices.push_back(static_cast<std::uint16_t>(base + idx[i]));
                }
                _current.triangles += c.indexCount / 3;
                batchState = c.state;
                open = true;
            }
            break;
        }
        case CommandType::SCISSOR_PUSH: {
            drawOpen();
            Rect r = _worldToTargetPixels(pass, c.rect);
            if (!_scissorStack.empty()) {
                const Rect& outer = _scissorStack.back();
                const float x0 = std::max(r.getMinX(), outer.getMinX()), y0 = std::max(r.getMinY(), outer.getMinY());
                const float x1 = std::min(r.getMaxX(), outer.getMaxX()), y1 = std::min(r.getMaxY(), outer.getMaxY());
                r = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
            }
            _scissorStack.push_back(r);
            _applyScissor(pass);
            break;
        }
        case CommandType::SCISSOR_POP:
            drawOpen();
            if (!_scissorStack.empty()) _scissorStack.pop_back();
            _applyScissor(pass);
            break;
        case CommandType::CUSTOM:
            drawOpen();
            if (pass.customs[c.indexStart]) pass.customs[c.indexStart]();
            // The callback may have changed any GL state.
            _bindTarget(pass);
            _resetStateCache();
            GL.Enable(GL_BLEND);
            GL.ActiveTexture(GL_TEXTURE0);
            GL.BindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
            GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
            _applyScissor(pass);
            break;
        }
    }
    drawOpen();
    GL.Disable(GL_SCISSOR_TEST);

    pass.commands.clear();
    pass.vertices.clear();
    pass.indices.clear();
    pass.customs.clear();
    pass.sorted = true;
    pass.lastZ = 0;
}

} // namespace eng
