#pragma once
// The view on a phone: the Java shell's GL surface. The shell owns the EGL
// context and presents each frame itself after the draw call returns, so the
// view only knows the surface's size. Render thread only.

#include "engine/platform/View.h"

namespace jni {

class JniView : public eng::View {
public:
    eng::Size getFrameSize() const override { return _frameSize; }
    // The shell's surface view swaps once the frame call returns.
    void swapBuffers() override {}
    bool hasGLContext() const override { return true; }

    // The surface's new size in pixels; the viewport follows.
    void setFrameSize(eng::Size size);

private:
    eng::Size _frameSize;
};

} // namespace jni
