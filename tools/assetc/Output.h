#pragma once
// Where every compiled file goes through: plain, or encrypted under its own
// name with ".x" added when it is on the list of encrypted outputs.

#include <filesystem>
#include <string>
#include <vector>

namespace assetc {

// Output paths (relative to the asset tree, e.g. "data/locale.csv") that ship
// encrypted with the game's file cipher (see Output.cpp).
const std::vector<std::string>& encryptedOutputs();

// The name a relative output path is stored under ("name" or "name.x").
std::string storedName(const std::string& relativePath);

// Writes one output atomically (temporary file, then rename), encrypting it
// when it is listed. Throws AssetError naming the file on failure.
void writeOutput(const std::filesystem::path& root, const std::string& relativePath, const std::vector<uint8_t>& bytes);

} // namespace assetc
