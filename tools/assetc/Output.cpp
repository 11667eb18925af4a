/*
 * Puts finished outputs on disk, plain or enciphered with the game's file key, and tells whether a
 * stored one can still be read. One list decides: storedName adds ".x" for a listed path, and
 * writeOutput takes a changed name as its cue to encrypt. The readability check and the key stamp
 * use that same key, so both respond when it changes.
 */
#include "tools/assetc/Output.h"

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include "core/Xxtea.h"
#include "tools/assetc/Build.h"
#include "tools/assetc/Image.h"

namespace assetc {

namespace {

// Files listed in encryptedOutputs() ship as name + ".x", enciphered with the
// game's file cipher (the game's file utility reads them by their plain name).
std::vector<uint8_t> encodeForShipping(const std::vector<uint8_t>& plain) {
    return Xxtea::encrypt(plain, Xxtea::fileKey());
}

} // namespace

bool isReadableWithTheGamesKey(const std::filesystem::path& stored) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(stored, error)) return false;
    if (stored.extension() != ".x") return true;
    bool ok = false;
    const std::vector<uint8_t> bytes = readFile(stored, &ok);
    // An empty file passes without being deciphered.
    return ok && (bytes.empty() || Xxtea::decrypt(bytes, Xxtea::fileKey()).has_value());
}

bool updateKeyStamp(const std::filesystem::path& stamp) {
    static const std::string TEXT = "the key of the game's encrypted files";
    const std::vector<uint8_t> cipher =
        Xxtea::encrypt(reinterpret_cast<const uint8_t*>(TEXT.data()), TEXT.size(), Xxtea::fileKey());
    bool ok = false;
    // The left operand must come first, because readFile sets ok. A match leaves the file
    // untouched, so its modification time stays put.
    if (readFile(stamp, &ok) == cipher && ok) return true;
    std::error_code error;
    if (stamp.has_parent_path()) std::filesystem::create_directories(stamp.parent_path(), error);
    std::ofstream out(stamp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(cipher.data()), std::streamsize(cipher.size()));
    out.close();
    return static_cast<bool>(out);
}

const std::vector<std::string>& encryptedOutputs() {
    // The texts ship encrypted, so the game's encrypted read path is used for real.
    static const std::vector<std::string> list = {"data/locale.csv"};
    return list;
}

std::string storedName(const std::string& relativePath) {
    const auto& list = encryptedOutputs();
    // The match is on the exact string: "data/locale.csv" becomes "data/locale.csv.x".
    return std::find(list.begin(), list.end(), relativePath) != list.end() ? relativePath + ".x" : relativePath;
}

void writeOutput(const std::filesystem::path& root, const std::string& relativePath,
                 const std::vector<uint8_t>& bytes) {
    const std::string name = storedName(relativePath);
    const bool encrypted = name != relativePath;
    const std::filesystem::path target = root / name;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) fail(target.string(), "cannot create folder: " + error.message());

    const std::vector<uint8_t> data = encrypted ? encodeForShipping(bytes) : bytes;
    // The temporary file shares the target's folder, so the rename stays within one file system;
    // process 12 writes "data/.locale.csv.x.tmp12".
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // Closing flushes the buffer, so a late write error shows in the test below, before the
        // old target is replaced.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            fail(target.string(), "cannot write");
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        fail(target.string(), "cannot rename into place");
    }
    // A stale copy under the other name would shadow or duplicate this one.
    std::filesystem::remove(root / (encrypted ? relativePath : relativePath + ".x"), error);
}

} // namespace assetc
