// Text helpers.

#include <gtest/gtest.h>

#include <climits>

#include "kel/StringUtils.h"

namespace {

TEST(IntToString, WritesDecimalText) {
    EXPECT_EQ(kel::intToString(0), "0");
    EXPECT_EQ(kel::intToString(250), "250");
    EXPECT_EQ(kel::intToString(-12), "-12");
    // INT_MIN has no positive int counterpart, so a conversion that negates the value first would
    // overflow.
    EXPECT_EQ(kel::intToString(INT_MIN), "-2147483648");
}

TEST(FloatToString, WritesTheGivenNumberOfDecimals) {
    EXPECT_EQ(kel::floatToString(0.7f, 2), "0.70");
    EXPECT_EQ(kel::floatToString(2.5f, 0), "2"); // the C library rounds to even
    EXPECT_EQ(kel::floatToString(-1.25f, 1), "-1.2");
    EXPECT_EQ(kel::floatToString(3.14159f, 3), "3.142");
    EXPECT_EQ(kel::floatToString(1e30f, 0).size(), 31u) << "large values do not overflow";
    // A negative number of decimals acts as zero, and 1.5 is then a tie that goes to the even 2.
    EXPECT_EQ(kel::floatToString(1.5f, -3), "2");
}

TEST(TrimString, RemovesBlanksAndControlBytesAtBothEnds) {
    // Bytes above 0x7f have to survive, though they compare below a blank where char is signed.
    // The explicit length keeps the leading zero byte in the text.
    const std::pair<std::string, std::string> cases[] = {
        {"  text \n", "text"},
        {std::string("\0\x01\x1f text\x20\r\n", 10), "text"},
        {"\xC3\xA4 inner  space \xC3\xA4", "\xC3\xA4 inner  space \xC3\xA4"},
        {" \t\r\n ", ""},
        {"", ""},
        {"\x7f", "\x7f"},
    };
    for (auto [text, expected] : cases) {
        std::string trimmed = text;
        kel::trimString(trimmed);
        EXPECT_EQ(trimmed, expected);
    }
}

} // namespace
