// Fuzzes the storage file as the game reads it: decryption, then the
// store's parser; and the parser on the raw bytes, so that texts which do not
// decrypt exercise it too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Xxtea.h"
#include "kel/Storage.h"

namespace {

bool isPlainKey(const std::string& key) {
    for (unsigned char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void check(const std::string& text) {
    const kel::Storage::Table table = kel::Storage::parse(text);
    (void)kel::Storage::hasEntries(table);
    // What the store writes, it reads back the same, as long as every key is
    // one the store itself would write.
    for (const auto& [key, value] : table) {
        if (!isPlainKey(key)) return;
    }
    if (kel::Storage::parse(kel::Storage::serialize(table)) != table) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Xxtea::Key key = *Xxtea::keyFromSetting(nullptr);
    if (auto plain = Xxtea::decrypt(data, size, key)) check(std::string(plain->begin(), plain->end()));
    check(std::string(reinterpret_cast<const char*>(data), size));
    // Encrypting and decrypting gives the bytes back.
    const auto cipher = Xxtea::encrypt(data, size, key);
    const auto back = Xxtea::decrypt(cipher, key);
    if (!back || back->size() != size || (size && !std::equal(back->begin(), back->end(), data))) std::abort();
    return 0;
}
