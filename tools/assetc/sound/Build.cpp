/*
 * Compiles sound recipes to OGG data that has been checked by decoding it, and looks after the
 * lists of durations that go with it. compileRecipeFile parses a recipe, has compileRecipe render
 * and encode each sound and song through encodeChecked, and only then writes files. Its durations
 * list is later read back by writeMetadata, which uses parseDurations to check it and merges
 * several such lists into one. Functions report failure by returning false with the Diagnostic
 * filled in, and they stop at the first fault.
 */
#include "tools/assetc/sound/Build.h"

#include <filesystem>

#include "core/Xxtea.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "tools/assetc/sound/Composer.h"
#include "tools/assetc/sound/Effect.h"
#include "tools/assetc/sound/FileIo.h"
#include "tools/assetc/sound/Mix.h"
#include "tools/assetc/sound/Ogg.h"

namespace assetc::sound {

namespace {

// A decoded sample at or above this counts as clipping.
constexpr double DECODED_PEAK_LIMIT = 0.97;

// Takes the audio by value because it may have to lower it between attempts. On success the
// lowered audio is what ends up in the result, next to the stream made from it.
bool encodeChecked(const std::string& file, int line, const std::string& name, Audio audio, double quality,
                   CompiledSound& out, Diagnostic& error) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string ogg = encodeOgg(audio, quality, name);
        // An empty string from the encoder is treated like a stream that does not decode, so both
        // end in the same error.
        const std::optional<Audio> decoded = ogg.empty() ? std::nullopt : decodeOgg(ogg);
        if (!decoded) {
            error = Diagnostic{file, line, "the encoder failed on '" + name + "'"};
            return false;
        }
        // The duration below is computed from the rendered audio, so it describes the stream only
        // if both have the same number of frames.
        if (decoded->frames() != audio.frames() || decoded->channels != audio.channels) {
            error = Diagnostic{file, line,
                               "'" + name + "' decodes to " + std::to_string(decoded->frames()) +
                                   " frames instead of " + std::to_string(audio.frames())};
            return false;
        }
        const double peak = peakOf(*decoded);
        if (peak < DECODED_PEAK_LIMIT) {
            out.name = name;
            out.audio = std::move(audio);
            out.ogg = std::move(ogg);
            // Reads out.audio because audio has been moved from by now. Half of SAMPLE_RATE in
            // frames gives 500.
            out.durationMs = std::lround(static_cast<double>(out.audio.frames()) * 1000.0 / SAMPLE_RATE);
            return true;
        }
        // The codec overshoots on sharp transients: lower it and try again.
        applyGain(audio, 0.95 * DECODED_PEAK_LIMIT / peak);
    }
    error = Diagnostic{file, line, "'" + name + "' still clips after encoding"};
    return false;
}

} // namespace

