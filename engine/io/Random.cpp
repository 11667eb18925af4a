/*
 * Draws every number from one Mersenne Twister, seeded from the system at first use, so a call in
 * one place shifts the sequence for all others.
 */
#include "engine/io/Random.h"

#include <utility>

namespace eng {

std::mt19937& RandomEngine::generator() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}

// Restarts the sequence: the same seed and the same calls give the same numbers.
void RandomEngine::seed(std::uint32_t seed) { generator().seed(seed); }

int randomInt(int min, int max) {
    // The distribution requires min <= max, so reversed bounds are swapped.
    if (min > max) std::swap(min, max);
    return std::uniform_int_distribution<int>(min, max)(RandomEngine::generator());
}

float randomReal(float min, float max) {
    // An empty range returns its bound without advancing the generator.
    if (min == max) return min;
    if (min > max) std::swap(min, max);
    return std::uniform_real_distribution<float>(min, max)(RandomEngine::generator());
}

double randomReal(double min, double max) {
    if (min == max) return min;
    if (min > max) std::swap(min, max);
    return std::uniform_real_distribution<double>(min, max)(RandomEngine::generator());
}

} // namespace eng
