#pragma once
// Reads the frame just drawn back from GL and writes it as PNG.

#include <string>

namespace shell {

// Writes the current GL framebuffer (width × height pixels) to `file`,
// creating its folder. False with a message on stderr on failure.
bool writeScreenshot(const std::string& file, int width, int height);

// Makes the folder that a file of a frame (a screenshot, a UI dump) goes
// into; what cannot be made shows as the file's write failing.
void makeFolderFor(const std::string& file);

} // namespace shell
