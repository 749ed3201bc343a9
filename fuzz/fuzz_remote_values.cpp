// Remote configuration values: a fetched body (or the saved active values) read by the
// service, then merged by the boot into records and keys.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "battle/unit_catalog.h"
#include "boot/loading_scene.h"
#include "fuzz_support.h"
#include "services/local_remote_config_service.h"

using namespace ma;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Engine& eng = fuzz::engine();
    static const bool statsLoaded = LoadBuiltinUnitStats();
    (void)statsLoaded;
    fuzz::startInput();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool fromSave = data[0] & 1;
    if (fromSave) eng.store().setString(LocalRemoteConfigService::kStoreKey, text);
    // "file:" of nothing: no request is ever sent by this run.
    auto service = std::make_shared<LocalRemoteConfigService>("file:///nonexistent");
    if (!fromSave && service->receive(text) == FetchOutcome::Completed)
        service->activate([](bool) {});
    for (const char* key :
         {"Data_Monster", "Logic", "Data_Level", "LevelShowFullAds", "TimeDelayShowFullAds",
          "HeroConfig", "PowerRangeRank", "CheckInternet", "isPvPTurnedOn"}) {
        (void)service->getString(key);
        (void)service->getInt(key);
        (void)service->getBool(key);
    }

    auto scene = std::make_shared<LoadingScene>();
    scene->DataMonster = fuzz::kMonster;
    scene->LogicJson = fuzz::kLogic;
    scene->heroConfigJson = fuzz::kHeroes;
    scene->powerRangeJson = fuzz::kPower;
    scene->remoteConfig = service;
    scene->canConnect = true;
    scene->UpdateMonster();
    fuzz::expectConfigurationInRange();
    return 0;
}
