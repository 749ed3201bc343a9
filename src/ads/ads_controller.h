#pragma once
// The advertising facade every screen calls: interstitials paced by stage and cooldown,
// rewarded videos under the earned-then-closed rule, and the banner.
#include "ads/rewarded_ad.h"
#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

class MediationAdsController;

/// Single ad facade; survives scene switches.
class AdsController : public CloneableBehaviour<AdsController> {
public:
    static AdsController* Instance() { return runningInstance<AdsController>(); }
    /// Creates the four ad components (wrapper, facade, app-open ads, ad-user tiers) on one
    /// object under the world's persistent root if there is no facade yet.
    static AdsController* Ensure();

    /// The scene's mediation wrapper (the running one when left unset).
    MediationAdsController* mediationAdsController = nullptr;
    /// Game time of the last interstitial, rewarded request or app-open ad on resume.
    float adsFullTimestamp = 0;
    /// Minimum gap before the next interstitial; set from "DelayTimeFullAds" after each one.
    float adsCooldown = 0;

    void LoadInterstitial();
    /// Shows an interstitial when the stage has reached StaticData::levelShowFullAds, more than
    /// adsCooldown seconds have passed since adsFullTimestamp and one is ready.
    void ShowInterstitial();
    /// A rewarded request: build the pair with RewardedAdCallbacks::GrantOnClose. Counts the
    /// request and moves the interstitial timestamp even when no video can be shown.
    void ShowVideoAds(Action onUserEarnedReward, Action onAdClosed);
    void ShowVideoAds(const RewardedAdCallbacks& callbacks);
    void ShowBanner();
    void HideBanner();

    void awake() override;
    void onDestroy() override;

private:
    static inline AdsController* instance = nullptr;
    MediationAdsController* mediation();
    float now() const;
};

}  // namespace ma
