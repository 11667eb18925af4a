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

// Whether a stored output can be read as the game will read it: a plain one
// exists, an encrypted one decrypts with the key the game is given now (an
// output encrypted with another key is built again).
bool isReadableWithTheGamesKey(const std::filesystem::path& stored);

// Keeps a file that changes exactly when the game's file key does, so that
// the build steps that encrypt depend on it. It holds a fixed text encrypted
// with the key, no more than the encrypted outputs beside it tell; it is
// rewritten only when that changes. False when it cannot be written.
bool updateKeyStamp(const std::filesystem::path& stamp);

} // namespace assetc
