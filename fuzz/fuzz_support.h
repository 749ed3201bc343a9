#pragma once
// What every fuzz target shares: one engine with the save in memory for the whole run, the
// log kept quiet, the built-in data read once, and a check that aborts (so the fuzzer keeps
// the input) when a property the readers promise does not hold.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_files.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma::fuzz {

inline Engine& engine() {
    static Engine* eng = [] {
        log::setStderrEnabled(false);
        return new Engine(EngineOptions{});
    }();
    return *eng;
}

// Small stand-ins for the built-in configuration texts: the input under test replaces one of
// them, and small ones keep every input quick (the shipped texts are seeds of the corpora).
inline const char* kMonster =
    R"({"monster":[{"id":"m1","hp":100,"dame":12,"fire_rate":1.0},)"
    R"({"id":"m2","hp":200,"dame":24,"fire_rate":1.0},{"id":"boss","dame":120}]})";
inline const char* kLogic =
    R"({"win":{"stage1":2,"stage6win":0.8,"stage6normal":1.1},)"
    R"("lose":{"stage1":70,"stage11":50,"stage21":33,"stage31":20},"price":1.75})";
inline const char* kHeroes =
    R"({"hero":[{"priceBuy":0,"skill":0,"skillString":"a"},{"priceBuy":100,"skill":15,)"
    R"("skillString":"b"}],"priceUpgrade":20,"attack":1.5,"upgradeLimit":100,)"
    R"("initPriceUpgrade":[10,20,40]})";
inline const char* kPower = R"({"powerRange":[{"minPower":1,"maxPower":1000}]})";

/// A fresh input: an empty save and an empty recent log.
inline void startInput() {
    engine().store().deleteAll();
    log::clearRecent();
}

inline std::string builtIn(const char* fileName) {
    auto text = data_files::readTextFile(data_files::path(fileName));
    return text ? *text : std::string();
}

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
    std::abort();
}

inline void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

/// The stored value of an integer key lies in the key's range (or the key is absent).
inline void expectStoredInRange(const keys::IntKey& key) {
    auto v = store().get(key.name);
    if (!v) return;
    const auto* i = std::get_if<int32_t>(&*v);
    expect(i && key.inRange(*i), key.name + " was stored out of its range");
}

inline void expectStoredInRange(const keys::FloatKey& key) {
    auto v = store().get(key.name);
    if (!v) return;
    const auto* f = std::get_if<float>(&*v);
    expect(f && key.inRange(*f), key.name + " was stored out of its range");
}

/// Every number the boot merge writes is within its key's range.
inline void expectConfigurationInRange() {
    for (const auto* k : {&keys::stage1l, &keys::stage11l, &keys::stage21l, &keys::stage31l,
                          &keys::BossDame, &keys::LevelShowAds, &keys::DelayTimeFullAds,
                          &keys::HeroUpgradePrice, &keys::UpgradePriceLimit, &keys::CheckInternet})
        expectStoredInRange(*k);
    for (const auto* k : {&keys::stage1, &keys::stage6win, &keys::stage6normal, &keys::pricex,
                          &keys::HeroUpgradeAttack})
        expectStoredInRange(*k);
    for (int i = 0; i < 8; ++i) {
        expectStoredInRange(keys::HeroSkillData(i));
        expectStoredInRange(keys::InitPrice(i + 1));
        expectStoredInRange(keys::MinRank(i));
        expectStoredInRange(keys::MaxRank(i));
    }
}

}  // namespace ma::fuzz
