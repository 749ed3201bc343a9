#include "boot/banner_ads.h"

#include "engine/engine.h"

namespace ma {

IBannerAds* bannerAds() {
    return Engine::exists() ? gameContext().find<IBannerAds>() : nullptr;
}
void setBannerAds(IBannerAds* ads) {
    // The banner belongs to the running game; with none running there is nothing to change.
    if (Engine::exists()) gameContext().set<IBannerAds>(ads);
}

}  // namespace ma
