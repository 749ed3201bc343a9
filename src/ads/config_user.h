#pragma once
// Counts rewarded-ad requests across runs ("Watch") and marks the analytics user tier at the
// 1st, 6th and 21st request.
#include <string>

#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

/// Where the ad-user tier is reported (the analytics user property "ad_user"); the game's
/// assembly connects it to the analytics wrapper. Unset, the tier is not reported.
class IAdUserTier {
public:
    virtual ~IAdUserTier() = default;
    virtual void SetAdUserTier(const std::string& /*tier*/) {}
};

/// Single counter of rewarded requests; survives scene switches.
class ConfigUser : public CloneableBehaviour<ConfigUser> {
public:
    static ConfigUser* Instance() { return runningInstance<ConfigUser>(); }

    /// Rewarded requests made so far, persisted under "Watch".
    int countWatch = 0;

    void CountWatchAds();

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static inline ConfigUser* instance = nullptr;
    bool loaded_ = false;
};

}  // namespace ma
