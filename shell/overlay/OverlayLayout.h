#pragma once
// Where the overlays sit on a frame of the given size in pixels (origin at
// the lower left, y up). Shared by the drawing and the hit tests.

#include <algorithm>

#include "engine/base/Types.h"

namespace shell::overlay_layout {

// The base length of the overlays: a twentieth of the frame's shorter side.
inline float unit(const eng::Size& frame) { return std::max(8.0f, std::min(frame.width, frame.height) / 20.0f); }

// The size of the close button for the base length u.
inline eng::Size closeButtonSize(float u) { return eng::Size(4.4f * u, 1.8f * u); }

// The close button of the ad and board screens, in the top-right corner.
inline eng::Rect closeButton(const eng::Size& frame) {
    const float u = unit(frame);
    const eng::Size size = closeButtonSize(u);
    return eng::Rect(frame.width - 5.0f * u, frame.height - 2.4f * u, size.width, size.height);
}

// The simulated external banner: `width` wide, 5:6 as tall, at the left of
// the game's picture (`picture`: where the game is drawn in the frame, its
// letterbox bars outside), centred in its height (the ads popup puts its own
// banner to the right of it).
inline eng::Rect banner(const eng::Rect& picture, int width) {
    const float w = static_cast<float>(width), h = w * 5.0f / 6.0f;
    return eng::Rect(picture.origin.x + picture.size.width * 0.05f, picture.origin.y + (picture.size.height - h) * 0.5f,
                     w, h);
}

} // namespace shell::overlay_layout
