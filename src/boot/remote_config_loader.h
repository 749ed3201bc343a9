#pragma once
// Brings the remote configuration up at boot: checks the service's dependencies, fetches the
// server values and activates them. It reads no value itself; the loading scene does.
#include <memory>

#include "boot/remote_config_service.h"
#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

class RemoteConfigLoader : public CloneableBehaviour<RemoteConfigLoader> {
public:
    /// The live loader, or nullptr.
    static RemoteConfigLoader* Instance() { return runningInstance<RemoteConfigLoader>(); }
    /// The live loader's service, or nullptr when there is none.
    static std::shared_ptr<IRemoteConfigService> ActiveService();

    std::shared_ptr<IRemoteConfigService> service;
    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void OnDependencies(DependencyStatus status);
    void FetchDataAsync();
    void FetchComplete(FetchOutcome outcome);

    static inline RemoteConfigLoader* instance = nullptr;
};

}  // namespace ma
