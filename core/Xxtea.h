#pragma once
// The XXTEA cipher (corrected block TEA) over a whole byte buffer, and the key
// of the game's encrypted files. The game's file utility, the key-value store
// and the tools (velmora-save, the asset compiler) share this one unit.
//
// Byte form: the plain bytes are packed into little-endian 32-bit words, the
// last one padded with zero bytes, and a word holding the plain length is
// appended, so n = ceil(length / 4) + 1 words; they are enciphered as one
// block (delta 0x9E3779B9, 6 + 52 / n cycles) and written back little-endian:
// 4 × n bytes. A single word (empty plain text) is left as it is.
//
// The key: 16 bytes, the first 8 of which come from the setting (below), the
// other 8 zero. Pure functions, safe from any thread as long as nobody changes
// the environment meanwhile.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Xxtea {
public:
    using Key = std::array<std::uint8_t, 16>;

    // The environment variable that replaces the built-in key: exactly 8
    // bytes. It is a setting and not a command-line option, because other
    // users of the machine can read a process's command line.
    static constexpr const char* KEY_VARIABLE = "VELMORA_STORAGE_KEY";
    static constexpr std::size_t KEY_SETTING_LENGTH = 8;

    Xxtea() = delete;

    static std::vector<std::uint8_t> encrypt(const std::uint8_t* bytes, std::size_t size, const Key& key);
    static std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& bytes, const Key& key) {
        return encrypt(bytes.data(), bytes.size(), key);
    }
    // The plain bytes, or nothing when the cipher text is not a whole number
    // of words (at least one) or its length word does not fit the word count
    // n (4n - 7 <= length <= 4n - 4): a wrong key, a truncated or damaged
    // file, or a file that was never encrypted.
    static std::optional<std::vector<std::uint8_t>> decrypt(const std::uint8_t* bytes, std::size_t size,
                                                            const Key& key);
    static std::optional<std::vector<std::uint8_t>> decrypt(const std::vector<std::uint8_t>& bytes, const Key& key) {
        return decrypt(bytes.data(), bytes.size(), key);
    }

    // The key for a setting's value: the built-in key when `setting` is null,
    // the setting's 8 bytes followed by 8 zero bytes when it has exactly 8
    // bytes, nothing otherwise.
    static std::optional<Key> keyFromSetting(const char* setting);
    // The key of the game's files from the environment (read at every call,
    // so a changed setting counts at once). An invalid setting is reported
    // once on stderr, never its value, and the built-in key is used.
    static Key fileKey();
    // Whether the environment's setting is absent or valid.
    static bool isKeySettingValid();

private:
    static std::string _builtInKey();
};
