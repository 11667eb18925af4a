#pragma once
// Contact sheets for review: one PNG per graphics set with every frame of its
// sheets and skeleton atlases, each labelled with its name.

#include <string>

namespace assetc {

// Reads the compiled tree at assetDir and writes outDir/contact_<set>.png.
// Returns false (with a message) when a sheet cannot be read.
bool writeContactSheets(const std::string& assetDir, const std::string& outDir);

} // namespace assetc
