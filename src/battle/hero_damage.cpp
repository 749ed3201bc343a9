/*
 * Computes both damage formulas in single precision and passes their results through
 * SaturatedDame, which makes them whole numbers from 0 to the int32_t maximum.
 */
#include "battle/hero_damage.h"

#include <cmath>
#include <limits>

namespace ma {

int32_t SaturatedDame(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    const double floored = std::floor(value);
    // Tested before the cast, because converting a double outside the int32_t range is undefined
    // behaviour.
    if (floored >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(floored);
}

int32_t HeroDame(float attack, int level) {
    const float grown = std::pow(attack, static_cast<float>(level - 1)) * 5.f;
    return SaturatedDame(static_cast<double>(grown));
}

int32_t HeroDameNext(int32_t dame, float attack) {
    return SaturatedDame(static_cast<double>(static_cast<float>(dame) * attack));
}

}  // namespace ma
