#pragma once
// The batched renderer. Nodes queue what they draw during a visit; the
// renderer draws the queue in global z-order (stable: equal global z keeps the
// order of submission, which is the tree order of the visit) and merges
// consecutive commands with the same texture, program state and blend
// function into one draw call.
//
// Submission API (sprites, layers, labels, particles, skeletons, glyphs):
//   - `allocateQuads(globalZ, state, n)` returns room for n quads (4 vertices
//     each: bottom-left, bottom-right, top-left, top-right) that the caller
//     fills with world-space vertices; `addQuads` copies them in instead.
//   - `addTriangles(globalZ, state, vertices, indices)` queues an indexed
//     triangle list (indices relative to its own vertices).
//   - `pushScissor(globalZ, worldRect)` / `popScissor(globalZ)` clip what lies
//     between them (in queue order) to a world rectangle.
//   - `addCustom(globalZ, fn)` runs `fn` at its place in the order, after
//     drawing what precedes it (GL state is re-established afterwards).
// The texture and program state of a command must stay alive until the queue
// is drawn. The queue is drawn by `flush()`, at the end of the frame, before a
// camera or render-target switch, and in parts when a batch reaches its
// capacity (65,536 vertices: 16-bit indices).
//
// Render targets: `pushRenderTarget` starts a queue of its own that
// `popRenderTarget` draws into the target at once, leaving the queue of the
// frame around it untouched.
//
// Counters: draw calls, quads and triangles of the last finished frame
// (`beginFrame` to `endFrame`, including render-target passes in between).
//
// Draw timing (benchmarks): with it on, the frame clear and every draw call
// wait for the GL to finish before and after, and the frame keeps what each
// one cost in CPU time of the whole process (a software rasteriser's threads
// included) and in wall time. Slow; it tells where a frame's fill goes.
//
// Main thread only, with the GL context current.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

class GLProgram;
class GLProgramState;
class Texture2D;

// One vertex as the standard shader takes it: world position, colour, uv.
// Plain data (no initial values, so queues grow without clearing memory):
// fill every field.
struct V3F_C4B_T2F {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "vertex layout must stay packed");
static_assert(std::is_trivially_default_constructible_v<V3F_C4B_T2F>);

struct BlendFunc {
    std::uint32_t src = 0x0302; // GL_SRC_ALPHA
    std::uint32_t dst = 0x0303; // GL_ONE_MINUS_SRC_ALPHA
    bool operator==(const BlendFunc&) const = default;

    static const BlendFunc ALPHA_NON_PREMULTIPLIED; // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ALPHA_PREMULTIPLIED;     // ONE, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ADDITIVE;                // SRC_ALPHA, ONE
    static const BlendFunc DISABLE;                 // ONE, ZERO
};

// What a command draws with. A null program state means the default one.
struct RenderState {
    Texture2D* texture = nullptr;
    GLProgramState* programState = nullptr;
    BlendFunc blend;
};

// A framebuffer to draw into: GL framebuffer name 0 is the frame.
struct RenderTarget {
    unsigned framebuffer = 0;
    Rect viewport;                // pixels
    Texture2D* texture = nullptr; // the texture behind the framebuffer, if any
};

class Renderer {
public:
    static constexpr std::size_t MAX_BATCH_VERTICES = 65536;
    static constexpr std::size_t MAX_BATCH_QUADS = MAX_BATCH_VERTICES / 4;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- Frame ------------------------------------------------------------------
    // Starts a frame: clears the frame to black and makes the viewport
    // (pixels) that shows the design area the target. When what the frame
    // draws covers the viewport with opaque pixels, only the frame outside the
    // viewport (letterbox bars) is cleared.
    void beginFrame(const Size& frameSize, const Rect& viewport, const Size& designSize, bool viewportCovered = false);
    // Draws what is queued and closes the frame's counters.
    void endFrame();
    // Draws everything queued in the current target now.
    void flush();

