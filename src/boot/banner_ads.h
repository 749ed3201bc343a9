#pragma once
// The banner the loading scene shows once at boot. The advertising module registers its
// implementation; until one is registered the boot simply has no banner to show.
namespace ma {

class IBannerAds {
  public:
    virtual ~IBannerAds() = default;
    virtual void ShowBanner() = 0;
};

/// The registered banner, or nullptr.
IBannerAds* bannerAds();
/// Registers (or with nullptr, removes) the banner implementation. The registrant must
/// remove itself before it is destroyed.
void setBannerAds(IBannerAds* ads);

}  // namespace ma
