/*
 * Converts bytes to Base64 text and back with two compile-time tables: ALPHABET maps a 6-bit value
 * to its character, and TABLE, built from it, maps a character back. The encoder works in groups
 * of three bytes, while the decoder takes one character at a time into a bit buffer and judges the
 * length at the end.
 */
#include "engine/io/Base64.h"

#include <array>

namespace eng {

namespace {
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts ALPHABET: 'A' gets 0, '/' gets 63, and -1 marks every byte value outside it. With 256
// entries, any unsigned char is a valid index.
constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto TABLE = makeTable();
} // namespace

std::string base64Encode(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    // One or two bytes are left over. "Ma" (4D 61) makes v = 0x4D6100, hence the indices 19, 22
    // and 4 and the text "TWE=".
    if (i < size) {
        std::uint32_t v = bytes[i] << 16;
        if (i + 1 < size) v |= bytes[i + 1] << 8;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += i + 1 < size ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = TABLE[static_cast<unsigned char>(c)];
        if (v < 0 || padding > 0) { // a symbol after padding is malformed too
            out.clear();
            return false;
        }
        ++symbols;
        // Bits already written drop off the top of the unsigned buffer; only the lowest `bits` are
        // still waiting.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // One symbol alone carries less than a byte; more than two "=" never occur.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace eng
