/*
 * Connects the game to the ad service in use. The first instance claims the single slot in awake,
 * then initialises the service and subscribes to it in start; from then on update pumps the
 * service each frame, and that is where due events arrive. A rewarded request leaves its two
 * callbacks in members, and the reward and close events run them later.
 */
#include "ads/mediation_ads_controller.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

void MediationAdsController::awake() {
    // A copy built with a later scene gives way to the wrapper already running.
    if (Instance() && Instance() != this) {
        node()->destroy();
        return;
    }
    becomeInstance(instance, *this);
    world()->keepAcrossScenes(node()->shared_from_this());
}

void MediationAdsController::start() {
    // A copy that gave way in awake must not initialise the service or subscribe a second time.
    if (Instance() != this) return;
    IAdService& service = adService();
    service.init(appKey);
    service.subscribe(this);
    // Remembered so that onDestroy unsubscribes only an instance that got this far; a rejected
    // copy never did.
    subscribed_ = true;
    service.validateIntegration();
    service.setAdaptersDebug(true);
}

void MediationAdsController::onDestroy() {
    if (subscribed_) adService().unsubscribe(this);
    subscribed_ = false;
    leaveInstance(instance, *this);
}

void MediationAdsController::update(float) {
    adService().poll();
    float now = static_cast<float>(world()->time());
    // The stamp starts at 0, so the first check comes once game time passes 5 seconds; after one
    // at 5.1 the next waits until past 10.1.
    if (now - timeStamp > kInterstitialPollSeconds) {
        // Moved even when an ad is ready, so readiness is asked about once per interval rather
        // than every frame.
        timeStamp = now;
        if (!IsInterstitialAdsReady()) adService().loadInterstitial();
    }
}

bool MediationAdsController::IsInterstitialAdsReady() {
    return adService().isInterstitialReady();
}
bool MediationAdsController::IsVideoRewardAdsReady() {
    return adService().isRewardedVideoAvailable();
}
void MediationAdsController::LoadInterstitial() {
    adService().loadInterstitial();
}
void MediationAdsController::ShowInterstitial() {
    adService().showInterstitial();
}

void MediationAdsController::ShowVideoAds(Action earned, Action closed) {
    // Both callbacks are in place before the show call, so the events of this request find its own
    // pair.
    onUserEarnedReward = std::move(earned);
    onAdClosed = std::move(closed);
    adService().showRewardedVideo();
}

void MediationAdsController::ShowBanner() {
    adService().loadBanner();
    adService().displayBanner();
}

void MediationAdsController::HideBanner() {
    adService().hideBanner();
}

void MediationAdsController::OnApplicationPause(bool paused) {
    adService().onApplicationPause(paused);
}

void MediationAdsController::RewardedVideoAdClosedEvent() {
    // A copy: the callback may start a new request that replaces the pair.
    if (Action closed = onAdClosed) closed();
}

void MediationAdsController::RewardedVideoAdRewardedEvent(const std::string&) {
    // Copied before the call for the same reason as the close callback; an empty action is
    // skipped.
    if (Action earned = onUserEarnedReward) earned();
}

// Service failures change nothing in the game; a line in the log helps when ads go missing.
void MediationAdsController::RewardedVideoAdShowFailedEvent(const std::string& error) {
    log::debug("Rewarded video could not be shown: " + error);
}
void MediationAdsController::InterstitialAdLoadFailedEvent(const std::string& error) {
    log::debug("Interstitial could not be loaded: " + error);
}
void MediationAdsController::InterstitialAdShowFailedEvent(const std::string& error) {
    log::debug("Interstitial could not be shown: " + error);
}
void MediationAdsController::BannerAdLoadFailedEvent(const std::string& error) {
    log::debug("Banner could not be loaded: " + error);
}

}  // namespace ma
