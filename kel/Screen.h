#pragma once
// Screen attributes: the usable screen size, the UI unit and the largest
// graphics set, from the view's frame size and the device's dots per inch.

#include <string>

namespace kel {

struct ScreenAttributes {
    int width = 0;  // pixels, aspect clamped to 4:3 .. 16:9
    int height = 0; // pixels
    int uiUnit = 0; // pixels
    bool operator==(const ScreenAttributes&) const = default;
};

// The attributes of a frame of that size: narrower than 4:3 keeps the width
// and cuts the height to width × 3 / 4, wider than 16:9 keeps the height and
// cuts the width to height × 16 / 9 (integer arithmetic); the UI unit is the
// smaller of dpi × 0.37 and the width × 0.035, truncated.
ScreenAttributes computeScreenAttributes(float frameWidth, float frameHeight, int dpi);

// Recomputes SCREEN_WIDTH, SCREEN_HEIGHT and UI_UNIT from the application's
// view and sets the design resolution to SCREEN_WIDTH × SCREEN_HEIGHT, shown
// whole and letterboxed. Without a view nothing changes. Main thread.
void resetScreenAttributes();

// "q4" when the screen is at least 1126.4 pixels wide or 844.8 high, "q3"
// otherwise.
std::string defaultGraphicsSet(int screenWidth, int screenHeight);

} // namespace kel
