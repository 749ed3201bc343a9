#include "boot/banner_ads.h"

namespace ma {

namespace {
IBannerAds* g_banner = nullptr;
}

IBannerAds* bannerAds() {
    return g_banner;
}
void setBannerAds(IBannerAds* ads) {
    g_banner = ads;
}

}  // namespace ma
