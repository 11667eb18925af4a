#pragma once
// The game's file utility: reads files stored encrypted as transparently as
// plain ones, and writes files encrypted.
//
// A file is encrypted exactly when its name ends in ".x". Installed as the
// engine's shared file utility at launch, it lets every file read by name be
// present either in plain form under its own name or encrypted under its name
// followed by ".x"; callers always ask for the plain name, and the plain file
// wins when both exist. The cipher and key are those of Xxtea (core/Xxtea.h).
//
// Writes replace the target as a whole (core/AtomicFile.h): a crash leaves the
// old or the new file, never a truncated one. Failures: a missing file or one
// that cannot be decrypted (wrong key, damaged, never encrypted) reads as
// empty and is logged once by name; writes report failure by their result.
// No state of its own: reads are as thread-safe as the engine's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/FileUtils.h"

class FileUtilsCrypt : public eng::FileUtils {
public:
    // Creates an instance and, when its initialisation succeeds, installs it
    // as the engine's shared file utility (keeping the search paths and the
    // writable directory); otherwise the default one stays. Main thread, at
    // start-up.
    static void setInstanceAsSharedInstance();

    eng::Data getDataFromFile(const std::string& filename) const override;
    std::string getStringFromFile(const std::string& filename) const override;

    // Writes `data` to `path` + ".x" encrypted when `encrypt` is true (the
    // caller's buffer then holds the cipher text), to `path` as it is
    // otherwise. False when the file cannot be created or written; a buffer
    // is left untouched when the file cannot be created.
    bool writeDataToFile(const std::string& path, eng::Data& data, bool encrypt) const;
    // The same for a text; the caller's text never changes.
    bool writeStringToFile(const std::string& path, const std::string& text, bool encrypt) const;
    // The bytes an encrypted file of `text` holds (none for an empty text).
    static std::vector<std::uint8_t> encrypted(const std::string& text);
    // The engine's own writes (text or data first, then the path) stay visible.
    using eng::FileUtils::writeDataToFile;
    using eng::FileUtils::writeStringToFile;

    // True when the path ends in ".x" (case-sensitive).
    static bool isFileEncrypted(const std::string& path) { return _isFileEncrypted(path); }

protected:
    // A candidate path exists when its file does, or, for a plain name, when
    // its ".x" twin does.
    bool isFileExistInternal(const std::string& path) const override;

private:
    static bool _isFileEncrypted(const std::string& path);
    static void _encryptData(eng::Data& data);
    // False, leaving the data empty, when it does not decrypt.
    static bool _decryptData(eng::Data& data);
    // The full path of the file stored under exactly this name, or "".
    std::string _plainPath(const std::string& filename) const;
};
