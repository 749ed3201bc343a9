// Stored numbers out of their sane range read as the default (amounts too large read as the
// ceiling), and amounts are saved saturated.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "core/amounts.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {
namespace {

// Checks how numbers are brought into range on their way into and out of the save store, and how
// amount arithmetic saturates. The fixture tests write raw values to the store and read them
// through the typed keys, or write through set or setChecked and inspect the raw store. The log
// search sees only recent lines, which the fixture clears before each test, so a match comes from
// the running test. The arithmetic test at the end needs no engine.
bool logged(const std::string& part) {
    for (const auto& line : log::recentLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The member engine is built before SetUp runs, so clearing the log also drops any lines written
// while it started. The keys and store() name no engine, so the tests rely on this one being
// alive. Stderr logging is a global switch, hence the reset in TearDown.
class KeyRanges : public ::testing::Test {
protected:
    void SetUp() override {
        log::setStderrEnabled(false);
        log::clearRecent();
    }
    void TearDown() override { log::setStderrEnabled(true); }
    Engine eng;
};

TEST_F(KeyRanges, AmountTextsOutOfRangeReadAsTheDefaultAndHugeOnesAsTheCeiling) {
    struct Case {
        const char* key;
        std::string text;
        double expected;
    } cases[] = {
        {"Coin", "-5", 0},
        {"Coin", "-1e308", 0},
        {"Coin", "nan", 0},
        {"Coin", "-inf", 0},
        {"Coin", "inf", amounts::kCeiling},
        {"Coin", "1e400", amounts::kCeiling},
        {"Coin", "1.4e85", amounts::kCeiling},
        {"Coin", "12345.5", 12345.5},
        {"Price0", "-1000", 160},
        {"Price0", "0", 160},
        {"Price0", "0.5", 160},
        {"Price0", "1e300", amounts::kCeiling},
        {"Price1", "183", 183},
    };
    for (const auto& c : cases) {
        store().setString(c.key, c.text);
        // A key other than Coin must be "Price" plus one digit: in "Price1" index 5 holds '1',
        // giving Price(1).
        const auto key = std::string(c.key) == "Coin" ? keys::Coin : keys::Price(c.key[5] - '0');
        EXPECT_EQ(key.get(), c.expected) << c.key << " = " << c.text;
    }
    EXPECT_TRUE(logged("The saved value of Coin")) << "each fallback is logged";
}

TEST_F(KeyRanges, AmountsAreSavedSaturatedAndNeverAsInfinityOrNotANumber) {
    struct Case {
        double value;
        std::string saved;
    } cases[] = {
        {1.4e85, "1000000000000000"},
        {std::numeric_limits<double>::infinity(), "1000000000000000"},
        {-73, "0"},
        {576, "576"},
    };
    for (const auto& c : cases) {
        keys::Coin.set(c.value);
        EXPECT_EQ(store().getString("Coin"), c.saved) << c.value;
    }
    // This relies on 576 being the last row above: the refused write must leave that value in
    // place.
    keys::Coin.set(std::nan(""));
    EXPECT_EQ(store().getString("Coin"), "576") << "not-a-number is refused, the value stays";
    // Saving clamps to the nearest bound, so -1000 becomes 1, whereas reading a stored -1000 gives
    // the default 160.
    keys::Price(0).set(-1000);
    EXPECT_EQ(store().getString("Price0"), "1") << "a price is at least one coin";
}

TEST_F(KeyRanges, NumbersOutOfTheirRangeReadAsTheDefault) {
    struct Case {
        const char* key;
        int32_t stored;
        int32_t expected;
    } cases[] = {
        {"stage1l", -500, 70}, {"stage1l", 500, 70},  {"stage1l", 45, 45},
        {"stage31l", 101, 20}, {"BossDame", -1, 120}, {"LevelHero", 0, 1},
        {"LevelHero", 51, 51}, {"Level", -3, 0},      {"CreateFull", 99, -1},
        {"Gem", -10, 0},       {"Sound", 7, 0},       {"DelayTimeFullAds", -60, 60},
    };
    for (const auto& c : cases) {
        store().setInt(c.key, c.stored);
        const keys::IntKey* key = nullptr;
        for (const auto* k :
             {&keys::stage1l, &keys::stage31l, &keys::BossDame, &keys::LevelHero, &keys::Level,
              &keys::CreateFull, &keys::Gem, &keys::Sound, &keys::DelayTimeFullAds})
            if (k->name == c.key) key = k;
        // A row whose key is not in the list above stops the test here, before the null pointer is
        // used.
        ASSERT_NE(key, nullptr) << c.key;
        EXPECT_EQ(key->get(), c.expected) << c.key << " = " << c.stored;
    }
    store().setFloat("pricex", 0.5f);
    EXPECT_FLOAT_EQ(keys::pricex.get(), 1.75f) << "prices never shrink";
    store().setFloat("stage1", -2.f);
    EXPECT_FLOAT_EQ(keys::stage1.get(), 2.f);
    EXPECT_TRUE(logged("The saved value of stage1l (-500) is outside 0 to 100; using 70."));
}

TEST_F(KeyRanges, ValuesFromOutsideAreStoredOnlyWhenInRange) {
    keys::stage1l.setChecked(-500, "The remote Logic");
    // The default 70 is stored in place of -500, which is neither clamped to 0 nor dropped; the -1
    // fallback would reveal a missing value.
    EXPECT_EQ(store().getInt("stage1l", -1), 70);
    EXPECT_TRUE(logged("The remote Logic gives stage1l the value -500"));
    keys::stage1l.setChecked(40, "The remote Logic");
    EXPECT_EQ(store().getInt("stage1l", -1), 40);
    keys::LevelShowAds.setChecked(100000000000LL, "The remote LevelShowFullAds");
    EXPECT_EQ(store().getInt("LevelShowAds", -1), 3);
    keys::pricex.setChecked(1e20, "The remote Logic");
    EXPECT_FLOAT_EQ(store().getFloat("pricex", 0), 1.75f);
}

TEST(AmountHelpers, SaturateAtTheCeilingAndNeverGoNegative) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(amounts::clamp(std::nan("")), 0);
    EXPECT_EQ(amounts::clamp(-1), 0);
    EXPECT_EQ(amounts::clamp(inf), amounts::kCeiling);
    EXPECT_EQ(amounts::add(amounts::kCeiling, amounts::kCeiling), amounts::kCeiling);
    EXPECT_EQ(amounts::subtract(100, 160), 0);
    EXPECT_EQ(amounts::multiply(1.4e85, 1.15), amounts::kCeiling);
    EXPECT_EQ(amounts::multiply(400, -500), 0);
    // An infinite factor gives 0, unlike an infinite amount, which clamp turns into the ceiling.
    EXPECT_EQ(amounts::multiply(400, inf), 0);
    EXPECT_EQ(amounts::multiply(160, 1.15), 160 * 1.15);
    // The bound is 2 to the power 53, up to which a double holds every whole number exactly.
    EXPECT_LT(amounts::kCeiling, 9007199254740992.0) << "every whole amount is exact";
}

}  // namespace
}  // namespace ma
