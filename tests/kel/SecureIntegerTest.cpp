// The tamper-guarded integer.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "kel/SecureInteger.h"

namespace {

// Looks for the bytes of the value at every offset of the object, aligned or not, so a copy in any
// member is found.
bool containsPlainValue(const kel::SecureInteger& guarded, int value) {
    unsigned char bytes[sizeof guarded];
    std::memcpy(bytes, &guarded, sizeof guarded);
    for (std::size_t i = 0; i + sizeof value <= sizeof bytes; ++i) {
        if (std::memcmp(bytes + i, &value, sizeof value) == 0) return true;
    }
    return false;
}

TEST(SecureInteger, HoldsEveryValue) {
    EXPECT_EQ(kel::SecureInteger().get(), 0);
    for (int value : {0, 1, -1, 250, INT_MAX, INT_MIN}) {
        kel::SecureInteger guarded(value);
        EXPECT_EQ(guarded.get(), value);
        // Halving gives a second value of the same sign or zero: -1 becomes 0 and INT_MIN becomes
        // -1073741824.
        guarded.set(value / 2);
        EXPECT_EQ(guarded.get(), value / 2);
        const kel::SecureInteger copy = guarded;
        EXPECT_EQ(copy.get(), value / 2);
    }
}

TEST(SecureInteger, KeepsNoPlainCopyInMemory) {
    // The masks are random; over many values a plain copy would show up.
    int shown = 0;
    // Each hit adds one to the count. A random mask may match by chance, so one hit in the hundred
    // is allowed.
    for (int value = 1000; value < 1100; ++value) shown += containsPlainValue(kel::SecureInteger(value), value);
    EXPECT_LE(shown, 1);
}

TEST(SecureInteger, AValueChangedFromOutsideReadsAsZero) {
    kel::SecureInteger guarded(500);
    unsigned char bytes[sizeof guarded];
    std::memcpy(bytes, &guarded, sizeof guarded);
    // Flips a single bit in the object's last byte, which get() must notice and answer with 0
    // instead of a wrong number.
    bytes[sizeof bytes - 1] ^= 0x40;
    std::memcpy(static_cast<void*>(&guarded), bytes, sizeof guarded);
    EXPECT_EQ(guarded.get(), 0);
    guarded.set(7);
    EXPECT_EQ(guarded.get(), 7) << "a new value heals it";
}

} // namespace
