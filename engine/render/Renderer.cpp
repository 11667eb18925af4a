/*
 * Queues drawing commands per render target, puts them in global z order when they are not
 * already, and turns them into as few GL draw calls as state changes allow. Submissions append a
 * command plus its vertices and indices to the pass at the current depth; drawing goes from
 * `_render` to `_drawCommands`, which gathers runs, to `_drawRun` and `_bindState`, which issue
 * the GL calls. Passes form a stack in which slot 0 is the frame and deeper slots are nested
 * targets. A cache of the last bound GL state spares redundant calls and must be reset whenever
 * other code may have touched the context.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GL.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"

namespace eng {

const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE{GL_SRC_ALPHA, GL_ONE};
// Source times one plus destination times zero simply overwrites, which is why `_bindState` can
// turn blending off for this value instead of setting factors.
const BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};

Renderer::Renderer() {
    // Slot 0 must exist before `beginFrame` uses it; the other three let targets nest three deep
    // before `pushRenderTarget` has to grow the vector.
    _passes.resize(4);
    _createDeviceObjects();
    GLProgram* program = GLProgram::createWithFragmentSource(GLProgram::DEFAULT_FRAGMENT_SHADER);
    assert(program && "the default shader must compile: is a GL ES 2 context current?");
    if (program) {
        _defaultState = GLProgramState::create(program);
        // This reference belongs to the renderer and is given back in the destructor.
        _defaultState->retain();
    }
    // Commands with a null texture are drawn with this one, so the drawing code has a texture to
    // bind in either case.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    _whiteTexture = new Texture2D();
    _whiteTexture->initWithData(white, 4, Texture2D::PixelFormat::RGBA8888, 1, 1);
}

Renderer::~Renderer() {
    if (_vertexBuffer) GL.DeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) GL.DeleteBuffers(1, &_indexBuffer);
    if (_quadIndexBuffer) GL.DeleteBuffers(1, &_quadIndexBuffer);
    if (_defaultState) _defaultState->release();
    if (_whiteTexture) _whiteTexture->release();
    if (_feedbackTexture) _feedbackTexture->release();
}

void Renderer::_createDeviceObjects() {
    GL.GenBuffers(1, &_vertexBuffer);
    GL.GenBuffers(1, &_indexBuffer);
    // Quads share one static index pattern: 0 1 2, 2 1 3 per quad.
    GL.GenBuffers(1, &_quadIndexBuffer);
    // 16,384 quads take 98,304 indices. The last quad starts at vertex 65,532 and its last corner
    // is 65,535, the highest value a 16-bit index can hold, so a larger batch would wrap around.
    std::vector<std::uint16_t> pattern(MAX_BATCH_QUADS * 6);
    for (std::size_t q = 0; q < MAX_BATCH_QUADS; ++q) {
        const auto b = static_cast<std::uint16_t>(q * 4);
        const std::uint16_t quad[6] = {b,
                                       static_cast<std::uint16_t>(b + 1),
                                       static_cast<std::uint16_t>(b + 2),
                                       static_cast<std::uint16_t>(b + 2),
                                       static_cast<std::uint16_t>(b + 1),
                                       static_cast<std::uint16_t>(b + 3)};
        std::copy(quad, quad + 6, pattern.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadIndexBuffer);
    GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(pattern.size() * sizeof(std::uint16_t)),
                  pattern.data(), GL_STATIC_DRAW);
    GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The buffers may have been made in a new context, where nothing the cache remembers is bound.
    _resetStateCache();
}

void Renderer::recreateDeviceObjects() {
    // The old names belong to the lost context.
    _vertexBuffer = _indexBuffer = _quadIndexBuffer = 0;
    // The names were zeroed rather than deleted: in the new context the same numbers could already
    // name other objects.
    _createDeviceObjects();
}

void Renderer::_resetStateCache() {
    // No real object carries the name ~0, so the first bind of each kind after a reset goes
    // through.
    _boundProgram = ~0u;
    _boundTexture = ~0u;
    _appliedState = nullptr;
    // These factors differ from DISABLE, so the first `_bindState` after a reset does not enable
    // blending itself. It counts on `setUp` in `_drawCommands` having done so.
    _boundBlend = BlendFunc{0, 0};
}

// --- Frame ------------------------------------------------------------------------------------

void Renderer::beginFrame(const Size& frameSize, const Rect& viewport, const Size& designSize, bool viewportCovered) {
    assert(_depth == 0 && "beginFrame inside a render-texture pass: call end() on the render texture first");
    _designSize = designSize;
    GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear obeys the scissor box, so a test left on would limit the full clear below.
    GL.Disable(GL_SCISSOR_TEST);
    GL.Viewport(0, 0, static_cast<GLsizei>(frameSize.width), static_cast<GLsizei>(frameSize.height));
    GL.ClearColor(0, 0, 0, 1);
    if (_timing) _beginTiming();
    // Nothing draws with depth or stencil: the colour is all a frame clears.
    const int fw = static_cast<int>(frameSize.width), fh = static_cast<int>(frameSize.height);
    // Edges are rounded to whole pixels and kept inside the frame. Using x0 and y0 as lower bounds
    // for x1 and y1 keeps the viewport's width and height from going negative.
    const int x0 = std::clamp(static_cast<int>(std::lround(viewport.getMinX())), 0, fw);
    const int y0 = std::clamp(static_cast<int>(std::lround(viewport.getMinY())), 0, fh);
    const int x1 = std::clamp(static_cast<int>(std::lround(viewport.getMaxX())), x0, fw);
    const int y1 = std::clamp(static_cast<int>(std::lround(viewport.getMaxY())), y0, fh);
    if (!viewportCovered) {
        GL.Clear(GL_COLOR_BUFFER_BIT);
    } else if (x0 > 0 || y0 > 0 || x1 < fw || y1 < fh) {
        // The letterbox bars around the viewport.
        GL.Enable(GL_SCISSOR_TEST);
        // Left and right bars take the full height, bottom and top bars only the width between
        // them, so no pixel is cleared twice. A 1920 × 1080 frame with a viewport from x 240 to
        // 1680 at full height gives two side bars 240 wide; the other two have height 0 and are
        // skipped.
        const int bars[4][4] = {{0, 0, x0, fh}, {x1, 0, fw - x1, fh}, {x0, 0, x1 - x0, y0}, {x0, y1, x1 - x0, fh - y1}};
        for (const auto& bar : bars) {
            if (bar[2] <= 0 || bar[3] <= 0) continue;
            GL.Scissor(bar[0], bar[1], bar[2], bar[3]);
            GL.Clear(GL_COLOR_BUFFER_BIT);
        }
        GL.Disable(GL_SCISSOR_TEST);
    }
    // An empty record has null texture and program, which marks it as the clear in the list of
    // timings.
    if (_timing) _endTiming(DrawTiming{});
    // Only the target is replaced. The camera matrix of the frame's pass carries over from the
    // previous frame until `setViewProjection` is called.
    Pass& main = _passes[0];
    main.target = RenderTarget{0, viewport, nullptr};
}

void Renderer::endFrame() {
    // This has to come before the counters and timings are handed over, or the last draw calls
    // would be counted in the next frame.
    flush();
    _bindTarget(_passes[0]);
    _last = _current;
    _current = Counters{};
    // Swapping and then clearing lets the two lists trade their storage instead of allocating each
    // frame.
    _lastTimings.swap(_timings);
    _timings.clear();
}

namespace {

double cpuNow() {
    timespec t{};
    // This clock adds up the time of all threads, so it can run ahead of wall time: four threads
    // busy for 2 ms count as 8 ms.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

void Renderer::_beginTiming() {
    // Work issued earlier is completed first, so that its cost is not charged to the operation
    // being timed. There is one pair of start times, so a measurement must end before the next
    // begins.
    GL.Finish();
    _timingCpuStart = cpuNow();
    _timingWallStart = wallNow();
}

void Renderer::_endTiming(DrawTiming timing) {
    // GL calls may return before their work is done; the clocks are read only once it is.
    GL.Finish();
    timing.cpuSeconds = cpuNow() - _timingCpuStart;
    timing.wallSeconds = wallNow() - _timingWallStart;
    _timings.push_back(timing);
}

void Renderer::flush() { _render(_pass()); }

void Renderer::setViewProjection(const Mat4& viewProjection) {
    Pass& pass = _pass();
    // Queued vertices are in world space and meet the matrix only when drawn, so they must be
    // drawn before it changes.
    if (!pass.commands.empty()) _render(pass);
    pass.viewProjection = viewProjection;
    // Numbers come from one counter shared by all passes, so equal versions mean the same matrix
    // whichever pass set it. Setting an identical matrix still gets a new number and is uploaded
    // again.
    pass.viewProjectionVersion = _nextViewProjectionVersion++;
}

const Mat4& Renderer::getViewProjection() const { return _pass().viewProjection; }

void Renderer::pushRenderTarget(const RenderTarget& target, const Mat4& viewProjection) {
    // The enclosing queue is not drawn here; it waits in its own slot. The slot entered is empty
    // because `popRenderTarget` drew and cleared it after its last use.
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
    // Drawing now means the target's content is ready before the enclosing queue, which may sample
    // it, is drawn.
    _render(_passes[_depth]);
    --_depth;
    // Back to the enclosing target, so that GL reads and draws outside the
    // renderer (screenshots, read-backs) see it.
    _bindTarget(_passes[_depth]);
}

void Renderer::clear(const Color4F& color) {
    Pass& pass = _pass();
    _render(pass);
    // `_render` returns without binding anything when the queue is empty, so the target is bound
    // here in either case.
    _bindTarget(pass);
    GL.Disable(GL_SCISSOR_TEST);
    GL.ClearColor(color.r, color.g, color.b, color.a);
    GL.Clear(GL_COLOR_BUFFER_BIT);
}

// --- Submission -----------------------------------------------------------------------------

Renderer::Command& Renderer::_push(float globalZ, CommandType type) {
    Pass& pass = _pass();
    // Each command is compared with the one before it: z values 0, 0, 1 keep the queue sorted,
    // while 0, 1, 0 do not. The first command is exempt, since `lastZ` then holds no real
    // predecessor and a negative z would otherwise force a needless sort.
    if (!pass.commands.empty() && globalZ < pass.lastZ) pass.sorted = false;
    pass.lastZ = globalZ;
    Command& c = pass.commands.emplace_back();
    c.globalZ = globalZ;
    c.type = type;
    return c;
}

V3F_C4B_T2F* Renderer::_allocateQuadsCommand(float globalZ, const RenderState& state, std::size_t quadCount) {
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::QUADS);
    c.state = state;
    c.vertexStart = static_cast<std::uint32_t>(pass.vertices.size());
    c.vertexCount = static_cast<std::uint32_t>(quadCount * 4);
    // The pointer is good only until the arena grows again, so the caller must fill the vertices
    // before submitting anything else to this pass.
    return pass.vertices.grow(quadCount * 4);
}

void Renderer::addQuads(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices, std::size_t quadCount) {
    // Returning early keeps empty commands out of the queue.
    if (quadCount == 0) return;
    std::memcpy(allocateQuads(globalZ, state, quadCount), vertices, quadCount * 4 * sizeof(V3F_C4B_T2F));
}

void Renderer::addTriangles(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices,
                            std::size_t vertexCount, const std::uint16_t* indices, std::size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return;
    assert(vertexCount <= MAX_BATCH_VERTICES && "a triangle list must fit one batch (65,536 vertices)");
    // Unlike quads, a triangle list is not split across batches, so with asserts compiled out one
    // that is too large is dropped whole.
    if (vertexCount > MAX_BATCH_VERTICES) return;
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::TRIANGLES);
    c.state = state;
    // Both start offsets are read before the data is appended. The indices stay relative to this
    // command's vertices and are shifted when a run is built.
    c.vertexStart = static_cast<std::uint32_t>(pass.vertices.size());
    c.vertexCount = static_cast<std::uint32_t>(vertexCount);
    c.indexStart = static_cast<std::uint32_t>(pass.indices.size());
    c.indexCount = static_cast<std::uint32_t>(indexCount);
    std::copy(vertices, vertices + vertexCount, pass.vertices.grow(vertexCount));
    pass.indices.insert(pass.indices.end(), indices, indices + indexCount);
}

void Renderer::pushScissor(float globalZ, const Rect& worldRect) {
    // Scissor commands are sorted by z like everything else. A push at z 0, a quad at z 5 and a
    // pop at z 0 sort to push, pop, quad, which leaves the quad unclipped, so the pair's z values
    // must enclose those of the content.
    _push(globalZ, CommandType::SCISSOR_PUSH).rect = worldRect;
}

void Renderer::popScissor(float globalZ) { _push(globalZ, CommandType::SCISSOR_POP); }

void Renderer::addCustom(float globalZ, std::function<void()> callback) {
    Pass& pass = _pass();
    Command& c = _push(globalZ, CommandType::CUSTOM);
    // The command stores just the callback's position, so sorting copies a number and not the
    // function object.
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
    const Vec2 corners[4] = {{rect.getMinX(), rect.getMinY()},
                             {rect.getMaxX(), rect.getMinY()},
                             {rect.getMinX(), rect.getMaxY()},
                             {rect.getMaxX(), rect.getMaxY()}};
    // All four corners are projected because a rotated camera can make any of them the extreme;
    // the result is the box around them.
    for (const Vec2& c : corners) {
        const Vec4 clip = pass.viewProjection * Vec4(c, 0, 1);
        // A w close to zero is replaced to avoid dividing by it.
        const float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
        // Clip coordinates go from -1..1 to viewport pixels: with origin 100 and width 800, -0.5
        // becomes 100 + 0.25 × 800 = 300.
        const float x = v.origin.x + (clip.x / w * 0.5f + 0.5f) * v.size.width;
        const float y = v.origin.y + (clip.y / w * 0.5f + 0.5f) * v.size.height;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // The edges are rounded, not the size, so rectangles sharing an edge meet without a gap. Edges
    // at 10.4 and 20.6 become 10 and 21, giving a width of 11.
    const float x0 = std::round(minX), y0 = std::round(minY);
    return Rect(x0, y0, std::max(0.0f, std::round(maxX) - x0), std::max(0.0f, std::round(maxY) - y0));
}

void Renderer::_applyScissor(const Pass&) {
    if (_scissorStack.empty()) {
        GL.Disable(GL_SCISSOR_TEST);
        return;
    }
    // Each entry was intersected with the one below it when pushed, so the top alone describes the
    // whole clip.
    const Rect& r = _scissorStack.back();
    GL.Enable(GL_SCISSOR_TEST);
    GL.Scissor(static_cast<GLint>(r.origin.x), static_cast<GLint>(r.origin.y), static_cast<GLsizei>(r.size.width),
               static_cast<GLsizei>(r.size.height));
}

void Renderer::_bindState(Pass& pass, const RenderState& state) {
    GLProgramState* ps = state.programState ? state.programState : _defaultState;
    GLProgram* program = ps->getGLProgram();
    // The program name is compared too, so a state whose program now has another GL name is
    // applied again.
    if (ps != _appliedState || program->getProgram() != _boundProgram) {
        ps->apply();
        _appliedState = ps;
        _boundProgram = program->getProgram();
    }
    // A uniform's value stays with its program object, so the version is kept there and survives
    // cache resets. This must follow `apply()`, because glUniform writes to the program in use.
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
        // The scratch texture is kept between uses and replaced only when size or format differs.
        if (!_feedbackTexture || _feedbackTexture->getPixelsWide() != w || _feedbackTexture->getPixelsHigh() != h ||
            _feedbackTexture->getPixelFormat() != texture->getPixelFormat()) {
            if (_feedbackTexture) _feedbackTexture->release();
            _feedbackTexture = new Texture2D();
            _feedbackTexture->initAsRenderTarget(w, h, texture->getPixelFormat());
        }
        _feedbackTexture->setTexParameters(texture->getTexParameters());
        GL.BindTexture(GL_TEXTURE_2D, _feedbackTexture->getName());
        // The copy reads the bound framebuffer, which is the target. It is taken once per run, so
        // commands merged into one run all sample what was there before that run.
        GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        name = _feedbackTexture->getName();
        _boundTexture = ~0u; // force a bind next time
    } else if (name != _boundTexture) {
        GL.BindTexture(GL_TEXTURE_2D, name);
        _boundTexture = name;
    }
    if (!(state.blend == _boundBlend)) {
        // Opaque drawing (ONE, ZERO) skips the blending stage altogether.
        if (state.blend == BlendFunc::DISABLE) {
            GL.Disable(GL_BLEND);
        } else {
            if (_boundBlend == BlendFunc::DISABLE) GL.Enable(GL_BLEND);
            // Weighting alpha by itself would make an opaque target translucent: source alpha 0.5
            // over 1 would give 0.25 + 0.5 = 0.75. With ONE it gives 0.5 + 0.5 = 1.
            const GLenum alphaSrc = state.blend.src == GL_SRC_ALPHA ? GL_ONE : state.blend.src;
            GL.BlendFuncSeparate(state.blend.src, state.blend.dst, alphaSrc, state.blend.dst);
        }
        _boundBlend = state.blend;
    }
}

void Renderer::_drawRun(Pass& pass, const RenderState& state, std::size_t firstVertex, std::size_t indexCount,
                        bool quadsOnly) {
    if (indexCount == 0) return;
    _bindState(pass, state);
    // The pass's vertices are in the vertex buffer; the run starts at firstVertex.
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    // Shifting the attribute pointers makes each run's indices start at 0, so 16 bits suffice
    // however many vertices the pass holds. A run starting at vertex 65,536 begins 1,572,864 bytes
    // in.
    const std::size_t base = firstVertex * sizeof(V3F_C4B_T2F);
    GL.VertexAttribPointer(GLProgram::ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(base + offsetof(V3F_C4B_T2F, x)));
    GL.VertexAttribPointer(GLProgram::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<const void*>(base + offsetof(V3F_C4B_T2F, r)));
    GL.VertexAttribPointer(GLProgram::ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(base + offsetof(V3F_C4B_T2F, u)));
    if (quadsOnly) {
        // A run of quads alone always matches the start of the shared pattern: three quads use its
        // first 18 indices, and no index upload is needed.
        GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadIndexBuffer);
    } else {
        GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
        GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(std::uint16_t)),
                      _runIndices.data(), GL_STREAM_DRAW);
    }
    // Timing starts after state and uploads are issued; the wait inside it keeps them out of the
    // measured draw.
    if (_timing) _beginTiming();
    GL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
    ENG_GL_CHECK();
    if (_timing) {
        const GLProgramState* ps = state.programState ? state.programState : _defaultState;
        _endTiming(DrawTiming{pass.target.framebuffer, state.texture ? state.texture : _whiteTexture,
                              ps->getGLProgram(), state.blend, static_cast<std::uint32_t>(indexCount), 0, 0});
    }
    ++_current.drawCalls;
}

void Renderer::_render(Pass& pass) {
    if (pass.commands.empty()) return;
    if (pass.sorted) {
        // A queue already in order is drawn from its own storage without copying.
        _drawCommands(pass, pass.commands, pass.vertices.data(), pass.vertices.size(), pass.indices.data());
    } else {
        // Global z-order, then submission order; vertices copied into that order
        // so that every run is contiguous.
        const std::size_t n = pass.commands.size();
        _order.resize(n);
        // Positions are sorted instead of the commands themselves: z values 2, 0, 1 give the order
        // 1, 2, 0.
        for (std::size_t i = 0; i < n; ++i) _order[i] = i;
        std::stable_sort(_order.begin(), _order.end(), [&pass](std::size_t a, std::size_t b) {
            return pass.commands[a].globalZ < pass.commands[b].globalZ;
        });
        _sortedCommands.clear();
        _sortedVertices.clear();
        for (std::size_t i : _order) {
            Command c = pass.commands[i];
            // Only vertices move. Indices are relative to their command's vertices and callbacks
            // are found by position, so both remain valid.
            if (c.vertexCount) {
                V3F_C4B_T2F* out = _sortedVertices.grow(c.vertexCount);
                std::copy(pass.vertices.data() + c.vertexStart, pass.vertices.data() + c.vertexStart + c.vertexCount,
                          out);
                c.vertexStart = static_cast<std::uint32_t>(out - _sortedVertices.data());
            }
            _sortedCommands.push_back(c);
        }
        _drawCommands(pass, _sortedCommands, _sortedVertices.data(), _sortedVertices.size(), pass.indices.data());
    }
    // Clearing keeps the allocated storage, so later frames of similar size need no new memory.
    pass.commands.clear();
    pass.vertices.clear();
    pass.indices.clear();
    pass.customs.clear();
    pass.sorted = true;
    pass.lastZ = 0;
}

void Renderer::_drawCommands(Pass& pass, const std::vector<Command>& commands, const V3F_C4B_T2F* vertices,
                             std::size_t vertexCount, const std::uint16_t* indices) {
    // Sets up all the state the draws rely on; it runs at the start and again after each custom
    // callback.
    auto setUp = [&] {
        _bindTarget(pass);
        _resetStateCache();
        GL.Enable(GL_BLEND);
        GL.Disable(GL_DEPTH_TEST);
        GL.Disable(GL_CULL_FACE);
        GL.ActiveTexture(GL_TEXTURE0);
        GL.BindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_POSITION);
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_COLOR);
        GL.EnableVertexAttribArray(GLProgram::ATTRIB_TEX_COORD);
    };
    setUp();
    // This stays outside `setUp` because a callback in the middle of the queue must not lose the
    // active clip. The stack starts empty for each drawing of a queue, so a clip does not last
    // beyond the flush that draws its push.
    GL.Disable(GL_SCISSOR_TEST);
    _scissorStack.clear();
    // Every vertex of the pass goes up once; runs point into it.
    GL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(V3F_C4B_T2F)), vertices,
                  GL_STREAM_DRAW);

    // The run being gathered: contiguous vertices with one state.
    RenderState runState;
    bool open = false, quadsOnly = true;
    std::size_t runFirst = 0, runVertices = 0, runQuadIndices = 0;
    // Draws what has been gathered and resets the counts. It may be called with no run open, and
    // has to be called before anything that changes GL state, or gathered vertices would be drawn
    // under the new state.
    auto closeRun = [&] {
        if (open) _drawRun(pass, runState, runFirst, quadsOnly ? runQuadIndices : _runIndices.size(), quadsOnly);
        open = false;
        quadsOnly = true;
        runVertices = runQuadIndices = 0;
        _runIndices.clear();
    };
    // Leaves the counts alone, so `closeRun` must come first.
    auto openRun = [&](const RenderState& state, std::size_t first) {
        open = true;
        runState = state;
        runFirst = first;
    };
    auto appendQuadIndices = [&](std::size_t localBase, std::size_t quads) {
        for (std::size_t q = 0; q < quads; ++q) {
            const auto b = static_cast<std::uint16_t>(localBase + q * 4);
            const std::uint16_t quad[6] = {b,
                                           static_cast<std::uint16_t>(b + 1),
                                           static_cast<std::uint16_t>(b + 2),
                                           static_cast<std::uint16_t>(b + 2),
                                           static_cast<std::uint16_t>(b + 1),
                                           static_cast<std::uint16_t>(b + 3)};
            _runIndices.insert(_runIndices.end(), quad, quad + 6);
        }
    };

    for (const Command& c : commands) {
        switch (c.type) {
        case CommandType::QUADS: {
            _current.quads += c.vertexCount / 4;
            std::size_t start = c.vertexStart, quads = c.vertexCount / 4;
            // A large command is split at the batch limit. Of 20,000 quads the first run takes
            // 16,384 and is then full, so the next turn opens a run at vertex 65,536 for the
            // remaining 3,616.
            while (quads > 0) {
                const bool joins = open && c.state.texture == runState.texture &&
                                   c.state.programState == runState.programState && c.state.blend == runState.blend &&
                                   runFirst + runVertices == start && runVertices + 4 <= MAX_BATCH_VERTICES;
                if (!joins) {
                    closeRun();
                    openRun(c.state, start);
                }
                const std::size_t take = std::min(quads, (MAX_BATCH_VERTICES - runVertices) / 4);
                // Once a triangle list has joined the run, the shared pattern no longer applies
                // and quads need explicit indices as well.
                if (!quadsOnly) appendQuadIndices(runVertices, take);
                runVertices += take * 4;
                runQuadIndices += take * 6;
                start += take * 4;
                quads -= take;
            }
            break;
        }
        case CommandType::TRIANGLES: {
            _current.triangles += c.indexCount / 3;
            const bool joins = open && c.state.texture == runState.texture &&
                               c.state.programState == runState.programState && c.state.blend == runState.blend &&
                               runFirst + runVertices == c.vertexStart &&
                               runVertices + c.vertexCount <= MAX_BATCH_VERTICES;
            if (!joins) {
                closeRun();
                openRun(c.state, c.vertexStart);
            }
            if (quadsOnly) {
                // The run so far was quads only: spell out their indices.
                _runIndices.clear();
                // Two quads followed by a triangle with indices 0 1 2 yield 12 quad indices, then
                // 8 9 10, because the triangle's vertices come after the eight of the quads. In a
                // fresh run this adds nothing.
                appendQuadIndices(0, runVertices / 4);
                quadsOnly = false;
            }
            const std::uint16_t* idx = indices + c.indexStart;
            for (std::uint32_t i = 0; i < c.indexCount; ++i) {
                _runIndices.push_back(static_cast<std::uint16_t>(runVertices + idx[i]));
            }
            runVertices += c.vertexCount;
            break;
        }
        case CommandType::SCISSOR_PUSH: {
            closeRun();
            Rect r = _worldToTargetPixels(pass, c.rect);
            if (!_scissorStack.empty()) {
                const Rect& outer = _scissorStack.back();
                // A nested clip can only shrink the outer one: 250..400 inside 100..300 leaves
                // 250..300. Rectangles that do not overlap give size 0, which hides everything.
                const float x0 = std::max(r.getMinX(), outer.getMinX()), y0 = std::max(r.getMinY(), outer.getMinY());
                const float x1 = std::min(r.getMaxX(), outer.getMaxX()), y1 = std::min(r.getMaxY(), outer.getMaxY());
                r = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
            }
            _scissorStack.push_back(r);
            _applyScissor(pass);
            break;
        }
        case CommandType::SCISSOR_POP:
            closeRun();
            // A pop without a matching push is tolerated and leaves clipping off.
            if (!_scissorStack.empty()) _scissorStack.pop_back();
            _applyScissor(pass);
            break;
        case CommandType::CUSTOM:
            closeRun();
            // Calling an empty std::function would throw, so it is skipped.
            if (pass.customs[c.indexStart]) pass.customs[c.indexStart]();
            // The callback may have changed any GL state, the vertex buffer included.
            setUp();
            GL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(V3F_C4B_T2F)), vertices,
                          GL_STREAM_DRAW);
            // This follows `setUp`, which leaves the scissor alone, and brings back the clip that
            // was active before the callback.
            _applyScissor(pass);
            break;
        }
    }
    // The last run has no later command to close it.
    closeRun();
    GL.Disable(GL_SCISSOR_TEST);
}

} // namespace eng
