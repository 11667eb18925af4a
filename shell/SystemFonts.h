#pragma once
// The desktop's system fonts, found through fontconfig: the finder the shell
// installs in the engine (eng::FontFace::setSystemFontFinder) at start-up.

#include <string>

namespace shell {

class SystemFonts {
public:
    SystemFonts() = delete;

    // The file of the best match for a fontconfig pattern ("sans-serif"),
    // empty when fontconfig knows none.
    static std::string find(const std::string& name);
    // Makes find() the engine's system font finder.
    static void install();
};

} // namespace shell
