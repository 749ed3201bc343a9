#pragma once
// Shows the app-open advertisement at start and on returning from the background (not
// within 10 s of the last one nor 15 s of any other ad), and saves the quit time the
// offline earnings are counted from.
#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

/// Single app-open ad component; survives scene switches.
class AppOpenAdsController : public CloneableBehaviour<AppOpenAdsController> {
public:
    static AppOpenAdsController* Instance() { return runningInstance<AppOpenAdsController>(); }

    /// Game time of the last app-open ad shown on resume.
    float time = 0;
    float timeDelay = 10;
    /// No app-open ad within this many seconds of any other ad.
    static constexpr float kGapAfterOtherAds = 15;
    static constexpr float kFirstShowDelay = 0.3f;

    /// paused = true going to the background (nothing happens), false coming back.
    void OnApplicationPause(bool paused);
    /// Saves "OfflineTime" (the packed local date-time as decimal text) and logs it.
    void OnApplicationQuit();

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static inline AppOpenAdsController* instance = nullptr;
};

}  // namespace ma