    // The camera matrix of the current queue (flushes what was queued with the
    // previous one).
    void setViewProjection(const Mat4& viewProjection);
    const Mat4& getViewProjection() const;
    // The design size of the frame (for cameras).
    const Size& getDesignSize() const { return _designSize; }

    // --- Render targets ---------------------------------------------------------
    void pushRenderTarget(const RenderTarget& target, const Mat4& viewProjection);
    // Draws the target's queue into it and returns to the enclosing target.
    void popRenderTarget();
    bool isRenderingToTexture() const { return _depth > 0; }
    // Clears the current target (after drawing what was queued).
    void clear(const Color4F& color);

    // --- Submission ---------------------------------------------------------------
    V3F_C4B_T2F* allocateQuads(float globalZ, const RenderState& state, std::size_t quadCount);
    void addQuads(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices, std::size_t quadCount);
    void addTriangles(float globalZ, const RenderState& state, const V3F_C4B_T2F* vertices, std::size_t vertexCount,
                      const std::uint16_t* indices, std::size_t indexCount);
    void pushScissor(float globalZ, const Rect& worldRect);
    void popScissor(float globalZ);
    void addCustom(float globalZ, std::function<void()> callback);

    // --- Shared resources -----------------------------------------------------------
    GLProgramState* getDefaultProgramState() const { return _defaultState; }
    // A 1 × 1 opaque white texture (untextured quads such as colour layers).
    Texture2D* getWhiteTexture() const { return _whiteTexture; }

    // Re-creates the renderer's own GL objects in a new context.
    void recreateDeviceObjects();

    // --- Counters -------------------------------------------------------------------
    std::uint32_t getDrawCalls() const { return _last.drawCalls; }
    std::uint32_t getQuads() const { return _last.quads; }
    std::uint32_t getTriangles() const { return _last.triangles; }
    // Counters of the frame in progress.
    std::uint32_t getCurrentDrawCalls() const { return _current.drawCalls; }

    // --- Draw timing ------------------------------------------------------------------
    struct DrawTiming {
        unsigned framebuffer = 0;           // the target drawn into
        const Texture2D* texture = nullptr; // null: the frame clear
        const GLProgram* program = nullptr; // null: the frame clear
        BlendFunc blend;
        std::uint32_t indexCount = 0;
        double cpuSeconds = 0, wallSeconds = 0;
    };
    void setDrawTimingEnabled(bool enabled) { _timing = enabled; }
    bool isDrawTimingEnabled() const { return _timing; }
    // The clear and the draw calls of the last finished frame, in order.
    const std::vector<DrawTiming>& getDrawTimings() const { return _lastTimings; }

private:
    enum class CommandType : std::uint8_t { QUADS, TRIANGLES, SCISSOR_PUSH, SCISSOR_POP, CUSTOM };
    struct Command {
        float globalZ = 0;
        CommandType type = CommandType::QUADS;
        RenderState state;
        std::uint32_t vertexStart = 0, vertexCount = 0;
        std::uint32_t indexStart = 0, indexCount = 0; // triangles only; custom: callback index
        Rect rect;                                    // scissor
    };
    // A growable array that does not initialise what it adds.
    template <typename T>
    class Arena {
    public:
        T* grow(std::size_t n) {
            if (_size + n > _capacity) {
                std::size_t capacity = std::max<std::size_t>(_capacity * 2, 1024);
                while (capacity < _size + n) capacity *= 2;
                std::unique_ptr<T[]> bigger(new T[capacity]);
                if (_size) std::copy(_data.get(), _data.get() + _size, bigger.get());
                _data = std::move(bigger);
                _capacity = capacity;
            }
            T* out = _data.get() + _size;
            _size += n;
            return out;
        }
        T* data() { return _data.get(); }
        const T* data() const { return _data.get(); }
        std::size_t size() const { return _size; }
        void clear() { _size = 0; }

