#pragma once
// What the battle calls in modules that live elsewhere (HUD and popups, screen machines,
// tutorial, bonus creature, ads, analytics, tracking, PVP, sound, the connectivity gate).
// Every interface has do-nothing defaults so the battle runs headless on its own; the
// game's assembly registers the real ones in the game context at start-up, and tests
// register recording fakes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/audio_types.h"
#include "engine/engine.h"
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
    /// Whether a popup the player answers first (welcome back, an announcement, settings, a
    /// shop...) is open over the screens.
    virtual bool AnyPopupOpen() const { return false; }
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

/// The connectivity gate's probe (CheckInternet.CheckInternetDevice), kept in the game
/// context. Unset: the action runs at once, as with the gate switched off.
struct InternetGate {
    std::function<void(std::function<void()>)> check;
};

/// One field of BattleHooks: reads and writes the slot of T in the running game's context.
template <class T>
class BattleHookSlot {
public:
    BattleHookSlot& operator=(T* object) {
        if (Engine::exists()) gameContext().set<T>(object);
        return *this;
    }
    operator T*() const { return Engine::exists() ? gameContext().find<T>() : nullptr; }
    T* operator->() const { return *this; }
};

/// BattleHooks::checkInternet: the InternetGate of the running game's context.
class InternetGateSlot {
public:
    using Check = std::function<void(std::function<void()>)>;
    InternetGateSlot& operator=(Check check) {
        if (Engine::exists()) gameContext().get<InternetGate>().check = std::move(check);
        return *this;
    }
    explicit operator bool() const {
        return Engine::exists() && gameContext().get<InternetGate>().check != nullptr;
    }
    void operator()(std::function<void()> action) const {
        gameContext().get<InternetGate>().check(std::move(action));
    }
};

/// The battle's view of the game context, field by field. The fields are no storage of
/// their own: `battleHooks().hud = &h` registers h in the running engine's context, so a
/// fresh engine starts with none of an earlier test's hooks.
struct BattleHooks {
    BattleHookSlot<IHud> hud;
    BattleHookSlot<IScreens> screens;
    BattleHookSlot<ITutorial> tutorial;
    BattleHookSlot<IDragon> dragon;
    BattleHookSlot<IAds> ads;
    BattleHookSlot<IAnalytics> analytics;
    BattleHookSlot<ITracking> tracking;
    BattleHookSlot<IPvp> pvp;
    BattleHookSlot<IAudio> audio;
    InternetGateSlot checkInternet;
};

/// The hooks of the running game; unset members fall back to the do-nothing defaults.
BattleHooks& battleHooks();
/// Restores every hook of the running game to its default (tests).
void resetBattleHooks();

/// The battle's services, from the running game's context (do-nothing ones when unset).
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
