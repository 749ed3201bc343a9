#pragma once
// The game's one seeded random source. Integer draws exclude the top; real draws include
// both ends, so a percent roll against max can land on max itself.
#include <cstdint>
#include <random>

namespace ma {

class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 1) : engine_(seed) {}
    void reseed(uint64_t seed) { engine_.seed(seed); }

    /// Uniform integer in [minInclusive, maxExclusive); returns min when the range is empty.
    int range(int minInclusive, int maxExclusive);
    /// Uniform real in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    /// Uniform real in [0, 1).
    double unit();

private:
    std::mt19937_64 engine_;
};

}  // namespace ma
