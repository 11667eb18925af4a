#pragma once
// Draws what the scene graph queues during a visit. This first version clears
// the frame and sets the viewport; drawing primitives come with the render
// layer. Main thread only, with the view's GL context current.

#include <cstdint>

#include "engine/base/Types.h"

namespace eng {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts a frame: clears the whole frame to black, then draws into the
    // viewport (pixels) that shows the design area.
    void beginFrame(const Size& frameSize, const Rect& viewport, const Size& designSize);
    // Ends the frame: everything queued is drawn.
    void endFrame();
    // Draws everything queued so far.
    void flush();

    // Counters of the last finished frame.
    std::uint32_t getDrawCalls() const { return _lastDrawCalls; }

private:
    std::uint32_t _drawCalls = 0;
    std::uint32_t _lastDrawCalls = 0;
};

} // namespace eng
