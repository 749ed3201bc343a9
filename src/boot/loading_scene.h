#pragma once
// The loading scene: a three-second progress bar, the network probe, then the merge of the
// built-in, stored and remote configuration into the unit statistics and the saved keys,
// and the switch to the game scene.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "boot/config_records.h"
#include "boot/remote_config_service.h"
#include "engine/behaviour.h"
#include "engine/node.h"

namespace ma {

class LoadingScene : public CloneableBehaviour<LoadingScene> {
public:
    /// The bar's fill; its parent's width is the full width.
    Node::Ptr progress;
    float maxSize = 0;
    /// Built-in texts; read from the data folder when left empty.
    std::string DataMonster;
    std::string LogicJson;
    std::string heroConfigJson;
    std::string powerRangeJson;
    bool canConnect = false;
    /// Where remote values are read; the live RemoteConfigLoader's service when unset.
    std::shared_ptr<IRemoteConfigService> remoteConfig;
    /// Probe address; the game settings' probe URL when empty.
    std::string probeUrl;

    static constexpr float kBarHeight = 65;
    static constexpr float kBarSeconds = 3;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void remapReferences(const CloneMap& map) override;

    /// Merges the configuration sources into the unit statistics and the saved keys.
    void UpdateMonster();

    /// Sane unit statistics: hit points 1 to kMaxUnitStat, damage 0 to kMaxUnitStat, fire
    /// rate 0 to kMaxFireRate. Returns what is wrong, or nothing.
    static constexpr int kMaxUnitStat = 100'000'000;
    static constexpr float kMaxFireRate = 100.f;
    static std::optional<std::string> UnitStatsProblem(const MonsterData& m);

    /// Builds the "LoadScene" content: background, title, bar, and this behaviour.
    static void BuildScene(World& world);

    bool barDone() const { return barDone_; }

private:
    void setBarWidth(float width);

    uint64_t probeRequest_ = 0;
    bool barStarted_ = false;
    bool barDone_ = false;
};

}  // namespace ma
