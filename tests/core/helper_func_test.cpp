/*
 * Pins the exact results of the number helpers: compact coin texts, grouped fixed decimals,
 * trimmed decimals, saved prices and seeded random numbers. The culture, given as grouping sign
 * and then decimal sign, is shared state that outlives a test, so a test that sets it holds a
 * CultureGuard. The price and random tests create an Engine first and then call the helpers
 * without passing it.
 */
#include "core/helper_func.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "core/amounts.h"
#include "engine/engine.h"

namespace ma {
namespace {

// Restores the default culture however a test ends.
struct CultureGuard {
    // Read when the guard is built, so the guard must be declared before the first SetCulture;
    // otherwise it would restore the test's own culture.
    NumberCulture saved = HelperFunc::Culture();
    ~CultureGuard() { HelperFunc::SetCulture(saved); }
};

struct CoinCase {
    double coin;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CoinCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CoinCase& c, std::ostream* os) {
    *os << c.coin << " -> " << c.text;
}

class ConvertCoinTable : public ::testing::TestWithParam<CoinCase> {};

TEST_P(ConvertCoinTable, CompactText) {
    CultureGuard guard;
    HelperFunc::SetCulture({',', '.'});
    EXPECT_EQ(HelperFunc::ConvertCoin(GetParam().coin), GetParam().text) << GetParam().coin;
}

// The unit is chosen before rounding: 999.5 becomes "1,000", not "1K", and 999950 is 999.95K,
// which rounds to "1,000K", not "1M". Letters start with a at 1e15 and move on every three powers
// of ten, so 1e87, 24 steps later, is y. After z there is no further unit and the number itself
// grows, as in "2,000z" for 2e93.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ConvertCoinTable,
    ::testing::Values(CoinCase{0, "0"}, CoinCase{999, "999"}, CoinCase{-5000, "-5,000"},
                      CoinCase{999.5, "1,000"}, CoinCase{999.99, "1,000"}, CoinCase{998.5, "999"},
                      CoinCase{1000, "1K"}, CoinCase{1500, "1.5K"}, CoinCase{12345, "12.3K"},
                      CoinCase{123456, "123K"}, CoinCase{2500000, "2.5M"}, CoinCase{3e9, "3B"},
                      CoinCase{4.2e12, "4.2T"}, CoinCase{1e15, "1a"}, CoinCase{2e18, "2b"},
                      CoinCase{1e87, "1y"}, CoinCase{5e90, "5z"}, CoinCase{2e93, "2,000z"},
                      CoinCase{999950, "1,000K"}, CoinCase{999999.99, "1,000K"},
                      CoinCase{1e6, "1M"}));

TEST(HelperFunc, ConvertCoinGivesTheSameTextWhateverWasWrittenBefore) {
    // Recent texts are kept: neighbours that differ in the last digits, numbers seen in
    // another culture, and more numbers than are kept, in changing orders.
    CultureGuard guard;
    struct Case {
        double coin;
        const char* dotText;    ///< with "," grouping and "." decimals
        const char* commaText;  ///< with "." grouping and "," decimals
    };
    // 1050 and 1049.99999999 fall on either side of a rounding step, 1.1K against 1K, so a kept
    // text must not be shared between numbers that are merely close. NaN is unequal even to
    // itself, so a lookup by == would never find it.
    const Case cases[] = {
        {1050, "1.1K", "1,1K"},       {1049.99999999, "1K", "1K"}, {1500, "1.5K", "1,5K"},
        {-5000, "-5,000", "-5.000"},  {999.5, "1,000", "1.000"},   {12345, "12.3K", "12,3K"},
        {std::nan(""), "NaN", "NaN"}, {2.5e6, "2.5M", "2,5M"},     {1049.99999999, "1K", "1K"},
        {1050, "1.1K", "1,1K"},
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Forwards, backwards, then every other one and back.
            const size_t at = round == 0   ? i
                              : round == 1 ? std::size(cases) - 1 - i
                                           : (i * 3) % std::size(cases);
            const Case& c = cases[at];
            // Returning to the first culture shows that a text kept from the other one is not
            // handed out with the wrong signs.
            for (bool comma : {false, true, false}) {
                SCOPED_TRACE(std::to_string(c.coin) + (comma ? " comma" : " dot"));
                HelperFunc::SetCulture(comma ? NumberCulture{'.', ','} : NumberCulture{',', '.'});
                EXPECT_EQ(HelperFunc::ConvertCoin(c.coin), comma ? c.commaText : c.dotText);
            }
        }
    }
}

