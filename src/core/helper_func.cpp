#include "core/helper_func.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

namespace {

// Divisors of the suffix tiers as literals: 10^(3k) computed with pow is not always the
// nearest double, and the tier boundaries must be exact.
constexpr std::array<double, 31> kTierDivisor = {
    1,    1e3,  1e6,  1e9,  1e12, 1e15, 1e18, 1e21, 1e24, 1e27, 1e30, 1e33, 1e36, 1e39, 1e42, 1e45,
    1e48, 1e51, 1e54, 1e57, 1e60, 1e63, 1e66, 1e69, 1e72, 1e75, 1e78, 1e81, 1e84, 1e87, 1e90};

std::string tierSuffix(int k) {
    static constexpr std::array<const char*, 4> big = {"K", "M", "B", "T"};
    if (k <= 4) return big[static_cast<size_t>(k - 1)];
    return std::string(1, static_cast<char>('a' + (k - 5)));
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

void HelperFunc::SetCulture(NumberCulture c) {
    if (c.decimalSeparator != '.' && c.decimalSeparator != ',') {
        log::warning(
            "A number culture needs \".\" or \",\" as its decimal separator; keeping \".\".");
        c.decimalSeparator = '.';
    }
    culture = c;
}

std::string HelperFunc::toFixed(double number, unsigned decimals) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
    if (decimals > 15) decimals = 15;

    // The exact decimal digits well past the wanted ones, then rounded half away from zero by
    // hand: printf alone rounds exact halves to even (998.5 would give 998).
    // Finite doubles have at most 309 integer digits; 15 + 25 decimals fit easily.
    const int extra = 25;
    // to_chars writes what printf's "%.*f" writes, several times faster (coin texts are
    // formatted on every hit of a battle).
    std::array<char, 512> buf{};
    auto written = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(number),
                                 std::chars_format::fixed, static_cast<int>(decimals) + extra);
    std::string digits(buf.data(), written.ptr);

    size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string frac = digits.substr(dot + 1);
    bool roundUp = frac[decimals] >= '5';
    std::string kept = whole + frac.substr(0, decimals);
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<size_t>(i)];
    }
    whole = kept.substr(0, kept.size() - decimals);
    frac = kept.substr(kept.size() - decimals);

    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += culture.groupSeparator;
        grouped += whole[i];
    }
    std::string text = grouped;
    if (decimals > 0) text += culture.decimalSeparator + frac;
    bool allZero = kept.find_first_not_of('0') == std::string::npos;
    if (number < 0 && !allZero) text.insert(text.begin(), '-');
    return text;
}

std::string HelperFunc::Convert(const std::string& value) {
    char sep = value.find('.') != std::string::npos ? '.' : ',';
    auto parts = split(value, sep);
    if (parts.size() < 2) return value;
    if (parts[1] == "0" || parts[0].size() > 2) return parts[0];
    return value;
}

std::string HelperFunc::ConvertCoin(double coin) {
    // Every hit of a battle writes its amount and refreshes the balance and both prices,
    // mostly the same few numbers again and again. The text depends on the number and the
    // culture alone, so the last few are kept, found by the number's bits (0 and -0, and each
    // NaN, are entries of their own) and the separators they were written with.
    struct Recent {
        uint64_t bits = 0;
        char group = 0, decimal = 0;  ///< 0: the entry is empty
        std::string text;
    };
    thread_local std::array<Recent, 4> recent;
    thread_local size_t next = 0;
    const auto bits = std::bit_cast<uint64_t>(coin);
    for (const Recent& r : recent)
        if (r.decimal != 0 && r.bits == bits && r.group == culture.groupSeparator &&
            r.decimal == culture.decimalSeparator)
            return r.text;
    Recent& r = recent[next];
    next = (next + 1) % recent.size();
    r = {bits, culture.groupSeparator, culture.decimalSeparator, coinText(coin)};
    return r.text;
}

std::string HelperFunc::coinText(double coin) {
    if (!(coin >= 1000)) return toFixed(coin, 0);  // also negative amounts and NaN
    int k = 1;
    while (k < 30 && !(coin < kTierDivisor[static_cast<size_t>(k + 1)])) ++k;
    double quotient = coin / kTierDivisor[static_cast<size_t>(k)];
    return Convert(toFixed(quotient, 1)) + tierSuffix(k);
}

double HelperFunc::GetPrice(int id) {
    return keys::PriceValue(id);
}

float HelperFunc::Random(double min, double max) {
    return static_cast<float>(min + (max - min) * random().unit());
}

}  // namespace ma
