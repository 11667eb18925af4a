/*
 * Encrypts and decrypts byte buffers with XXTEA and works out the key for the game's files.
 * encrypt() packs bytes into words, appends the length and enciphers the whole block; decrypt()
 * reverses this and uses the recovered length to judge whether the result is plausible. fileKey()
 * supplies the key from the environment or falls back to the built-in one.
 */
#include "core/Xxtea.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace {

constexpr std::uint32_t DELTA = 0x9E3779B9u;

// Both directions must feed this the same sum, neighbours and position for a given word, or the
// subtraction in decipher() does not undo the addition in encipher(). Unsigned wrap-around is part
// of the arithmetic.
inline std::uint32_t mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::uint32_t p, std::uint32_t e,
                        const std::uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encipher(std::uint32_t* v, std::uint32_t n, const std::uint32_t* k) {
    if (n < 2) return;
    // Short blocks get more cycles: 32 for two words, 6 from 53 words on. z starts as the last
    // word because the block is treated as a ring.
    std::uint32_t rounds = 6 + 52 / n, sum = 0, z = v[n - 1], y;
    do {
        sum += DELTA;
        const std::uint32_t e = (sum >> 2) & 3;
        std::uint32_t p;
        for (p = 0; p < n - 1; ++p) {
            y = v[p + 1];
            // z takes the word's new value, so each change carries into the next word.
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        y = v[0];
        // p has left the loop as n - 1, the position of the last word, whose right neighbour is
        // the first.
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    } while (--rounds);
}

void decipher(std::uint32_t* v, std::uint32_t n, const std::uint32_t* k) {
    if (n < 2) return;
    // Starts from the sum encipher() ended with, modulo 2^32, and counts down.
    std::uint32_t rounds = 6 + 52 / n, sum = rounds * DELTA, y = v[0], z;
    do {
        const std::uint32_t e = (sum >> 2) & 3;
        std::uint32_t p;
        // Runs backwards so that each word is restored while its neighbours hold the values they
        // had when it was enciphered.
        for (p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= DELTA;
    } while (--rounds);
}

// Built from shifts, so the byte order is the same on any processor and the pointer needs no
// alignment.
std::uint32_t loadWord(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void storeWord(std::uint8_t* b, std::uint32_t w) {
    b[0] = static_cast<std::uint8_t>(w);
    b[1] = static_cast<std::uint8_t>(w >> 8);
    b[2] = static_cast<std::uint8_t>(w >> 16);
    b[3] = static_cast<std::uint8_t>(w >> 24);
}

std::array<std::uint32_t, 4> keyWords(const Xxtea::Key& key) {
    return {loadWord(&key[0]), loadWord(&key[4]), loadWord(&key[8]), loadWord(&key[12])};
}

} // namespace

// An empty result means only that the size was refused, since even empty input yields the four
// bytes of its length word.
std::vector<std::uint8_t> Xxtea::encrypt(const std::uint8_t* bytes, std::size_t size, const Key& key) {
    // The length word holds 32 bits; larger buffers are not files of ours.
    if (size > 0xFFFFFFF0u) return {};
    // Five bytes need two data words, and with the length word that makes three, or 12 bytes of
    // output.
    const std::size_t dataWords = (size + 3) / 4;
    const auto n = static_cast<std::uint32_t>(dataWords + 1);
    std::vector<std::uint32_t> words(n, 0);
    for (std::size_t i = 0; i < size; ++i) words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
    words[n - 1] = static_cast<std::uint32_t>(size);
    const auto k = keyWords(key);
    encipher(words.data(), n, k.data());
    std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) storeWord(&out[4 * i], words[i]);
    return out;
}

std::optional<std::vector<std::uint8_t>> Xxtea::decrypt(const std::uint8_t* bytes, std::size_t size, const Key& key) {
    if (size == 0 || size % 4 != 0 || size / 4 > 0xFFFFFFFFu) return std::nullopt;
    const auto n = static_cast<std::uint32_t>(size / 4);
    std::vector<std::uint32_t> words(n);
    for (std::uint32_t i = 0; i < n; ++i) words[i] = loadWord(bytes + 4 * static_cast<std::size_t>(i));
    const auto k = keyWords(key);
    decipher(words.data(), n, k.data());
    // 64 bits wide, so that adding to a garbage length near the 32-bit limit cannot wrap round and
    // pass the check.
    const std::uint64_t length = words[n - 1];
    const std::uint64_t capacity = 4ull * n;
    // Three words give a capacity of 12 and accept lengths 5 to 8, exactly those that encrypt()
    // packs into two data words.
    if (length + 7 < capacity || length + 4 > capacity) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return out;
}

std::string Xxtea::_builtInKey() {
    // Put together one character at a time rather than kept as one literal.
    std::string key(1, 'v');
    key += 'E';
    key += '1';
    key += 'm';
    key += '0';
    key += 'R';
    key += 'a';
    key += '#';
    return key;
}

std::optional<Xxtea::Key> Xxtea::keyFromSetting(const char* setting) {
    const std::string text = setting ? std::string(setting) : _builtInKey();
    // Only a null setting selects the built-in key; one that is present but of the wrong length is
    // refused.
    if (text.size() != KEY_SETTING_LENGTH) return std::nullopt;
    Key key{};
    std::memcpy(key.data(), text.data(), KEY_SETTING_LENGTH);
    return key;
}

bool Xxtea::isKeySettingValid() { return keyFromSetting(std::getenv(KEY_VARIABLE)).has_value(); }

Xxtea::Key Xxtea::fileKey() {
    if (auto fromSetting = keyFromSetting(std::getenv(KEY_VARIABLE))) return *fromSetting;
    static bool reported = false;
    if (!reported) {
        reported = true;
        eng::log("%s must be exactly %zu bytes long; the built-in key is used", KEY_VARIABLE, KEY_SETTING_LENGTH);
    }
    // Dereferenced unchecked, so the built-in key has to stay exactly KEY_SETTING_LENGTH bytes
    // long.
    return *keyFromSetting(nullptr);
}
