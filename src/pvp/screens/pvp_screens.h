#pragma once
// The PVP mode's screens: the lobby `PVP` with its information page, the choose-opponent
// screen, the transition curtain and the searching spinner, the name entry, the ticket
// popup, the leaderboard with its rank popup, the win and loss screens and the two rank
// reward popups. They show what the rules hold and forward the player's presses.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/message_manager.h"
#include "engine/app_events.h"
#include "engine/date_time.h"
#include "engine/node.h"
#include "pvp/screens/pvp_screen_seams.h"
#include "screens/screen_machine.h"
#include "screens/screen_motion.h"
#include "screens/screen_widgets.h"

namespace ma {

class CameraZoom;
class PVP;

/// Where the PVP screens reach the rules, the battle, the machines and each other.
struct PvpScreenLinks {
    PvpScreenRules* rules = nullptr;
    PvpScreenGame* game = nullptr;
    ScreenMachine* MainCanvas = nullptr;
    ScreenMachine* subCanvas = nullptr;
    std::shared_ptr<CameraZoom> camZoom;
    /// The HUD's Fight and buy buttons, hidden during the guided first match.
    Node::Ptr startBtn, buyBtn1, buyBtn2;
    /// The guided first match: the pointing hand, the dim and its three masks and buttons.
    Node::Ptr hand, blackScreenPVP;
    std::vector<Node::Ptr> listMask, listBtnMaks;
    /// The gem shop the ticket popup opens when gems are short: `openGemShop` when set,
    /// else the node is shown.
    Node::Ptr shopGem;
    std::function<void()> openGemShop;
    /// Opens the hero shop's change panel; the lobby's hero button shows only when it is set.
    std::function<void()> changeHero;
};

/// A typed name made safe: control characters and broken UTF-8 removed, at most 16
/// characters (whole UTF-8 characters), and, unless still being typed, spaces trimmed at
/// both ends.
std::string SafePlayerName(const std::string& typed, bool typing = false);

/// The transition curtain between PVP screens: shows, runs the change behind it a second
/// later, and is hidden by the screen that appears.
class FindOpponent : public CloneableBehaviour<FindOpponent> {
public:
    static inline FindOpponent* instance = nullptr;
    Node::Ptr anim;
    float timedelay = 1;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void Show(std::function<void()> action);
    void Hide();
    bool Shown() const { return anim && anim->activeSelf(); }

private:
    Routine Delay(std::function<void()> action);
    RoutineId delay_ = 0;
    bool hiding_ = false;
};

/// The searching spinner: a steady quarter turn every `timeRotate` seconds while shown.
class LoadingFind : public CloneableBehaviour<LoadingFind> {
public:
    float timeRotate = 0.25f;
    void update(float dt) override;
};

/// The ticket count and its reload countdown on one screen.
class TicketCounter {
public:
    Node::Ptr textTicket, textTimeReloadTicket;
    bool leadingZero = true;
    Behaviour* owner = nullptr;
    PvpScreenRules* rules = nullptr;
    void CheckTicket(int time);
    void Stop();

private:
    Routine ShowTextTimeReloadTicket(int T);
    RoutineId routine_ = 0;
};

/// The lobby's information page (bg child 0).
class PVPInfor : public CloneableBehaviour<PVPInfor>, public IMessageHandle {
public:
    Node::Ptr iconRank, textRank, textCup, textFragments, textGem, textTicket, textTimeReloadTicket,
        textTimeEndEvent, buttonRankDetail, textName, flag;
    std::function<Node::Ptr()> rankDetailTemplate;
    PVP* pvp = nullptr;
    int maxTime1Day = 86400;
    int time1Day = 0;
    int day = 0;
    TicketCounter tickets;

    void onEnable() override;
    void onDisable() override;
    void Handle(const Message& message) override;
    void ShowInfor();
    void Back();
    void ClickRankDetail();
    void ClickViewRank();
    void ClickRename();

private:
    Routine WeekCountdown();
    RoutineId week_ = 0;
    bool subscribed_ = false;
    /// Back from the background: the tickets and labels are shown afresh.
    AppEvents::Subscription resume_;
};

/// The lobby: dispatches to the information page or a result, finds, returns and retries.
class PVP : public CloneableBehaviour<PVP> {
public:
    ScreenMachine* bg = nullptr;
    std::function<Node::Ptr()> rewardRank, shopTicket, minusTicket;
    Node::Ptr rank, ticket, textTicket, rankUp, btnFind, buttonHero;
    bool canInteract = true;
    PvpScreenLinks links;
    std::shared_ptr<class RankUp> rankUpPopup;

    void onEnable() override;
    void SetUpPVPInfor();
    void StartChooseOppenent();
    void ReturnGamePlay();
    void ReturnToPVPInfor();
    void ClickNext();
    void TryAgain();
    void ChangeHero();
    void ClickShowPopupTicket();
    void ClickShowShop();
    /// The rank-up check after a win.
    void CheckRankUp();

private:
    void Choose();
    void PulseHandAt(const Node::Ptr& target);
    MotionPtr handPulse_;
    friend class GamePlayPVPState;
};

/// The choose-opponent screen (MainCanvas child 4).
class GamePlayPVPState : public CloneableBehaviour<GamePlayPVPState>, public IMessageHandle {
public:
    struct FlagInfor {
        Node::Ptr flag, textName, sprHP, textCup, textPower;
    };
    Node::Ptr buttonBack, buttonStart, buttonNext, opponentBG, loadingFindOpponet;
    /// The player's card and the badge between the two cards.
    Node::Ptr playerBG, vsBadge;
    std::array<FlagInfor, 2> flag;  ///< 0 the opponent, 1 the player
    PVP* pvp = nullptr;

