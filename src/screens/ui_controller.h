#pragma once
// The battle HUD and its popups (hit-point bars, buy-button hint, floating numbers, new-unit,
// new-map, settings and unit-info popups, the result popups and what follows them), the
// battle screen state and the camera placements.
#include <array>
#include <functional>
#include <memory>

#include "core/message_manager.h"
#include "engine/node.h"
#include "screens/home_popups.h"
#include "screens/result_popup.h"
#include "screens/screen_machine.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"

namespace ma {

class EffectCoin;

/// The three camera placements: battle, home and PVP lobby.
class CameraZoom : public CloneableBehaviour<CameraZoom> {
public:
    Vec3 posIn{0, 13.5f, -12.5f};
    Vec3 posOut{0, 15.f, -14.f};
    Vec3 postPVPInfor{0, 14.5f, -13.5f};
    void ZoomIn();
    void ZoomOut();
    void SetPosPVPInfor();
};

/// The battle screen: keeps its coin label in step with the balance.
class GamePlayState : public CloneableBehaviour<GamePlayState>, public IMessageHandle {
public:
    std::shared_ptr<CameraZoom> camZoom;
    Node::Ptr textCoin;
    void onEnable() override;
    void onDisable() override;
    void Handle(const Message& message) override;
};

class UIController : public CloneableBehaviour<UIController> {
public:
    ScreenMachine* MainCanvas = nullptr;
    Node::Ptr ButtonStart, UIHome, btnShop, btnPvp, shopGem;
    Node::Ptr Victory, Lose;
    std::shared_ptr<ResultPopup> VictoryPopup, LosePopup;
    std::shared_ptr<ma::EffectCoin> EffectCoin;
    Node::Ptr EffectWin;
    Node::Ptr ImgEnemyHP, ImgYourHP;
    std::array<Node::Ptr, 2> ButtonBuy;
    MotionPtr actionBtn;
    Node::Ptr TextDame;
    Node::Ptr PopupNewChar, PopupNewMap, PopupSetting, PopupInfo;
    std::shared_ptr<NewMap> newMap;
    std::shared_ptr<CharacterInfo> charInfo;
    Node::Ptr ButtonCharInfo;
    std::shared_ptr<CameraZoom> camZoom;
    ScreenGame* game = nullptr;

    void UpdateEnemyHP(float currentHP, float maxHP);
    void UpdateYourHP(float currentHP, float maxHP);
    void DeActiveBuy();
    void ActiveBuy();
    void ButtonScale();
    void ButtonNormal();
    void ShowDame(double dame, const Node::Ptr& BaseGame, Vec3 pos);
    void CheckShowNewMap();
    void ShowNewMap(int id);
    void OnClickXNewMap();
    void ShowNewChar(int id);
    void OnClickXNewChar();
    void OnClickSetting();
    void OnClickXSetting();
    void ShowInfo();
    void HideInfo();
    void GameWinEvent(double coinLevel, bool xCoin);
    void GameLoseEvent(double coinLevel);
    void OnClickNextResult(bool EarnCoin);
    void OnClickReplayResult(bool EarnCoin);
    void OnClickNoThanks();
    /// False (and logged) when the popup is already being left: one popup, one stage change.
    bool StartLeavingResult(const char* how);
    /// The end of the two-second wait: hide, save the stage, set the next one up.
    void FinishLeavingResult(bool nextStage);
    void OnClickNext();
    void OnClickReplay();
    void OnClickBack();

    /// True while the settings popup is open: a result waits for it to close.
    bool SettingOpen() const { return PopupSetting && PopupSetting->activeSelf(); }
    /// A result decided while the settings popup was open, shown when it closes.
    bool ResultWaiting() const { return static_cast<bool>(waitingResult_); }

    /// The card of the new-unit popup.
    Node::Ptr NewCharCard() const { return PopupNewChar ? PopupNewChar->child(0) : nullptr; }
    void ListNodePaths(NodePathList& out) const;

private:
    /// The stage whose set-up opened the new-map popup, -1 when it is not open. A stage is
    /// set up twice in one go when the home screen's activation starts it again; the second
    /// pass must not hide what the first one announced.
    int newMapLevel_ = -1;
    /// One popup at a time: a battle decided under the settings popup opens its result popup
    /// when the player closes the settings, not beneath them.
    std::function<void()> waitingResult_;
    /// A result popup is being left (its two-second wait runs): a second Continue, or the
    /// claim's own continuation arriving after a Continue, must not change the stage again.
    bool leavingResult_ = false;

    void HideResults();
    void PlayCoinEffect();
    void NextLevel();
    static void SaveLevel();
};

}  // namespace ma
