#pragma once
// Small text helpers of the toolkit.

#include <string>

namespace kel {

// An int as decimal text ("%i"): optional "-" followed by digits.
std::string intToString(int value);

// A float with `decimals` digits after the point ("%.<decimals>f"). Negative
// `decimals` count as 0.
std::string floatToString(float value, int decimals);

// Removes, in place, every byte from 0x00 to 0x20 (blanks and control bytes)
// at both ends. Bytes from 0x80 up are text and stay.
void trimString(std::string& text);

} // namespace kel
