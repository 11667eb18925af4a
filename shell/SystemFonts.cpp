/*
 * Asks fontconfig for the file of the best matching font and gives that lookup to the engine.
 */
#include "shell/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include "engine/text/FontFace.h"

namespace shell {

std::string SystemFonts::find(const std::string& name) {
    if (!FcInit()) return {};
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return {};
    // Both substitutions have to come before FcFontMatch, which expects a pattern already
    // completed by the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        // Copied now, because the path belongs to the match destroyed below.
        file = reinterpret_cast<const char*>(path);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

void SystemFonts::install() { eng::FontFace::setSystemFontFinder(&SystemFonts::find); }

} // namespace shell
