#pragma once
// Shared helpers for the tests: a fresh engine per test and temporary folders.

#include <string>

#include "engine/app/Application.h"

namespace testing_support {

// A private folder for this test binary's files (created, emptied on request).
std::string tempDir(const std::string& name);

// Steps the application's scheduler and action manager as a frame would,
// without drawing.
void stepFrame(float dt);

} // namespace testing_support
