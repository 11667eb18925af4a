/*
 * Fits the design area into the frame and stores the scale and viewport, which frameToDesign
 * inverts, so both must be current before points are converted.
 */
#include "engine/platform/View.h"

#include <algorithm>

namespace eng {

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    _designSize = Size(width, height);
    updateViewport();
}

void View::updateViewport() {
    const Size frame = getFrameSize();
    if (_designSize.width <= 0 || _designSize.height <= 0 || frame.width <= 0 || frame.height <= 0) {
        // Scale 1 keeps the divisions in frameToDesign defined while either size is empty.
        _scale = 1;
        _viewport = Rect(0, 0, frame.width, frame.height);
        return;
    }
    // Design 960x640 in a 1920x1080 frame: min(2, 1.6875) gives 1620x1080, with 150-pixel bars
    // left and right.
    _scale = std::min(frame.width / _designSize.width, frame.height / _designSize.height);
    const float w = _designSize.width * _scale, h = _designSize.height * _scale;
    _viewport = Rect((frame.width - w) * 0.5f, (frame.height - h) * 0.5f, w, h);
}

Vec2 View::frameToDesign(Vec2 framePoint) const {
    const Size frame = getFrameSize();
    const float yUp = frame.height - framePoint.y;
    // Not clamped: points in the bars come out negative or beyond the design size.
    return {(framePoint.x - _viewport.origin.x) / _scale, (yUp - _viewport.origin.y) / _scale};
}

} // namespace eng
