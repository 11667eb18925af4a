// Fuzzes the reader of the desktop's scripts: a script it takes holds only
// commands it can run (frames from 0 in order, fractions from 0 to 1, known
// keys, automation names), and a script it refuses says which line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto script = shell::parseScript(text, error);
    if (!script) {
        if (error.rfind("script line ", 0) != 0) std::abort();
        return 0;
    }
    long last = 0;
    for (const shell::ScriptCommand& c : *script) {
        if (c.frame < last) std::abort();
        last = c.frame;
        if (!(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1)) std::abort();
        using Kind = shell::ScriptCommand::Kind;
        if ((c.kind == Kind::PRESS || c.kind == Kind::DRAG) && !shell::isAutomationName(c.name)) std::abort();
        const bool key = c.kind == Kind::KEY || c.kind == Kind::KEY_DOWN || c.kind == Kind::KEY_UP;
        if (key == c.key.empty()) std::abort();
    }
    return 0;
}
