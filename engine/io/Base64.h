#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

std::string base64Encode(const std::uint8_t* bytes, std::size_t size);
inline std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    return base64Encode(bytes.data(), bytes.size());
}

// Decodes `text` into `out`. Line breaks and blanks are skipped; padding is
// optional. Returns false (and leaves `out` empty) on any other character or
// on a length that no encoding produces.
bool base64Decode(std::string_view text, std::vector<std::uint8_t>& out);

} // namespace eng
