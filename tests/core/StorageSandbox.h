#pragma once
// A private writable directory with the game's file utility installed over
// it, for tests of the store, the player state and the rules. Restores a
// plain file utility when it goes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/FileUtilsCrypt.h"
#include "core/GameState.h"
#include "core/Xxtea.h"
#include "engine/io/FileUtils.h"
#include "kel/Storage.h"
#include "support/TestEnv.h"

namespace kel {
// Readable entries in test failures.
inline void PrintTo(const Storage::StorageValue& value, std::ostream* out) {
    *out << (value.isInteger ? "integer " : "string ") << '"' << value.text << '"';
}
} // namespace kel

class StorageSandbox {
public:
    static constexpr const char* PACKAGE = "com.velmora.test";

    // `crypt`: install the encrypting file utility (else a plain one).
    explicit StorageSandbox(const std::string& name, bool crypt = true) : dir(testing_support::tempDir(name)) {
        std::unique_ptr<eng::FileUtils> files;
        if (crypt) files = std::make_unique<FileUtilsCrypt>();
        else files = std::make_unique<eng::FileUtils>();
        files->init();
        // Installing carries the old instance's paths over; set ours after.
        eng::FileUtils::setInstance(std::move(files));
        eng::FileUtils::getInstance()->setSearchPaths({dir});
        eng::FileUtils::getInstance()->setWritablePath(dir);
    }
    ~StorageSandbox() {
        auto plain = std::make_unique<eng::FileUtils>();
        plain->init();
        eng::FileUtils::setInstance(std::move(plain));
        eng::FileUtils::getInstance()->setSearchPaths({});
        // Leave the store and the player state as a fresh start finds them.
        kel::Storage::init(std::string(PACKAGE) + ".gone");
        GameState::init();
    }

    // A start of the game: the store and the player state read the file.
    void restart() const {
        kel::Storage::init(PACKAGE);
        GameState::init();
    }

    std::string storagePath() const { return dir + PACKAGE + ".gmdat.x"; }

    // A file's bytes once the store's writes are done.
    static std::vector<std::uint8_t> readBytes(const std::string& path) {
        kel::Storage::flush();
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes a file once the store's writes are done.
    static void writeBytes(const std::string& path, const std::string& bytes) {
        kel::Storage::flush();
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string encrypt(const std::string& text) {
        auto cipher = Xxtea::encrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), Xxtea::fileKey());
        return std::string(cipher.begin(), cipher.end());
    }
    // The storage file's plain text ("" when it cannot be decrypted).
    std::string storageText() const {
        auto plain = Xxtea::decrypt(readBytes(storagePath()), Xxtea::fileKey());
        return plain ? std::string(plain->begin(), plain->end()) : std::string();
    }
    // The entries of the storage file as a later start would read them.
    kel::Storage::Table storageTable() const { return kel::Storage::parse(storageText()); }

    const std::string dir;
};
