/*
 * Reads and writes the typed saved keys through the shared store, and checks numbers on the way
 * out, so a bad stored number reads as a default or a limit. Such a read only warns; it leaves the
 * stored entry as it is. Plain set() on integer and float keys stores without a range check, so
 * values from outside go through setChecked(). The builder functions put a key together from its
 * prefix and number on each call, and PriceValue() keeps parsed prices until the store's revision
 * moves.
 */
#include "core/saved_keys.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/amounts.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma::keys {

namespace {

std::string rangeText(double lo, double hi) {
    return shortestNumberText(lo) + " to " + shortestNumberText(hi);
}

}  // namespace

int32_t IntKey::get() const {
    return get(fallback);
}
int32_t IntKey::get(int32_t otherDefault) const {
    const int32_t v = store().getInt(name, otherDefault);
    // An absent key comes back as otherDefault, which may itself lie outside lo..hi; the second
    // test lets it through without a warning.
    if (inRange(v) || v == otherDefault) return v;
    store().warnOnce(name, "The saved value of " + name + " (" + std::to_string(v) +
                               ") is outside " + rangeText(lo, hi) + "; using " +
                               std::to_string(otherDefault) + ".");
    return otherDefault;
}
void IntKey::set(int32_t value) const {
    store().setInt(name, value);
}
void IntKey::setChecked(int64_t value, const std::string& source) const {
    // The check runs on the 64-bit value before it is narrowed: 4294967297 is rejected here, where
    // a cast first would turn it into 1.
    if (inRange(value)) {
        set(static_cast<int32_t>(value));
        return;
    }
    log::warning(source + " gives " + name + " the value " + std::to_string(value) + ", outside " +
                 rangeText(lo, hi) + "; using " + std::to_string(fallback) + ".");
    set(fallback);
}

bool FlagKey::get() const {
    // Only 1 counts as set: a stored 2 reads as false even when the fallback is true.
    return store().getInt(name, fallback ? 1 : 0) == 1;
}
void FlagKey::set(bool value) const {
    store().setInt(name, value ? 1 : 0);
}

float FloatKey::get() const {
    return get(fallback);
}
float FloatKey::get(float otherDefault) const {
    const float v = store().getFloat(name, otherDefault);
    // NaN fails both comparisons, so it ends in the warning and the default.
    if (inRange(v) || v == otherDefault) return v;
    store().warnOnce(name, "The saved value of " + name + " (" + shortestNumberText(v) +
                               ") is outside " + rangeText(lo, hi) + "; using " +
                               shortestNumberText(otherDefault) + ".");
    return otherDefault;
}
void FloatKey::set(float value) const {
    store().setFloat(name, value);
}
void FloatKey::setChecked(double value, const std::string& source) const {
    // Compared as a double before narrowing, so 1e39, too large for a float, is rejected rather
    // than cast; NaN is rejected too.
    if (inRange(value)) {
        set(static_cast<float>(value));
        return;
    }
    log::warning(source + " gives " + name + " the value " + shortestNumberText(value) +
                 ", outside " + rangeText(lo, hi) + "; using " + shortestNumberText(fallback) +
                 ".");
    set(fallback);
}

std::string TextKey::get() const {
    return store().getString(name, fallback);
}
void TextKey::set(const std::string& value) const {
    store().setString(name, value);
}

double NumberTextKey::get() const {
    // The entry may hold an integer, a float or a text. All three are accepted and then pass the
    // same range checks below.
    auto stored = store().get(name);
    if (!stored) return fallback;
    double v = 0;
    std::string shown;
    if (auto* i = std::get_if<int32_t>(&*stored)) {
        v = *i;
        shown = std::to_string(*i);
    } else if (auto* f = std::get_if<float>(&*stored)) {
        v = *f;
        shown = shortestNumberText(*f);
    } else {
        const std::string& text = std::get<std::string>(*stored);
        // Only the first 40 characters are quoted, which keeps the log line short however long the
        // text is.
        shown = "\"" + text.substr(0, 40) + "\"";
        const char* end = text.data() + text.size();
        auto r = std::from_chars(text.data(), end, v);
        // An empty text also leaves r.ptr at the end, so whole is true; the error code is then
        // invalid_argument, and the not-a-number branch returns the fallback.
        const bool whole = r.ptr == end;
        if (whole && r.ec == std::errc::result_out_of_range) {
            // Too large (or too small) for a double: its sign decides.
            v = text.find('-') == std::string::npos ? amounts::kCeiling : -1;
        } else if (r.ec != std::errc{} || !whole) {
            // The whole text must be a number: "12abc" is not 12.
            store().warnOnce(name, "The saved value of " + name + " (" + shown +
                                       ") is not a number; using " + shortestNumberText(fallback) +
                                       ".");
            return fallback;
        }
    }
    // from_chars accepts "nan", and NaN < lo is false, so NaN needs its own test. The -1 set above
    // for a huge negative text is caught here for keys whose lo is 0 or more. A price of "0.5" is
    // below kMinPrice and reads as 160.
    if (std::isnan(v) || v < lo) {
        store().warnOnce(name, "The saved value of " + name + " (" + shown + ") is outside " +
                                   rangeText(lo, amounts::kCeiling) + "; using " +
                                   shortestNumberText(fallback) + ".");
        return fallback;
    }
    if (v > amounts::kCeiling) {
        store().warnOnce(name, "The saved value of " + name + " (" + shown +
                                   ") is above the ceiling of every amount; using " +
                                   shortestNumberText(amounts::kCeiling) + ".");
        return amounts::kCeiling;
    }
    return v;
}
void NumberTextKey::set(double value) const {
    if (std::isnan(value)) {
        log::error("Refused to save " + name + " as not-a-number; it keeps its value.");
        return;
    }
    // The key's own lower bound is applied after the clamp, so it has the last word: a price
    // cannot be saved below 1.
    const double saved = std::max(lo, amounts::clamp(value));
    if (saved != value)
        log::warning("The amount " + name + " (" + shortestNumberText(value) + ") is outside " +
                     rangeText(lo, amounts::kCeiling) + "; saved as " + shortestNumberText(saved) +
                     ".");
    store().setDoubleText(name, saved);
}

