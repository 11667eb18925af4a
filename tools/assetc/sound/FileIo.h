#pragma once
// Whole-file reads and all-or-nothing writes for the sound build.

#include <optional>
#include <string>

namespace assetc::sound {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over
// `path`, so readers see the old file or the new one, never a part. On
// failure returns false with the reason in `error` and leaves `path` as it
// was (the temporary file is removed).
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

} // namespace assetc::sound
