#pragma once
// What a window manager does for the player, on an X server without one.
// Kept apart from the tests: Xlib's macros (True, False, Status, ...) clash
// with other headers.

#include <string>

namespace desktop_test {

// Asks the window to close as a window manager does when its close button
// is pressed (WM_PROTOCOLS / WM_DELETE_WINDOW). False when the display
// cannot be opened.
bool requestWindowClose(const std::string& display, unsigned long window);

} // namespace desktop_test
