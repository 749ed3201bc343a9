#pragma once
// The game's side of the ad mediation service: starts it, keeps the callback pair of the
// latest rewarded request, polls for an interstitial every few seconds and turns the
// service's events into the game's callbacks.
#include <string>

#include "ads/ad_service.h"
#include "ads/rewarded_ad.h"
#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

/// Single wrapper of the ad mediation service; survives scene switches.
class MediationAdsController : public CloneableBehaviour<MediationAdsController>,
                               public AdServiceListener {
public:
    static MediationAdsController* Instance() { return runningInstance<MediationAdsController>(); }

    static constexpr const char* kDefaultAppKey = "e7c2a05f3";
    /// The mediation application key, a setting of the game's configuration.
    std::string appKey = kDefaultAppKey;

    /// The callbacks of the latest rewarded request; replaced by each request, never cleared.
    Action onUserEarnedReward;
    Action onAdClosed;
    /// Game time of the last interstitial-availability poll.
    float timeStamp = 0;
    static constexpr float kInterstitialPollSeconds = 5;

    bool IsInterstitialAdsReady();
    bool IsVideoRewardAdsReady();
    void LoadInterstitial();
    void ShowInterstitial();
    /// Stores the pair (replacing any earlier one) and shows a video at once, without asking
    /// whether one is available: a failure simply runs neither callback.
    void ShowVideoAds(Action onUserEarnedReward, Action onAdClosed);
    void ShowBanner();
    void HideBanner();
    /// The app went to (true) or came back from (false) the background.
    void OnApplicationPause(bool paused);

    void awake() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;

    // Service events ---------------------------------------------------------------------
    void RewardedVideoAdClosedEvent() override;
    void RewardedVideoAdRewardedEvent(const std::string& placement) override;
    void RewardedVideoAdShowFailedEvent(const std::string& error) override;
    void InterstitialAdLoadFailedEvent(const std::string& error) override;
    void InterstitialAdShowFailedEvent(const std::string& error) override;
    void BannerAdLoadFailedEvent(const std::string& error) override;

private:
    static inline MediationAdsController* instance = nullptr;
    bool subscribed_ = false;
};

}  // namespace ma
