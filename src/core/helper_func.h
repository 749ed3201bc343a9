#pragma once
// Number texts for every coin label (compact suffixes, grouped digits) and the unit price
// reader shared by the screens.
#include <string>

namespace ma {

/// Separators used for number texts; the decimal separator is "." or ",".
struct NumberCulture {
    char groupSeparator = ',';
    char decimalSeparator = '.';
};

class HelperFunc {
public:
    /// 999 -> "999", 1500 -> "1.5K", 123456 -> "123K", 1e15 -> "1a", 5e90 -> "5z".
    static std::string ConvertCoin(double coin);
    /// Grouped fixed-point text with exactly `decimals` decimals, halves rounded away from
    /// zero: toFixed(-5000, 0) -> "-5,000", toFixed(999.95, 1) -> "1,000.0".
    static std::string toFixed(double number, unsigned decimals);
    /// Drops the decimal piece of a one-decimal text when it is "0" or when the integer
    /// piece already has three or more characters.
    static std::string Convert(const std::string& value);
    /// The saved price of price id `id` (0 range, 1 melee), truncated toward zero.
    static double GetPrice(int id);
    /// Uniform value in [min, max) from the game's seeded random source.
    static float Random(double min, double max);

    static const NumberCulture& Culture() { return culture; }
    static void SetCulture(NumberCulture c);

private:
    /// ConvertCoin's text, worked out afresh.
    static std::string coinText(double coin);
    static inline NumberCulture culture{};
};

}  // namespace ma
