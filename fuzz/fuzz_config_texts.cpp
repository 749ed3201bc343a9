// The configuration texts as a stored (or received) text of one of the four records: the
// boot merge parses it, checks every number and writes the keys and unit statistics.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "battle/unit_catalog.h"
#include "boot/loading_scene.h"
#include "core/unit_stats.h"
#include "fuzz_support.h"

using namespace ma;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool statsLoaded = LoadBuiltinUnitStats();
    (void)statsLoaded;
    fuzz::startInput();
    const keys::TextKey* records[] = {&keys::Logic, &keys::Monster, &keys::HeroConfig,
                                      &keys::PowerRangeRank};
    records[data[0] % 4]->set(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    auto scene = std::make_shared<LoadingScene>();
    scene->DataMonster = fuzz::kMonster;
    scene->LogicJson = fuzz::kLogic;
    scene->heroConfigJson = fuzz::kHeroes;
    scene->powerRangeJson = fuzz::kPower;
    scene->UpdateMonster();

    fuzz::expectConfigurationInRange();
    const auto& stats = UnitStatsTable::instance();
    for (size_t k = 0; k < stats.size(); ++k) {
        const auto& s = stats.at(k);
        fuzz::expect(s.MaxHP >= 0 && s.MaxHP <= LoadingScene::kMaxUnitStat,
                     "unit hit points out of range");
        fuzz::expect(s.Dame >= 0 && s.Dame <= LoadingScene::kMaxUnitStat,
                     "unit damage out of range");
    }
    return 0;
}
