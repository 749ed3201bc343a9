#include "core/saved_keys.h"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"

namespace ma::keys {

int32_t IntKey::get() const {
    return store().getInt(name, fallback);
}
int32_t IntKey::get(int32_t otherDefault) const {
    return store().getInt(name, otherDefault);
}
void IntKey::set(int32_t value) const {
    store().setInt(name, value);
}

bool FlagKey::get() const {
    return store().getInt(name, fallback ? 1 : 0) == 1;
}
void FlagKey::set(bool value) const {
    store().setInt(name, value ? 1 : 0);
}

float FloatKey::get() const {
    return store().getFloat(name, fallback);
}
float FloatKey::get(float otherDefault) const {
    return store().getFloat(name, otherDefault);
}
void FloatKey::set(float value) const {
    store().setFloat(name, value);
}

std::string TextKey::get() const {
    return store().getString(name, fallback);
}
void TextKey::set(const std::string& value) const {
    store().setString(name, value);
}

double NumberTextKey::get() const {
    auto stored = store().get(name);
    if (!stored) return fallback;
    if (auto* i = std::get_if<int32_t>(&*stored)) return *i;
    if (auto* f = std::get_if<float>(&*stored)) return *f;
    const std::string& text = std::get<std::string>(*stored);
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a finite number: "12abc" is not 12, and no price or balance can
    // be "inf" or "nan".
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        log::warning("The saved value of " + name + " (\"" + text + "\") is not a number; using " +
                     shortestNumberText(fallback) + ".");
        return fallback;
    }
    return v;
}
void NumberTextKey::set(double value) const {
    store().setDoubleText(name, value);
}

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
    return {"Price" + std::to_string(id), kDefaultPrice};
}
IntKey TimesBuy(int id) {
    return {"TimesBuy" + std::to_string(id), 0};
}
TextKey RatioBuy(int id) {
    return {"RatioBuy" + std::to_string(id), "1.15"};
}

IntKey HeroPrice(int i, int listPrice) {
    return {"HeroPrice" + std::to_string(i), listPrice};
}
IntKey HeroSkillData(int i) {
    return {"HeroSkillData" + std::to_string(i), i == 1 ? 15 : i == 2 ? 10 : 0};
}
TextKey HeroSkillStringData(int i, const std::string& listText) {
    return {"HeroSkillStringData" + std::to_string(i), listText};
}
IntKey InitPrice(int n) {
    static constexpr std::array<int32_t, 3> prices = {10, 20, 40};
    int32_t def = n >= 1 && n <= 3 ? prices[static_cast<size_t>(n - 1)] : 0;
    return {"InitPrice" + std::to_string(n), def};
}

namespace {
constexpr std::array<int32_t, 7> kMinRank = {1, 900, 1800, 2800, 3800, 4800, 6000};
constexpr std::array<int32_t, 7> kMaxRank = {1000, 2000, 3000, 4000, 5000, 6000, 200000};
}  // namespace

IntKey MinRank(int j) {
    int32_t def = j >= 0 && j < 7 ? kMinRank[static_cast<size_t>(j)] : 0;
    return {"MinRank" + std::to_string(j), def};
}
IntKey MaxRank(int j) {
    int32_t def = j >= 0 && j < 7 ? kMaxRank[static_cast<size_t>(j)] : 0;
    return {"MaxRank" + std::to_string(j), def};
}

int32_t GemRequiredForUpgrade() {
    return GemRequired.get(InitPrice(1).get());
}

IntKey Hero(int id) {
    return {"Hero" + std::to_string(id), 0};
}

}  // namespace ma::keys
