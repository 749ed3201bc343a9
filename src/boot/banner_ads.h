#pragma once
// The banner the loading scene shows once at boot. The game's assembly registers the
// implementation in the game context; until one is there the boot has no banner to show.
namespace ma {

class IBannerAds {
public:
    virtual ~IBannerAds() = default;
    virtual void ShowBanner() = 0;
};

/// The banner of the running game's context, or nullptr.
IBannerAds* bannerAds();
/// Registers (or with nullptr, removes) the banner implementation. The registrant must
/// remove itself before it is destroyed.
void setBannerAds(IBannerAds* ads);

}  // namespace ma
