#pragma once
// The shared random engine: uniform integers and reals from one seedable
// generator. Main thread only.

#include <cstdint>
#include <random>

namespace eng {

class RandomEngine {
public:
    static std::mt19937& generator();
    static void seed(std::uint32_t seed);
};

// A uniform integer in [min, max], both included.
int randomInt(int min, int max);
// A uniform real in [min, max).
float randomReal(float min, float max);
double randomReal(double min, double max);

} // namespace eng