    void onEnable() override;
    void onDisable() override;
    void Handle(const Message& message) override;
    void SetUpChooseOpponentState();
    void BackToPVP();
    void ChangeOpponent();
    void PlayGame();

private:
    Routine ChangeAfterSearch();
    /// While fighting, the cards shrink into the top corner so the enemy's back row shows.
    void LayOutCards(bool battle);
    bool subscribed_ = false;
    bool searching_ = false;
    bool inBattle_ = false;
};

/// Name entry (bg child 5): an on-screen keyboard over a name field.
class SetUpNameState : public CloneableBehaviour<SetUpNameState> {
public:
    Node::Ptr inputName;
    int id = 0;
    PVP* pvp = nullptr;
    static constexpr size_t kMaxName = 16;

    void onEnable() override;
    void onDisable() override;
    void Type(const std::string& text);
    void Backspace();
    void ClickContectName();
    void Cancel();
    const std::string& Typed() const { return typed_; }

private:
    void Refresh();
    std::string typed_;
};

/// The ticket popup: five tickets for 20 gems, or one per video (five a day).
class ShopTicket : public CloneableBehaviour<ShopTicket>, public IMessageHandle {
public:
    int countWatchAds = 5;
    Node::Ptr textWatchAds, buttonAds, buttonGem, panel;
    Picture AdsOn, AdsOff;
    PvpScreenLinks links;

    void start() override;
    void onDestroy() override;
    void Handle(const Message& message) override;
    void BuyByGem();
    void BuyByAds();
    void Back();
    void DestroyPopup();

private:
    void Refresh();
    bool closing_ = false;
};

/// One leaderboard row.
class PlayerFake : public CloneableBehaviour<PlayerFake> {
public:
    /// BG unset: the row's own node is its background.
    Node::Ptr textSTT, flag, textName, cup, BG;
    void SetUpInfor(int index, const PvpCardView& card, const Picture& bg);
};

/// The rank popup: every tier with its cups and season reward.
class RankDetail : public CloneableBehaviour<RankDetail> {
public:
    struct Rank {
        int type = 0;
        Node::Ptr icon, textName, cupLimit, textReward;
    };
    /// bg unset: the popup's own node is the backdrop.
    Node::Ptr bg, dialog;
    std::vector<Rank> rank;
    Vec3 posTemp;
    PvpScreenRules* rules = nullptr;

    void ShowUI(Vec3 pos);
    void Back();
    void HideUI();
};

/// The leaderboard (bg child 1).
class ViewRank : public CloneableBehaviour<ViewRank>, public IMessageHandle {
public:
    Node::Ptr board, buttonViewRank, buttonRankDetail, iconRank, textRank, textCup, textFragments,
        textGem;
    std::vector<std::shared_ptr<PlayerFake>> rows;
    Picture BG_User, BG_opponent;
    std::function<Node::Ptr()> rankDetailTemplate;
    TicketCounter tickets;
    PVP* pvp = nullptr;

    void onEnable() override;
    void onDisable() override;
    void Handle(const Message& message) override;
    void SetUpShow();
    void ViewListRank();
    void ClickRankDetail();
    void closeBtn();

private:
    bool subscribed_ = false;
};

/// The win screen (bg child 2).
class WinPVP : public CloneableBehaviour<WinPVP> {
public:
    Picture cupOn, cupOff;
    std::array<Node::Ptr, 3> imageCup;
    Node::Ptr light, plusCupText, buttonNext, buttonReturn;
    float time = 4;
    PVP* pvp = nullptr;

    void onEnable() override;
    void onDisable() override;
    void ResetPVP();

private:
    std::vector<MotionPtr> cups_;
};

/// The loss screen (bg child 3).
class LosePVP : public CloneableBehaviour<LosePVP> {
public:
    Picture cupOn, cupOff;
    std::array<Node::Ptr, 3> imageCup;
    Node::Ptr light, dropedCup, minusCupText, buttonRetry, buttonReturn, buttonNext;
    float time = 4;
    PVP* pvp = nullptr;

    void onEnable() override;
    void onDisable() override;
    void TryAgain();
    void ResetPVP();
};

/// The rank-up popup, shown once per tier per week when a win reaches it.
class RankUp : public CloneableBehaviour<RankUp> {
public:
    Node::Ptr iconRank, txtRank, addCoin, txtCongrat, light, Gem, banner, btnClaim;
    std::vector<std::string> listIconRank;  ///< Bronze … Master
    PVP* pvp = nullptr;

    void onEnable() override;
    void onDisable() override;
    void BtnClaim();

private:
    MotionPtr seq_;
};

/// The season-reward popup, offered once after a weekly renewal.
class RewardRank : public CloneableBehaviour<RewardRank> {
public:
    Node::Ptr iconRank, textDiamond, textRank, panel;
    PvpScreenRules* rules = nullptr;
    PVPInfor* infor = nullptr;

    void start() override;
    void Claim();
    void DestroyPopup();

private:
    bool claimed_ = false;
};

}  // namespace ma
