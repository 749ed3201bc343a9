#pragma once
// The hero's damage at a hero level: it grows by a factor per level without bound, so it is
// worked out in floating point and held at the largest integer instead of wrapping.
#include <cstdint>

namespace ma {

/// floor(attack ^ (level − 1) × 5) as an integer, computed in single precision as the battle
/// does; a result beyond the 32-bit range is the largest 32-bit integer, and a result that is
/// negative or not a number is 0.
int32_t HeroDame(float attack, int level);

/// floor(dame × attack), held in the same range: the next level's damage as the shop shows it.
int32_t HeroDameNext(int32_t dame, float attack);

/// A float result of the damage formula made an integer: floored, saturated, never wrapped.
int32_t SaturatedDame(double value);

}  // namespace ma
