// Fuzzes the reader of the desktop's window settings: what it keeps is
// within the bounds, and what it keeps is written and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/ShellSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool damaged = false;
    const shell::ShellSettings settings = shell::ShellSettings::parse(text, damaged);
    if (settings.hasWindowSize()) {
        for (const int side : {settings.windowWidth, settings.windowHeight}) {
            if (side < shell::ShellSettings::MIN_SIZE || side > shell::ShellSettings::MAX_SIZE) std::abort();
        }
    } else if (settings.windowWidth != 0 || settings.windowHeight != 0) {
        std::abort();
    }
    bool again = false;
    if (!(shell::ShellSettings::parse(settings.toText(), again) == settings) || again) std::abort();
    return 0;
}
