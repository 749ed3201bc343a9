#pragma once
// What the screens need from the rest of the game, gathered behind small interfaces so the
// screens build and run before the battle controller, the ad facade, the analytics wrapper
// and the sound controller are in place. Each seam says what replaces it.
#include <functional>
#include <optional>
#include <string>

#include "core/audio_types.h"
#include "engine/math.h"

namespace ma {

/// One unit template as the info cards show it.
struct UnitCard {
    std::string name;   ///< the name the player reads, from the unit data
    std::string IdStr;  ///< "m1" … "s11"
    float MaxHP = 0;
    float Dame = 0;
};

/// The battle controller as the screens use it (GameController fills it in).
class ScreenGame {
public:
    virtual ~ScreenGame() = default;
    virtual void StartGameLevel() = 0;
    virtual void StartGame() = 0;
    virtual void ResetLevel() = 0;
    virtual bool IsPause() const = 0;
    virtual void SetPause(bool pause) = 0;
    virtual void AddCoin(double coinAdd) = 0;
    virtual void AddCoinRewardAds(double ratio, bool lose) = 0;
    virtual void GenChar(int ID, int pos) = 0;
    /// The HUD's buy buttons (price id 1 and 0), for the player's side.
    virtual void ClickBuyMelee(bool IsEnemy) = 0;
    virtual void ClickBuyRange(bool IsEnemy) = 0;
    /// Units of listChar, in creation order.
    virtual int PlayerUnitCount() const = 0;
    virtual std::optional<Vec3> PlayerUnitPosition(int index) const = 0;
    /// World position of player cell 0–14.
    virtual Vec3 PlayerCellPosition(int cell) const = 0;
    virtual void ShowBox() = 0;
    virtual void HideBox() = 0;
    /// The idle hint's hand (hidden while the unit-info popup is open).
    virtual void HideHintHand() = 0;
    /// The connectivity gate without a follow-up action.
    virtual void CheckInternet() = 0;
    virtual std::optional<UnitCard> UnitTemplate(int id) const = 0;
    virtual int countPVP() const = 0;
    virtual void setCountPVP(int value) = 0;
    virtual void setPlayPVP(int value) = 0;
    /// Whether a popup the player answers first (welcome back, an announcement, settings, a
    /// shop...) is open: the lessons wait behind it.
    virtual bool AnyPopupOpen() const { return false; }
};

/// Rewarded videos and interstitials (AdsController replaces the local default).
class ScreenAds {
public:
    virtual ~ScreenAds() = default;
    /// The rewarded-ad contract: `onUserEarnedReward` when earned, `onAdClosed` on close,
    /// neither when no video could be shown.
    virtual void ShowVideoAds(std::function<void()> onUserEarnedReward,
                              std::function<void()> onAdClosed) = 0;
    virtual void ShowInterstitial() = 0;
};

/// Answers every request at once, as told; counts what was asked.
class LocalScreenAds : public ScreenAds {
public:
    enum class Answer { Earn, Close, Fail };
    Answer rewarded = Answer::Earn;
    int rewardedRequests = 0;
    int interstitialRequests = 0;
    void ShowVideoAds(std::function<void()> onUserEarnedReward,
                      std::function<void()> onAdClosed) override;
    void ShowInterstitial() override { ++interstitialRequests; }
};

/// The ads in use (the local default until a facade is installed).
ScreenAds& screenAds();
LocalScreenAds& localScreenAds();
void setScreenAds(ScreenAds* ads);  ///< nullptr restores the local default

/// Analytics calls made at screen moments (AnalyticsController replaces these bodies).
namespace screen_analytics {
/// "Video_Ad" with "stage" and "source".
void EarnCoin(const std::string& source);
/// An event with the one parameter "stage" = level + 1.
void LogStageEvent(const std::string& name);
}  // namespace screen_analytics

/// Plays a sound kind unless sound is switched off (AudioController.PlayAudio replaces it).
void PlayAudio(AudioType type, float volume);

/// The compact coin text of every coin label (HelperFunc::ConvertCoin replaces it).
std::string CoinText(double coin);
/// The saved price of price id 0 (range) or 1 (melee), truncated toward zero.
double PriceOf(int id);
/// The cheaper of the two unit prices (the range price wins only when strictly lower).
double CheaperPrice();

}  // namespace ma

namespace ma {
/// A world point on the reference canvas (pixels, origin top left, y down), through the main
/// camera unless a projection is installed with setWorldToCanvas.
Vec2 WorldToCanvas(Vec3 world);
void setWorldToCanvas(std::function<Vec2(Vec3)> projection);
}  // namespace ma
