#pragma once
// Values set at launch and read everywhere, for the life of the process.
// Main thread only.

#include <map>
#include <string>

// The usable screen size in pixels after clamping the aspect ratio to between
// 4:3 and 16:9; also the design size (one design unit per pixel). Set by
// kel::resetScreenAttributes.
extern int SCREEN_WIDTH;
extern int SCREEN_HEIGHT;
// The base length of UI sizes in pixels (font sizes, margins and buttons are
// multiples of it).
extern int UI_UNIT;
// The texts of the current language by key; filled once at launch from
// "data/locale.csv". Every visible text is looked up here.
extern std::map<std::string, std::string> LOCALE;
// The largest graphics set the device may use: "q3" or "q4" (empty before
// launch).
extern std::string GFX_DEFAULT_SET;