    private:
        std::unique_ptr<T[]> _data;
        std::size_t _size = 0, _capacity = 0;
    };

    struct Pass {
        RenderTarget target;
        Mat4 viewProjection{1.0f};
        std::uint64_t viewProjectionVersion = 0;
        std::vector<Command> commands;
        Arena<V3F_C4B_T2F> vertices;
        std::vector<std::uint16_t> indices;
        std::vector<std::function<void()>> customs;
        bool sorted = true; // no command has a lower global z than one before it
        float lastZ = 0;
    };
    struct Counters {
        std::uint32_t drawCalls = 0, quads = 0, triangles = 0;
    };

    Pass& _pass() { return _passes[_depth]; }
    const Pass& _pass() const { return _passes[_depth]; }
    Command& _push(float globalZ, CommandType type);
    V3F_C4B_T2F* _allocateQuadsCommand(float globalZ, const RenderState& state, std::size_t quadCount);
    void _render(Pass& pass);
    void _drawCommands(Pass& pass, const std::vector<Command>& commands, const V3F_C4B_T2F* vertices,
                       std::size_t vertexCount, const std::uint16_t* indices);
    void _drawRun(Pass& pass, const RenderState& state, std::size_t firstVertex, std::size_t indexCount,
                  bool quadsOnly);
    void _bindState(Pass& pass, const RenderState& state);
    void _applyScissor(const Pass& pass);
    Rect _worldToTargetPixels(const Pass& pass, const Rect& rect) const;
    void _bindTarget(const Pass& pass);
    void _resetStateCache();
    void _createDeviceObjects();

    std::vector<Pass> _passes;
    std::size_t _depth = 0;
    Size _designSize;
    std::uint64_t _nextViewProjectionVersion = 1;

    // Scratch while a pass is drawn: commands and vertices in global-z order
    // (only when the queue was not in order already) and the indices of runs
    // that mix triangle lists in.
    std::vector<Command> _sortedCommands;
    Arena<V3F_C4B_T2F> _sortedVertices;
    std::vector<std::uint16_t> _runIndices;
    std::vector<Rect> _scissorStack;
    std::vector<std::size_t> _order;

    unsigned _vertexBuffer = 0, _indexBuffer = 0, _quadIndexBuffer = 0;
    GLProgramState* _defaultState = nullptr; // retained
    Texture2D* _whiteTexture = nullptr;      // retained
    Texture2D* _feedbackTexture = nullptr;   // retained: copy of a target sampled while drawn into

    // GL state last set (reset at every pass).
    unsigned _boundProgram = ~0u;
    unsigned _boundTexture = ~0u;
    GLProgramState* _appliedState = nullptr;
    BlendFunc _boundBlend{0, 0};

    Counters _current, _last;

    bool _timing = false;
    std::vector<DrawTiming> _timings, _lastTimings;
    // Starts timing a GL operation (waits for the GL first); `_endTiming`
    // waits again and records it.
    void _beginTiming();
    void _endTiming(DrawTiming timing);
    double _timingCpuStart = 0, _timingWallStart = 0;
};

// Quads that follow quads of the same state and z extend that command:
// sorting cannot separate them, and the queue stays short. Inline: every
// sprite of a frame comes through here.
inline V3F_C4B_T2F* Renderer::allocateQuads(float globalZ, const RenderState& state, std::size_t quadCount) {
    Pass& pass = _passes[_depth];
    if (!pass.commands.empty()) {
        Command& last = pass.commands.back();
        if (last.type == CommandType::QUADS && last.globalZ == globalZ && last.state.texture == state.texture &&
            last.state.programState == state.programState && last.state.blend == state.blend &&
            last.vertexStart + last.vertexCount == pass.vertices.size()) {
            last.vertexCount += static_cast<std::uint32_t>(quadCount * 4);
            return pass.vertices.grow(quadCount * 4);
        }
    }
    return _allocateQuadsCommand(globalZ, state, quadCount);
}

} // namespace eng
