#pragma once
// The toolkit on its own, shown with `--demo ui`: buttons with press
// feedback and locks, the default popup, a slider, a scrolling list whose
// rows are buttons, a counting label, and FastLabels in the three raster
// resolutions with outlines. Everything can be clicked with the mouse; the
// back key (Escape) closes the popup, then ends the demo.
//
// Frames come from the compiled UI sheets; a frame that is missing is drawn
// as a plain rounded shape instead, so the demo runs on any asset tree. The
// font is "fonts/font.ttf", else the system's sans-serif.
//
// The scene is named "demo"; its buttons' automation names are
// "demo.show_popup", "demo.count", "demo.lock", "demo.row.1" … "demo.row.16",
// and the popup's "demo.popup.ok" and "demo.popup.close".

#include "engine/app/ApplicationDelegate.h"

namespace shell {

class UiDemo : public eng::ApplicationDelegate {
public:
    UiDemo() = default;
    // Stops the sound engine and frees the glyph atlas.
    ~UiDemo() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    bool _soundStarted = false;
};

} // namespace shell