// Appends sounds first and then songs, each in recipe order, which also becomes the order of the
// durations list. After a failure, out still holds what was finished before it.
bool compileRecipe(const RecipeFile& recipe, std::vector<CompiledSound>& out, Diagnostic& error) {
    for (const SoundDef& s : recipe.sounds) {
        CompiledSound c;
        if (!encodeChecked(recipe.file, s.line, s.name, renderSound(s), s.quality, c, error)) {
            return false;
        }
        out.push_back(std::move(c));
    }
    for (const SongDef& s : recipe.songs) {
        CompiledSound c;
        if (!encodeChecked(recipe.file, s.line, s.name, renderSong(s, recipe.patches), s.quality, c, error)) {
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

// Keeps all results in memory until the whole recipe has compiled. If a write fails, OGG files
// written before it stay, but the durations list is not written.
bool compileRecipeFile(const std::string& recipePath, const std::string& outDir, const std::string& durationsPath,
                       Diagnostic& error) {
    const std::optional<std::string> text = readFile(recipePath);
    if (!text) {
        error = Diagnostic{recipePath, 0, "cannot read the recipe"};
        return false;
    }
    const std::optional<RecipeFile> recipe = parseRecipe(*text, recipePath, error);
    if (!recipe) {
        return false;
    }
    std::vector<CompiledSound> sounds;
    if (!compileRecipe(*recipe, sounds, error)) {
        return false;
    }
    std::vector<DurationEntry> durations;
    for (const CompiledSound& c : sounds) {
        std::string why;
        if (!writeFileAtomically(outDir + "/" + c.name + ".ogg", c.ogg, why)) {
            error = Diagnostic{recipePath, 0, why};
            return false;
        }
        durations.push_back({c.name, c.durationMs});
    }
    std::string why;
    if (!writeFileAtomically(durationsPath, formatDurations(durations), why)) {
        error = Diagnostic{recipePath, 0, why};
        return false;
    }
    return true;
}

// Ends each line, the last one included, with a line feed, as parseDurations demands.
std::string formatDurations(const std::vector<DurationEntry>& entries) {
    std::string out;
    for (const DurationEntry& e : entries) {
        out += e.name + ";" + std::to_string(e.ms) + "\n";
    }
    return out;
}

// An empty text is valid and gives no entries, but a blank line is an error because it has no
// semicolon. Entries read before a faulty line remain in out.
bool parseDurations(const std::string& text, const std::string& file, std::vector<DurationEntry>& out,
                    Diagnostic& error) {
    if (!text.empty() && text.back() != '\n') {
        error = Diagnostic{file, 0, "the last line is not ended by a line feed (the game would skip it)"};
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t semi = line.find(';');
        // Exactly one semicolon is allowed: both "a" and "a;1;2" are refused.
        if (semi == std::string::npos || line.find(';', semi + 1) != std::string::npos) {
            error = Diagnostic{file, lineNo, "expected 'name;milliseconds'"};
            return false;
        }
        DurationEntry e;
        e.name = line.substr(0, semi);
        const std::string ms = line.substr(semi + 1);
        if (!isValidSoundName(e.name)) {
            error = Diagnostic{file, lineNo, "'" + e.name + "' is no valid sound name"};
            return false;
        }
        // Lets only digits through to stol. A sign, a space or the carriage return of a CRLF line
        // ending is refused here.
        if (ms.empty() || ms.size() > MAX_DURATION_FIELD ||
            !std::all_of(ms.begin(), ms.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = Diagnostic{file, lineNo, "the duration '" + ms + "' is no number of milliseconds"};
            return false;
        }
        e.ms = std::stol(ms);
        // Catches fields made up of zeros, which pass the digit test.
        if (e.ms <= 0) {
            error = Diagnostic{file, lineNo, "the duration of '" + e.name + "' is 0"};
            return false;
        }
        out.push_back(e);
    }
    return true;
}

// Collects everything in a map, which sorts by name and finds duplicates. Nothing is written until
// each list has been read and checked.
bool writeMetadata(const std::vector<std::string>& partPaths, const std::string& outPath, Diagnostic& error) {
    std::map<std::string, std::pair<long, std::string>> all; // name -> (ms, list it came from)
    for (const std::string& path : partPaths) {
        const std::optional<std::string> text = readFile(path);
        if (!text) {
            error = Diagnostic{path, 0, "cannot read the duration list"};
            return false;
        }
        std::vector<DurationEntry> entries;
        if (!parseDurations(*text, path, entries, error)) {
            return false;
        }
        for (const DurationEntry& e : entries) {
            // emplace leaves an existing entry alone, so on a duplicate the iterator points to the
            // first one and its path can be named. A name repeated within one list is caught as
            // well.
            auto [it, fresh] = all.emplace(e.name, std::make_pair(e.ms, path));
            if (!fresh) {
                error = Diagnostic{path, 0, "sound '" + e.name + "' also comes from " + it->second.second};
                return false;
            }
        }
    }
    if (all.empty()) {
        error = Diagnostic{outPath, 0, "no sounds to list"};
        return false;
    }
    std::vector<DurationEntry> entries;
    for (const auto& [name, v] : all) {
        entries.push_back({name, v.first});
    }
    // A path ending in ".x" is written enciphered with the game's file cipher;
    // a stale plain twin would be read instead of it, so it goes.
    std::string text = formatDurations(entries);
    // The name needs something before the ending, so a path of just ".x" is written plain.
    const bool encrypted = outPath.size() > 2 && outPath.compare(outPath.size() - 2, 2, ".x") == 0;
    if (encrypted) {
        const std::vector<std::uint8_t> cipher =
            Xxtea::encrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), Xxtea::fileKey());
        text.assign(cipher.begin(), cipher.end());
    }
    std::string why;
    if (!writeFileAtomically(outPath, text, why)) {
        error = Diagnostic{outPath, 0, why};
        return false;
    }
    // Done after the write has succeeded, so a failed write leaves the plain file in place. For
    // "list.dat.x" the file removed is "list.dat"; it is no error if there is none.
    if (encrypted) {
        std::error_code ignored;
        std::filesystem::remove(outPath.substr(0, outPath.size() - 2), ignored);
    }
    return true;
}

} // namespace assetc::sound
