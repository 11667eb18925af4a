#pragma once
// The steps of the sound build that the command-line program runs:
// compiling one recipe file into OGG files plus a list of their durations,
// merging those lists into the game's metadata file, and checking the
// locale table. Every step checks all of its input before it writes
// anything, and writes each file all at once (temporary file, then rename).

#include <string>
#include <vector>

#include "tools/assetc/sound/Diagnostic.h"
#include "tools/assetc/sound/Dsp.h"
#include "tools/assetc/sound/Recipe.h"

namespace assetc::sound {

struct CompiledSound {
    std::string name;
    Audio audio;         // as encoded
    std::string ogg;     // the encoded file
    long durationMs = 0; // decoded length, rounded to milliseconds
};

// Renders and encodes every sound of a parsed recipe, checking each
// encoded stream by decoding it: its length must be the rendered length and
// its peak below full scale (a sound that would clip is lowered and encoded
// again). False with a message on failure.
bool compileRecipe(const RecipeFile& recipe, std::vector<CompiledSound>& out, Diagnostic& error);

// Parses, renders and encodes the recipe file, then writes
// `outDir`/<name>.ogg for each sound and, last, the durations list
// ("name;milliseconds" lines) to `durationsPath`. Nothing is written when
// the recipe has a fault.
bool compileRecipeFile(const std::string& recipePath, const std::string& outDir, const std::string& durationsPath,
                       Diagnostic& error);

struct DurationEntry {
    std::string name;
    long ms = 0;
};

// "name;milliseconds\n" lines, the format of the game's metadata.
std::string formatDurations(const std::vector<DurationEntry>& entries);
// Reads such lines; every line must be complete and valid.
bool parseDurations(const std::string& text, const std::string& file, std::vector<DurationEntry>& out,
                    Diagnostic& error);

// Merges duration lists into the metadata file, sorted by name. Fails
// without touching `outPath` when a list is missing or malformed or a name
// comes twice.
bool writeMetadata(const std::vector<std::string>& partPaths, const std::string& outPath, Diagnostic& error);

// The largest duration field the game reads.
constexpr size_t MAX_DURATION_FIELD = 11;

} // namespace assetc::sound