TEST(HelperFunc, CommaDecimalCulture) {
    CultureGuard guard;
    HelperFunc::SetCulture({'.', ','});
    EXPECT_EQ(HelperFunc::ConvertCoin(1500), "1,5K");
    EXPECT_EQ(HelperFunc::ConvertCoin(123456), "123K");
    EXPECT_EQ(HelperFunc::ConvertCoin(1000), "1K");
    EXPECT_EQ(HelperFunc::ConvertCoin(-5000), "-5.000");
    EXPECT_EQ(HelperFunc::toFixed(1234.56, 1), "1.234,6");
}

TEST(HelperFunc, ToFixedGroupsAndRoundsHalvesAwayFromZero) {
    CultureGuard guard;
    HelperFunc::SetCulture({',', '.'});
    struct Case {
        double number;
        unsigned decimals;
        const char* text;
    };
    // Grouping has to follow rounding: 999.95 with one decimal carries over to 1000.0 and only
    // then needs its separator. A result that rounds to zero loses its minus, so -0.4 gives "0".
    const Case cases[] = {
        {0, 0, "0"},    {0, 2, "0.00"},  {12, 1, "12.0"},    {1234567.891, 2, "1,234,567.89"},
        {2.5, 0, "3"},  {-2.5, 0, "-3"}, {0.25, 1, "0.3"},   {999.95, 1, "1,000.0"},
        {-0.4, 0, "0"}, {123, 0, "123"}, {1000, 0, "1,000"}, {100000, 0, "100,000"}};
    for (const auto& c : cases)
        EXPECT_EQ(HelperFunc::toFixed(c.number, c.decimals), c.text)
            << c.number << " N" << c.decimals;
}

TEST(HelperFunc, ConvertDropsUselessDecimals) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Convert works on the text alone, and either sign can mark the decimals. A zero decimal goes,
    // and after three digits any decimal is cut without rounding: "123.5" gives "123". In
    // "1,000.0" the grouping stays and just the ".0" is removed.
    const Case cases[] = {{"1.0", "1"},         {"1.5", "1.5"}, {"12.3", "12.3"}, {"123.5", "123"},
                          {"1,000.0", "1,000"}, {"1,5", "1,5"}, {"1,0", "1"},     {"123,5", "123"},
                          {"42", "42"},         {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(HelperFunc::Convert(c.in), c.out) << c.in;
}

TEST(HelperFunc, GetPriceReadsTheSavedTextTruncated) {
    Engine eng;
    EXPECT_EQ(HelperFunc::GetPrice(1), 160);
    EXPECT_EQ(HelperFunc::GetPrice(0), 160);
    // The key is "Price" followed by the id. Truncation gives 459 here, where rounding would give
    // 460.
    store().setString("Price1", "459.5");
    EXPECT_EQ(HelperFunc::GetPrice(1), 459);
    EXPECT_EQ(HelperFunc::GetPrice(0), 160) << "price ids are separate keys";
    store().setString("Price0", "not a number");
    EXPECT_EQ(HelperFunc::GetPrice(0), 160) << "an unparsable text reads as the default";
    // Number parsers commonly accept "inf", so unlike the text above it does not fall back to 160
    // but has to be limited.
    store().setString("Price0", "inf");
    EXPECT_EQ(HelperFunc::GetPrice(0), amounts::kCeiling)
        << "no price can be infinite: one past every amount is the ceiling";
}

TEST(HelperFunc, RandomStaysInItsRangeAndFollowsTheSeed) {
    std::vector<float> first;
    {
        // The inner block ends this engine before the next one is created, so the second run draws
        // from a fresh generator. The same seed must repeat the sequence exactly, which is why the
        // floats are compared with plain equality.
        Engine eng({.seed = 7});
        for (int i = 0; i < 1000; ++i) {
            float v = HelperFunc::Random(2, 5);
            ASSERT_GE(v, 2.f);
            ASSERT_LE(v, 5.f);
            first.push_back(v);
        }
    }
    Engine again({.seed = 7});
    for (float v : first) EXPECT_EQ(HelperFunc::Random(2, 5), v);
}

}  // namespace
}  // namespace ma
