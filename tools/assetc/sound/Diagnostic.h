#pragma once
// A message about a source file of the sound build: which file, which line
// (1-based; 0 when the message is about the whole file) and what is wrong.

#include <string>

namespace assetc::sound {

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;

    // "file:line: message", or "file: message" without a line.
    std::string text() const {
        if (line > 0) {
            return file + ":" + std::to_string(line) + ": " + message;
        }
        return file + ": " + message;
    }
};

} // namespace assetc::sound
