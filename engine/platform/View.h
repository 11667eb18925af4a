#pragma once
// The surface the application draws into: a window or an offscreen surface,
// provided by the platform shell. The view maps the design resolution onto its
// frame with the "show all" policy: the whole design area is visible, scaled
// uniformly and centred, and the rest of the frame is letterboxed.

#include <string>

#include "engine/base/Types.h"

namespace eng {

enum class ResolutionPolicy {
    SHOW_ALL, // uniform scale, whole design area visible, letterboxed
};

class View {
public:
    virtual ~View() = default;

    // Size of the drawable frame in pixels.
    virtual Size getFrameSize() const = 0;
    // Presents the frame just drawn.
    virtual void swapBuffers() = 0;
    // Whether the view has a GL context the renderer can use.
    virtual bool hasGLContext() const = 0;

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return _designSize; }
    // Recomputes the viewport after the frame size changed.
    void updateViewport();
    // The pixel rectangle of the frame that shows the design area (origin
    // lower left, as GL wants it).
    Rect getViewport() const { return _viewport; }
    float getScale() const { return _scale; }

    // A point of the frame in pixels with the origin at the top left (as
    // windowing systems report it) in design coordinates.
    Vec2 frameToDesign(Vec2 framePoint) const;

private:
    Size _designSize;
    Rect _viewport;
    float _scale = 1;
};

} // namespace eng
