#pragma once
// What the game needs from an advertisement mediation service and an app-open advertisement
// service. Outcomes come back as events on the main thread, never from inside the call that
// asked, so a caller has finished its own bookkeeping before any callback runs.
#include <string>

#include "engine/game_context.h"

namespace ma {

/// The events a mediation service reports; every handler has a do-nothing default.
class AdServiceListener {
public:
    virtual ~AdServiceListener() = default;
    virtual void RewardedVideoAdOpenedEvent() {}
    virtual void RewardedVideoAdClickedEvent(const std::string& /*placement*/) {}
    virtual void RewardedVideoAdClosedEvent() {}
    virtual void RewardedVideoAvailabilityChangedEvent(bool /*available*/) {}
    virtual void RewardedVideoAdRewardedEvent(const std::string& /*placement*/) {}
    virtual void RewardedVideoAdShowFailedEvent(const std::string& /*error*/) {}
    virtual void RewardedVideoAdStartedEvent() {}
    virtual void RewardedVideoAdEndedEvent() {}
    virtual void InterstitialAdReadyEvent() {}
    virtual void InterstitialAdLoadFailedEvent(const std::string& /*error*/) {}
    virtual void InterstitialAdShowSucceededEvent() {}
    virtual void InterstitialAdShowFailedEvent(const std::string& /*error*/) {}
    virtual void InterstitialAdClickedEvent() {}
    virtual void InterstitialAdOpenedEvent() {}
    virtual void InterstitialAdClosedEvent() {}
    virtual void BannerAdLoadedEvent() {}
    virtual void BannerAdLoadFailedEvent(const std::string& /*error*/) {}
    virtual void BannerAdClickedEvent() {}
    virtual void BannerAdScreenPresentedEvent() {}
    virtual void BannerAdScreenDismissedEvent() {}
    virtual void BannerAdLeftApplicationEvent() {}
};

/// The ad mediation service: interstitials, rewarded videos and the banner.
class IAdService {
public:
    virtual ~IAdService() = default;
    /// The application key is a credential of the game's account: never log or show it.
    virtual void init(const std::string& appKey) = 0;
    virtual void subscribe(AdServiceListener* listener) = 0;
    virtual void unsubscribe(AdServiceListener* listener) = 0;
    virtual void validateIntegration() = 0;
    virtual void setAdaptersDebug(bool enabled) = 0;

    virtual bool isInterstitialReady() = 0;
    virtual void loadInterstitial() = 0;
    virtual void showInterstitial() = 0;
    virtual bool isRewardedVideoAvailable() = 0;
    virtual void showRewardedVideo() = 0;
    /// An adaptive-size banner at the bottom of the screen.
    virtual void loadBanner() = 0;
    virtual void displayBanner() = 0;
    virtual void hideBanner() = 0;

    virtual void onApplicationPause(bool paused) = 0;
    /// Delivers the events that are due; called once per frame on the main thread.
    virtual void poll() = 0;
};

/// The app-open advertisement service; reloading after an ad closes is its own business.
class IAppOpenAdService {
public:
    virtual ~IAppOpenAdService() = default;
    virtual void load() = 0;
    /// Shows the loaded ad if one is loaded and none is showing; otherwise nothing.
    virtual void showIfAvailable() = 0;
};

/// No advertisement service: nothing loads, nothing is ever ready, no event comes.
class NullAdService : public IAdService, public IAppOpenAdService {
public:
    void init(const std::string&) override {}
    void subscribe(AdServiceListener*) override {}
    void unsubscribe(AdServiceListener*) override {}
    void validateIntegration() override {}
    void setAdaptersDebug(bool) override {}
    bool isInterstitialReady() override { return false; }
    void loadInterstitial() override {}
    void showInterstitial() override {}
    bool isRewardedVideoAvailable() override { return false; }
    void showRewardedVideo() override {}
    void loadBanner() override {}
    void displayBanner() override {}
    void hideBanner() override {}
    void onApplicationPause(bool) override {}
    void poll() override {}
    void load() override {}
    void showIfAvailable() override {}
};

/// The services in use: the one set with setAdService, else the one of the game context
/// (the local ad service in the game), else none.
IAdService& adService();
IAppOpenAdService& appOpenAdService();
/// Puts a service in front of the game context's (tests); nullptr removes it again.
void setAdService(IAdService* service);
void setAppOpenAdService(IAppOpenAdService* service);

template <>
struct NullService<IAdService> {
    using type = NullAdService;
};
template <>
struct NullService<IAppOpenAdService> {
    using type = NullAdService;
};

}  // namespace ma
