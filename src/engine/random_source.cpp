/*
 * Draws integers and reals from one engine, so the order of calls decides the values.
 */
#include "engine/random_source.h"

namespace ma {

int RandomSource::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // This distribution includes both its ends, hence the minus one.
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine_);
}

float RandomSource::range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    // 24 random bits mapped onto [0, 1] inclusive of both ends.
    uint64_t bits = engine_() >> 40;
    // The divisor is 16777215, the largest 24-bit value, so t can reach exactly 1.
    double t = static_cast<double>(bits) / static_cast<double>((1u << 24) - 1);
    return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * t);
}

double RandomSource::unit() {
    return std::generate_canonical<double, 53>(engine_);
}

}  // namespace ma
