#pragma once
// Coin amounts (balances, prices, rewards) are doubles that only ever hold whole, finite,
// non-negative numbers up to one ceiling. Every sum and product of the economy goes through
// these helpers, so an amount saturates at the ceiling instead of growing to infinity, and
// never turns negative or into not-a-number.
#include <cmath>

namespace ma::amounts {

/// The largest amount: far beyond any balance play can reach in years, and below 2^53, so
/// every whole amount up to it is exact in a double and prints as plain digits.
inline constexpr double kCeiling = 1e15;

/// `v` limited to 0..kCeiling; not-a-number is 0, +infinity the ceiling.
inline double clamp(double v) {
    if (!(v > 0)) return 0;  // also catches NaN
    return v < kCeiling ? v : kCeiling;
}

inline double add(double a, double b) {
    return clamp(clamp(a) + clamp(b));
}

/// `a` minus `b`, never below 0.
inline double subtract(double a, double b) {
    return clamp(clamp(a) - clamp(b));
}

/// `a` times a factor that comes from configuration or the player's multiplier; a negative
/// or non-finite factor pays nothing rather than something absurd.
inline double multiply(double a, double factor) {
    if (!std::isfinite(factor) || factor < 0) return 0;
    return clamp(clamp(a) * factor);
}

}  // namespace ma::amounts
