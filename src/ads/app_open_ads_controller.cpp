#include "ads/app_open_ads_controller.h"

#include "ads/ad_service.h"
#include "ads/ads_controller.h"
#include "ads/offline_time.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

void AppOpenAdsController::awake() {
    if (!claimSoleInstance(instance, *this)) return;
    appOpenAdService().load();
}

void AppOpenAdsController::start() {
    if (Instance() != this) return;
    after(kFirstShowDelay, [] { appOpenAdService().showIfAvailable(); });
}

void AppOpenAdsController::onDestroy() {
    releaseSoleInstance(instance, *this);
}

void AppOpenAdsController::OnApplicationPause(bool paused) {
    if (paused) {
        // A program paused in the background may be killed without a quit: the absence
        // counts from here, so a restart does not pay the time already played again.
        keys::OfflineTime.set(OfflineTimeText(calendar().now()));
        return;
    }
    float now = static_cast<float>(ma::world().time());
    AdsController* ads = AdsController::Instance();
    if (now - time > timeDelay && ads && now - ads->adsFullTimestamp > kGapAfterOtherAds) {
        appOpenAdService().showIfAvailable();
        time = now;
        ads->adsFullTimestamp = now;
    }
}

void AppOpenAdsController::OnApplicationQuit() {
    std::string text = OfflineTimeText(calendar().now());
    keys::OfflineTime.set(text);
    log::debug(text);
}

}  // namespace ma
