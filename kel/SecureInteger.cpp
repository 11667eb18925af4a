#include "kel/SecureInteger.h"

#include <random>

namespace kel {

namespace {

// The masks come from a generator of their own: drawing them from the shared
// random engine would change the game's random sequence with every write.
std::uint64_t nextMaskBits() {
    static std::uint64_t state = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t rotate(std::uint32_t v) { return (v << 13) | (v >> 19); }

} // namespace

void SecureInteger::set(int value) {
    const std::uint64_t bits = nextMaskBits();
    const auto plain = static_cast<std::uint32_t>(value);
    _maskA = static_cast<std::uint32_t>(bits);
    _maskB = static_cast<std::uint32_t>(bits >> 32);
    _valueA = plain ^ _maskA;
    _valueB = rotate(plain) ^ _maskB;
}

int SecureInteger::get() const {
    const std::uint32_t plain = _valueA ^ _maskA;
    if (rotate(plain) != (_valueB ^ _maskB)) return 0;
    return static_cast<int>(plain);
}

} // namespace kel
