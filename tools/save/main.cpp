// velmora-save: prints the entries of a storage file, decrypts an encrypted
// (".x") file to plain bytes and encrypts plain bytes, with the cipher, key
// and parser the game uses. Players and support inspect saves with it; the
// asset build encrypts assets with it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/AtomicFile.h"
#include "core/FileUtilsCrypt.h"
#include "core/Xxtea.h"
#include "kel/Storage.h"

namespace {

const char* const USAGE = "usage: velmora-save COMMAND ARGUMENTS\n"
                          "  show FILE         print the entries of a storage file, sorted by key, in the\n"
                          "                    storage file's own text form (a FILE ending in \".x\", or\n"
                          "                    a damaged save the game kept aside as \".x.damaged\" or\n"
                          "                    \".x.damaged-N\", is decrypted first)\n"
                          "  decrypt IN OUT    decrypt the encrypted file IN into OUT\n"
                          "  encrypt IN OUT    encrypt the file IN into OUT (name it with \".x\" for the game)\n"
                          "  --help            this text\n"
                          "IN may be \"-\" for standard input and OUT \"-\" for standard output.\n"
                          "\n"
                          "environment:\n"
                          "  VELMORA_STORAGE_KEY  the 8-byte key of the encrypted files; the game reads the\n"
                          "                       same variable. Default: the game's built-in key.\n"
                          "\n"
                          "exit status: 0 done, 1 a file could not be read, decrypted or written,\n"
                          "2 wrong usage or an invalid key setting.\n";

int usageError(const char* message) {
    std::fprintf(stderr, "velmora-save: %s\n%s", message, USAGE);
    return 2;
}

std::optional<std::vector<std::uint8_t>> readAll(const std::string& path) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

bool writeTo(FILE* file, const std::vector<std::uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

bool writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path == "-") return writeTo(stdout, bytes);
    // A file is replaced whole (a temporary file renamed over it); what is
    // no plain file (a link, a device, a pipe) is written through, never
    // replaced.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return AtomicFile::write(path, bytes.data(), bytes.size());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = writeTo(file, bytes);
    return std::fclose(file) == 0 && written;
}

// The plain bytes of an encrypted file; an empty file is empty, as in the game.
std::optional<std::vector<std::uint8_t>> decryptFile(const std::vector<std::uint8_t>& bytes, const Xxtea::Key& key) {
    if (bytes.empty()) return bytes;
    return Xxtea::decrypt(bytes, key);
}

int cannot(const char* what, const std::string& path) {
    std::fprintf(stderr, "velmora-save: cannot %s %s\n", what, path.c_str());
    return 1;
}

// Whether the file is encrypted: its name ends in ".x", or it is a damaged
// save the game kept aside under its name and ".damaged" or ".damaged-N".
bool isEncryptedOrKeptAside(const std::string& path) {
    const std::size_t at = path.rfind(kel::Storage::DAMAGED_SUFFIX);
    if (at != std::string::npos) {
        const std::size_t end = at + std::strlen(kel::Storage::DAMAGED_SUFFIX);
        const std::string rest = path.substr(end);
        const bool numbered =
            rest.size() > 1 && rest[0] == '-' && rest.find_first_not_of("0123456789", 1) == std::string::npos;
        if (rest.empty() || numbered) return FileUtilsCrypt::isFileEncrypted(path.substr(0, at));
    }
    return FileUtilsCrypt::isFileEncrypted(path);
}

int show(const std::string& path, const Xxtea::Key& key) {
    auto bytes = readAll(path);
    if (!bytes) return cannot("read", path);
    if (isEncryptedOrKeptAside(path)) {
        bytes = decryptFile(*bytes, key);
        if (!bytes) return cannot("decrypt (wrong key, or a damaged or unencrypted file)", path);
    }
    const kel::Storage::Table table = kel::Storage::parse(std::string(bytes->begin(), bytes->end()));
    if (!kel::Storage::hasEntries(table)) std::fprintf(stderr, "velmora-save: no entries in %s\n", path.c_str());
    const std::string text = kel::Storage::serializeSorted(table);
    return writeAll("-", std::vector<std::uint8_t>(text.begin(), text.end())) ? 0 : cannot("write", "-");
}

int decrypt(const std::string& in, const std::string& out, const Xxtea::Key& key) {
    auto bytes = readAll(in);
    if (!bytes) return cannot("read", in);
    auto plain = decryptFile(*bytes, key);
    if (!plain) return cannot("decrypt (wrong key, or a damaged or unencrypted file)", in);
    return writeAll(out, *plain) ? 0 : cannot("write", out);
}

int encrypt(const std::string& in, const std::string& out, const Xxtea::Key& key) {
    auto bytes = readAll(in);
    if (!bytes) return cannot("read", in);
    // An empty file stays empty, as the game writes it.
    const std::vector<std::uint8_t> cipher = bytes->empty() ? *bytes : Xxtea::encrypt(*bytes, key);
    return writeAll(out, cipher) ? 0 : cannot("write", out);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("a command is needed");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    const auto key = Xxtea::keyFromSetting(std::getenv(Xxtea::KEY_VARIABLE));
    if (!key) {
        std::fprintf(stderr, "velmora-save: %s must be exactly %zu bytes long\n", Xxtea::KEY_VARIABLE,
                     Xxtea::KEY_SETTING_LENGTH);
        return 2;
    }
    const std::string& command = args[0];
    if (command == "show") {
        if (args.size() != 2) return usageError("show takes one file");
        return show(args[1], *key);
    }
    if (command == "decrypt" || command == "encrypt") {
        if (args.size() != 3) return usageError((command + " takes an input and an output file").c_str());
        return command == "decrypt" ? decrypt(args[1], args[2], *key) : encrypt(args[1], args[2], *key);
    }
    return usageError(("unknown command '" + command + "'").c_str());
}
