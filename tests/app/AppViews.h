#pragma once
// A view without a GL context, of a size the test chooses.

#include "engine/platform/View.h"

class FixedView : public eng::View {
public:
    explicit FixedView(eng::Size size) : frame(size) {}
    eng::Size getFrameSize() const override { return frame; }
    void swapBuffers() override {}
    bool hasGLContext() const override { return false; }

    eng::Size frame;
};
