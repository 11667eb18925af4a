#include "kel/StringUtils.h"

#include <cstdio>

namespace kel {

std::string intToString(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    return buffer;
}

std::string floatToString(float value, int decimals) {
    if (decimals < 0) decimals = 0;
    // Up to 38 integer digits, the point, the decimals and a sign; ask for the
    // length first so that large precisions cannot overflow a fixed buffer.
    const double v = value;
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, v);
    return text;
}

void trimString(std::string& text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t end = text.size();
    while (end > 0 && blank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && blank(text[begin])) ++begin;
    text.erase(end);
    text.erase(0, begin);
}

} // namespace kel
