/*
 * Derives the usable screen size and UI unit from the view's frame and publishes them to the
 * globals. The calculation is a pure function of its arguments; resetScreenAttributes feeds it the
 * live values and then sets the design resolution to match.
 */
#include "kel/Screen.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "kel/Globals.h"

namespace kel {

ScreenAttributes computeScreenAttributes(float frameWidth, float frameHeight, int dpi) {
    ScreenAttributes a;
    a.width = static_cast<int>(frameWidth);
    a.height = static_cast<int>(frameHeight);
    // Checked before the division below; a fraction such as 0.5 has already truncated to 0 and
    // yields all zeros.
    if (a.width <= 0 || a.height <= 0) return ScreenAttributes{};
    const float ratio = static_cast<float>(a.width) / static_cast<float>(a.height);
    // At least one pixel each way: a frame one pixel wide or high still
    // gives a design size that layouts can divide by.
    if (ratio < 1.3333334f) {
        // A 1000 × 1000 frame becomes 1000 × 750.
        a.height = std::max(1, a.width * 3 / 4);
    } else if (ratio > 1.7777778f) {
        // A 2000 × 1000 frame becomes 1777 × 1000, the fraction being cut.
        a.width = std::max(1, a.height * 16 / 9);
    }
    // Uses the clamped width: at 1777 wide and 160 dpi, the smaller of 59.2 and 62.195 gives 59.
    a.uiUnit = static_cast<int>(std::min(static_cast<float>(dpi) * 0.37f, static_cast<float>(a.width) * 0.035f));
    return a;
}

void resetScreenAttributes() {
    eng::Application& app = eng::Application::getInstance();
    const eng::View* view = app.getView();
    if (!view) return;
    const eng::Size frame = view->getFrameSize();
    const ScreenAttributes a = computeScreenAttributes(frame.width, frame.height, app.getDPI());
    SCREEN_WIDTH = a.width;
    SCREEN_HEIGHT = a.height;
    UI_UNIT = a.uiUnit;
    app.setDesignResolutionSize(static_cast<float>(SCREEN_WIDTH), static_cast<float>(SCREEN_HEIGHT),
                                eng::ResolutionPolicy::SHOW_ALL);
}

std::string defaultGraphicsSet(int screenWidth, int screenHeight) {
    return static_cast<float>(screenWidth) >= 1126.4f || static_cast<float>(screenHeight) >= 844.8f ? "q4" : "q3";
}

} // namespace kel
