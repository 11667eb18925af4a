#pragma once
// The desktop shell's own settings, kept between launches in a small text
// file of the writable directory, apart from the game's save: the window's
// size and whether it was fullscreen. One "key=value" line each; lines
// starting with "#" are comments, keys the shell does not know are passed
// over.
//
//     # The desktop window of Velmora, written by the game
//     window_width=1280
//     window_height=720
//     fullscreen=0
//
// A file that cannot be read as such (a line without "=", a size that is no
// whole number from MIN_SIZE to MAX_SIZE, a flag that is neither 0 nor 1, or
// no setting at all in a file that is not empty, a file larger than
// MAX_FILE_BYTES, which is not read) is damaged: it is kept aside
// under its name + ".damaged" (".damaged-2", ...), so that nothing in it is
// lost, and the settings read as far as they were good. Written atomically
// (core/AtomicFile.h). Main thread.

#include <cstdint>
#include <string>

#include "engine/base/Types.h"

namespace shell {

struct ShellSettings {
    static constexpr const char* FILE_NAME = "shell-settings.txt";
    static constexpr int MIN_SIZE = 160;
    static constexpr int MAX_SIZE = 16384;
    static constexpr std::uintmax_t MAX_FILE_BYTES = 64 * 1024; // the game writes some 80 bytes

    int windowWidth = 0, windowHeight = 0; // 0: none remembered
    bool fullscreen = false;

    bool hasWindowSize() const { return windowWidth > 0 && windowHeight > 0; }

    // What reading a file found.
    struct Loaded;
    // The settings in the file at `path`; the defaults when there is none.
    // A damaged file is moved aside (Loaded::keptAs names where).
    static Loaded load(const std::string& path);
    // The file's text for these settings.
    std::string toText() const;
    // The settings of a text; `damaged` tells whether it was one.
    static ShellSettings parse(const std::string& text, bool& damaged);
    // Writes the file; false when it cannot be written (the old one stays).
    bool save(const std::string& path) const;

    bool operator==(const ShellSettings&) const = default;
};

struct ShellSettings::Loaded {
    ShellSettings settings;
    bool damaged = false;
    std::string keptAs; // where a damaged file went; empty when it could not be moved
};

// A window of `wanted` pixels on a display whose usable area is `usable`:
// the same size when it fits, else scaled down to fit, keeping its aspect
// (the game lays its picture out for it), and never below MIN_SIZE.
eng::Size fitWindowToDisplay(eng::Size wanted, eng::Size usable);

} // namespace shell
