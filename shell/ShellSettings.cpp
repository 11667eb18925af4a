/*
 * Reads and writes the window settings as key=value text, and fits a window size to a display.
 * load() checks the file's kind and size before reading it, passes the text to parse() and moves a
 * damaged file aside, still returning the values that were good. parse() goes on after a bad line,
 * so one mistake does not cost the other settings. save() writes what toText() builds, which
 * parse() can read back.
 */
#include "shell/ShellSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/AtomicFile.h"

namespace shell {

namespace {

// A whole number in [low, high], the whole text.
bool readInteger(const std::string& text, int low, int high, int& value) {
    // Read into a local first, so that on failure the caller's value stays as it was.
    int read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (error != std::errc() || end != text.data() + text.size() || read < low || read > high) return false;
    value = read;
    return true;
}

// Stripping "\r" lets a file with Windows line ends be read.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

ShellSettings ShellSettings::parse(const std::string& text, bool& damaged) {
    ShellSettings settings;
    damaged = false;
    bool any = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            damaged = true;
            continue;
        }
        const std::string key = trimmed(line.substr(0, equals)), value = trimmed(line.substr(equals + 1));
        bool good = true;
        if (key == "window_width") {
            good = readInteger(value, MIN_SIZE, MAX_SIZE, settings.windowWidth);
        } else if (key == "window_height") {
            good = readInteger(value, MIN_SIZE, MAX_SIZE, settings.windowHeight);
        } else if (key == "fullscreen") {
            int flag = 0;
            good = readInteger(value, 0, 1, flag);
            if (good) settings.fullscreen = flag == 1;
        } else {
            // Leaves out the two updates below: an unknown key is no damage, but does not count as
            // a setting found either.
            continue; // a setting of another version
        }
        damaged |= !good;
        any |= good;
    }
    // A size needs both of its numbers.
    if (!settings.hasWindowSize()) settings.windowWidth = settings.windowHeight = 0;
    // Text with only comments or unknown keys is damaged too, as no known setting was read from
    // it.
    if (!any && !trimmed(text).empty()) damaged = true;
    return settings;
}

ShellSettings::Loaded ShellSettings::load(const std::string& path) {
    Loaded loaded;
    std::error_code error;
    // A missing file, or a path that is no regular file, gives the defaults without damage and is
    // not moved.
    if (!std::filesystem::is_regular_file(path, error)) return loaded;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MAX_FILE_BYTES) {
        loaded.damaged = true;
        loaded.keptAs = AtomicFile::moveAside(path, ".damaged");
        return loaded;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    loaded.settings = parse(text.str(), loaded.damaged);
    if (loaded.damaged) loaded.keptAs = AtomicFile::moveAside(path, ".damaged");
    return loaded;
}

std::string ShellSettings::toText() const {
    std::string text = "# The desktop window of Velmora, written by the game\n";
    if (hasWindowSize()) {
        text += "window_width=" + std::to_string(windowWidth) + "\n";
        text += "window_height=" + std::to_string(windowHeight) + "\n";
    }
    // Written for false as well, so the text holds a known setting even when there is no window
    // size.
    text += std::string("fullscreen=") + (fullscreen ? "1" : "0") + "\n";
    return text;
}

bool ShellSettings::save(const std::string& path) const {
    const std::string text = toText();
    return AtomicFile::write(path, text.data(), text.size());
}

// A usable area that is not positive counts as unknown and leaves the size alone. For 1600x900 on
// 1280x800 the scales are 0.8 and 0.89; the smaller gives 1280x720.
eng::Size fitWindowToDisplay(eng::Size wanted, eng::Size usable) {
    if (usable.width <= 0 || usable.height <= 0 || (wanted.width <= usable.width && wanted.height <= usable.height)) {
        return wanted;
    }
    const float scale = std::min(usable.width / wanted.width, usable.height / wanted.height);
    const auto side = [](float length) {
        // Rounded down so that a side does not pass the usable area. The minimum applies to each
        // side alone, so a very flat window can lose its aspect here.
        return std::max(static_cast<float>(ShellSettings::MIN_SIZE), std::floor(length));
    };
    return {side(wanted.width * scale), side(wanted.height * scale)};
}

} // namespace shell
