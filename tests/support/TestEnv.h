#pragma once
// Shared helpers for the tests: a fresh engine per test, temporary folders
// and the pictures the programs write.

#include <optional>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/render/Image.h"

namespace testing_support {

// A private folder for this test binary's files (created, emptied on request).
std::string tempDir(const std::string& name);

// The names of the entries of a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir);

// Steps the application's scheduler and action manager as a frame would,
// without drawing.
void stepFrame(float dt);

// A PNG or JPEG file (a screenshot, an asset) as RGBA rows, the top row
// first; nothing when it cannot be read or decoded.
std::optional<eng::Image::Pixels> readPicture(const std::string& path);

} // namespace testing_support
