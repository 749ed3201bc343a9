#pragma once
// What the battle calls in modules that live elsewhere (HUD and popups, screen machines,
// tutorial, bonus creature, ads, analytics, tracking, PVP, sound, the connectivity gate).
// Every interface has do-nothing defaults so the battle runs headless on its own; the
// screens, ads, telemetry and PVP modules install their implementations at start-up, and
// tests install recording fakes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/audio_types.h"
#include "engine/math.h"

namespace ma {

/// The battle HUD and its popups (the UIController of the battle screen).
class IHud {
public:
    virtual ~IHud() = default;
    virtual void UpdateEnemyHP(float /*currentHP*/, float /*maxHP*/) {}
    virtual void UpdateYourHP(float /*currentHP*/, float /*maxHP*/) {}
    virtual void DeActiveBuy() {}
    virtual void ActiveBuy() {}
    virtual void ButtonScale() {}
    virtual void ButtonNormal() {}
    /// Floating coin number at a world position.
    virtual void ShowDame(double /*dame*/, Vec3 /*pos*/) {}
    virtual void CheckShowNewMap() {}
    virtual void ShowNewChar(int /*id*/) {}
    /// The victory particle effect (EffectWin).
    virtual void PlayEffectWin() {}
    virtual void GameWinEvent(double /*coinLevel*/, bool /*xCoin*/) {}
    virtual void GameLoseEvent(double /*coinLevel*/) {}
    virtual void OnClickNextResult(bool /*EarnCoin*/) {}
    virtual void OnClickReplayResult(bool /*EarnCoin*/) {}
};

/// The screen state machines: MainCanvas (held by the HUD) and subCanvas.
class IScreens {
public:
    virtual ~IScreens() = default;
    virtual void ChangeMainState(const std::string& name) { mainState = name; }
    virtual std::string MainState() const { return mainState; }
    virtual void ChangeSubState(const std::string& name) { subState = name; }
    virtual std::string SubState() const { return subState; }

protected:
    std::string mainState;
    std::string subState;
};

/// The tutorial controller of the first two stages.
class ITutorial {
public:
    virtual ~ITutorial() = default;
    virtual bool isLock() const { return false; }
    virtual void SetLock(bool /*lock*/) {}
    virtual void ShowNormal() {}
    virtual void ClickBuyLevel1() {}
    virtual void ClickBuyLevel2() {}
    virtual void AnimHand() {}
    virtual void StopTutLevel() {}
};

/// The flying bonus creature.
class IDragon {
public:
    virtual ~IDragon() = default;
    virtual void Reset() {}
    virtual void Move() {}
};

/// The advertising facade.
class IAds {
public:
    virtual ~IAds() = default;
    virtual void LoadInterstitial() {}
    /// Rewarded video: `onUserEarnedReward` runs when the reward is earned, `onAdClosed`
    /// when the ad closes. The default has no ads: it closes at once without a reward.
    virtual void ShowVideoAds(std::function<void()> /*onUserEarnedReward*/,
                              std::function<void()> onAdClosed) {
        if (onAdClosed) onAdClosed();
    }
};

using AnalyticsParams = std::vector<std::pair<std::string, std::string>>;

/// The analytics wrapper.
class IAnalytics {
public:
    virtual ~IAnalytics() = default;
    virtual void LogEvent(const std::string& /*name*/, const AnalyticsParams& /*params*/) {}
    virtual void SetUserProperty(const std::string& /*name*/, const std::string& /*value*/) {}
    virtual void EarnCoin(const std::string& /*value*/) {}
};

/// The server event tracking poster.
class ITracking {
public:
    virtual ~ITracking() = default;
    virtual void TrackEvent(const std::string& /*name*/, const std::string& /*value*/) {}
};

/// The PVP controller, as far as the battle needs it.
class IPvp {
public:
    virtual ~IPvp() = default;
    /// 0 no PVP, 1 a PVP battle in progress, 2 won, 3 lost.
    virtual int playPVP() const { return mode; }
    virtual void setPlayPVP(int value) { mode = value; }
    /// Writes the PVP record (pause and quit).
    virtual void SaveData() {}
    /// Forgets the PVP record (deleting all data).
    virtual void ClearData() {}

protected:
    int mode = 0;
};

/// Sound effects (AudioController.PlayAudio). The default plays through the engine's sound
/// output unless the "Sound" setting is off.
class IAudio {
public:
    virtual ~IAudio() = default;
    virtual void PlayAudio(AudioType type, float volume);
};

struct BattleHooks {
    IHud* hud = nullptr;
    IScreens* screens = nullptr;
    ITutorial* tutorial = nullptr;
    IDragon* dragon = nullptr;
    IAds* ads = nullptr;
    IAnalytics* analytics = nullptr;
    ITracking* tracking = nullptr;
    IPvp* pvp = nullptr;
    IAudio* audio = nullptr;
    /// The connectivity gate's probe (CheckInternet.CheckInternetDevice). Unset: the action
    /// runs at once, as with the gate switched off.
    std::function<void(std::function<void()>)> checkInternet;
};

/// The hooks in use; unset members fall back to the do-nothing defaults.
BattleHooks& battleHooks();
/// Restores every hook to its default (tests).
void resetBattleHooks();

IHud& hud();
IScreens& screens();
ITutorial& tutorial();
IDragon& dragon();
IAds& ads();
IAnalytics& analytics();
ITracking& tracking();
IPvp& pvp();
IAudio& audio();

}  // namespace ma