// The current time is not written back when the key is absent or unparsable, so until set() runs,
// later calls return later times.
DateTime DateTimeKey::get() const {
    std::string text = store().getString(name, "");
    if (text.empty()) return calendar().now();
    if (auto t = DateTime::parse(text)) return *t;
    log::warning("The saved date-time " + name + " (\"" + text + "\") does not parse; using now.");
    return calendar().now();
}
void DateTimeKey::set(DateTime value) const {
    store().setString(name, value.toText());
}

NumberTextKey Price(int id) {
    return {"Price" + std::to_string(id), kDefaultPrice, kMinPrice};
}
double PriceValue(int id) {
    // A store's revision changes with every write and never repeats, not even in a new store
    // (0 is never one), so a kept value is read again exactly when it may have changed.
    struct Kept {
        uint64_t revision = 0;
        double value = 0;
    };
    static std::array<Kept, 2> kept;
    // Ids 0 and 1 have a slot; any other id, negative ones included, is parsed on each call and
    // never indexes the array.
    if (id < 0 || id >= static_cast<int>(kept.size())) return std::trunc(Price(id).get());
    Kept& k = kept[static_cast<size_t>(id)];
    const uint64_t now = store().revision();
    if (k.revision != now) {
        // The truncated value is what is kept: a stored "184.7" gives 184 here, while
        // Price(id).get() still gives 184.7.
        k.value = std::trunc(Price(id).get());
        k.revision = now;
    }
    return k.value;
}
IntKey TimesBuy(int id) {
    return {"TimesBuy" + std::to_string(id), 0, 0, 100000000};
}
// The ratio is kept as text, so nothing here checks its range.
TextKey RatioBuy(int id) {
    return {"RatioBuy" + std::to_string(id), "1.15"};
}

// A hero without a saved price follows the list price passed in, even one above 1000000, because
// get() accepts its own default.
IntKey HeroPrice(int i, int listPrice) {
    return {"HeroPrice" + std::to_string(i), listPrice, 0, 1000000};
}
IntKey HeroSkillData(int i) {
    return {"HeroSkillData" + std::to_string(i), i == 1 ? 15 : i == 2 ? 10 : 0, 0, 1000};
}
TextKey HeroSkillStringData(int i, const std::string& listText) {
    return {"HeroSkillStringData" + std::to_string(i), listText};
}
IntKey InitPrice(int n) {
    static constexpr std::array<int32_t, 3> prices = {10, 20, 40};
    int32_t def = n >= 1 && n <= 3 ? prices[static_cast<size_t>(n - 1)] : 0;
    return {"InitPrice" + std::to_string(n), def, 0, 1000000};
}

namespace {
// Both tables are indexed by tier. With the upper bound exclusive, neighbouring tiers overlap up
// to tier 5: tier 0 covers 1 to 999 and tier 1 starts at 900. Tier 6 starts at 6000, just where
// tier 5 ends.
constexpr std::array<int32_t, 7> kMinRank = {1, 900, 1800, 2800, 3800, 4800, 6000};
constexpr std::array<int32_t, 7> kMaxRank = {1000, 2000, 3000, 4000, 5000, 6000, 200000};
}  // namespace

IntKey MinRank(int j) {
    // A tier outside 0 to 6 gets the default 0 here and in MaxRank, which makes an empty range
    // unless values are saved for it.
    int32_t def = j >= 0 && j < 7 ? kMinRank[static_cast<size_t>(j)] : 0;
    return {"MinRank" + std::to_string(j), def, 0, 100000000};
}
IntKey MaxRank(int j) {
    int32_t def = j >= 0 && j < 7 ? kMaxRank[static_cast<size_t>(j)] : 0;
    return {"MaxRank" + std::to_string(j), def, 0, 100000000};
}

int32_t GemRequiredForUpgrade() {
    // A valid saved GemRequired wins; otherwise the price of hero level 1 is used, which is 10
    // unless another InitPrice1 is saved.
    return GemRequired.get(InitPrice(1).get());
}

IntKey Hero(int id) {
    // The upper bound is the owned mark itself, so a stored 6 is out of range and reads as 0, not
    // owned.
    return {"Hero" + std::to_string(id), 0, 0, kHeroOwned};
}

}  // namespace ma::keys
