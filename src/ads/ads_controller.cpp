/*
 * Decides when ads may appear and passes requests on to the running mediation wrapper.
 * Interstitials must get through a time gate, then a stage and readiness gate; rewarded requests
 * go straight through but restart the same clock. That clock, adsFullTimestamp, is also written by
 * the app-open controller, so the kinds of ad hold each other back.
 */
#include "ads/ads_controller.h"

#include <string>

#include "ads/app_open_ads_controller.h"
#include "ads/config_user.h"
#include "ads/mediation_ads_controller.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

AdsController* AdsController::Ensure() {
    if (auto* running = Instance()) return running;
    auto n = Node::create("AdsController");
    ma::world().spawn(n, true);
    n->addBehaviour<MediationAdsController>();
    n->addBehaviour<AdsController>();
    n->addBehaviour<AppOpenAdsController>();
    n->addBehaviour<ConfigUser>();
    return Instance();
}

void AdsController::awake() {
    claimSoleInstance(instance, *this);
}

void AdsController::onDestroy() {
    releaseSoleInstance(instance, *this);
}

MediationAdsController* AdsController::mediation() {
    // Only the running wrapper is trusted: a reference to a wrapper that has since been
    // destroyed is replaced by the live one (compared, never followed).
    MediationAdsController* live = MediationAdsController::Instance();
    if (mediationAdsController != live) mediationAdsController = live;
    return mediationAdsController;
}

float AdsController::now() const {
    return static_cast<float>(ma::world().time());
}

void AdsController::LoadInterstitial() {
    if (auto* m = mediation()) m->LoadInterstitial();
}

void AdsController::ShowInterstitial() {
    log::debug(std::to_string(StaticData::levelShowFullAds) + "LevelShowAds");
    float t = now();
    // The gap must be exceeded, not just reached: with a timestamp of 100 and a cooldown of 30, a
    // call at 130 is refused and one at 131 goes on.
    if (t - adsFullTimestamp <= adsCooldown) return;
    auto* m = mediation();
    if (!m) return;
    // With levelShowFullAds at 3, the first level value that passes is 2, because of the + 1.
    if (StaticData::level + 1 >= StaticData::levelShowFullAds && m->IsInterstitialAdsReady()) {
        m->ShowInterstitial();
        // The clock restarts on the request, not on a success event, so a show that fails later
        // still uses up the gap.
        adsFullTimestamp = t;
        adsCooldown = static_cast<float>(keys::DelayTimeFullAds.get());
    }
}

void AdsController::ShowVideoAds(Action onUserEarnedReward, Action onAdClosed) {
    if (auto* m = mediation())
        m->ShowVideoAds(std::move(onUserEarnedReward), std::move(onAdClosed));
    else
        log::warning(
            "A rewarded video was asked for before the ad wrapper exists; nothing is shown.");
    if (auto* tiers = ConfigUser::Instance())
        tiers->CountWatchAds();
    else
        log::warning("The rewarded request was not counted: there is no ad-user counter.");
    // Only the timestamp moves here; adsCooldown keeps the value read after the last interstitial.
    adsFullTimestamp = now();
}

void AdsController::ShowVideoAds(const RewardedAdCallbacks& callbacks) {
    ShowVideoAds(callbacks.onUserEarnedReward, callbacks.onAdClosed);
}

void AdsController::ShowBanner() {
    if (auto* m = mediation()) m->ShowBanner();
}

void AdsController::HideBanner() {
    if (auto* m = mediation()) m->HideBanner();
}

}  // namespace ma
