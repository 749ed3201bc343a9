#pragma once
// What the PVP screens need from the PVP rules (record, ranks, opponents, tickets, results)
// and from the battle controller, behind two small interfaces: the screens only show and
// forward, the rules decide. The composition place answers both with the real controllers;
// the screen tests answer them with recording fakes.
#include <optional>
#include <string>
#include <vector>

#include "screens/screen_seams.h"

namespace ma {

/// One face of the mode: the player's card or a generated player, as the screens show it.
struct PvpCardView {
    int id = 0;
    std::string namePlayer;
    std::string country;  ///< a two-letter country code; the flag is drawn from it
    int cup = 0;
};

/// One row of the leaderboard window: its 1-based place and who stands there.
struct PvpRankRow {
    int place = 0;
    PvpCardView card;
    bool isPlayer = false;
};

/// The settings of one tier as the rank popups show them.
struct PvpTierView {
    int tier = 0;  ///< 0 Iron … 6 Master
    int cupMin = 0;
    int cupMax = 0;
    int rewardGem = 0;
};

/// The rank tiers by index, 0 Iron to 6 Master.
inline constexpr int kPvpTierCount = 7;
/// The tier's name as the player reads it ("Iron", "Bronze", "Sliver", …).
const char* PvpTierName(int tier);
/// The tier's painted icon ("rank:0" … "rank:6").
std::string PvpTierIcon(int tier);
/// "10-19", or "130+" for the top tier.
std::string PvpTierRangeText(const PvpTierView& tier);

/// The PVP rules, as the screens use them.
class PvpScreenRules {
public:
    virtual ~PvpScreenRules() = default;

    // The player and the current opponent -------------------------------------------------------
    virtual PvpCardView Player() const = 0;
    /// The tier of a cup count (0 Iron … 6 Master) and its `MaxCupRank`.
    virtual int TierOf(int cup) const = 0;
    virtual int MaxCupRank(int tier) const = 0;
    virtual PvpTierView Tier(int tier) const = 0;
    /// The chosen opponent (`playerPake`), if any.
    virtual std::optional<PvpCardView> Opponent() const = 0;
    /// The cups the choose screen shows for the opponent (near the player's own, at least 1).
    virtual int ShownOpponentCup() const = 0;
    virtual int powerPlayer() const = 0;
    virtual void SetPowerPlayer(int power) = 0;
    virtual int powerOpponent() const = 0;
    /// A weekly renewal happened in this run and its reward is not claimed yet.
    virtual bool isRewardRank() const = 0;

    // Tickets -----------------------------------------------------------------------------------
    virtual int Ticket() const = 0;
    /// Spends one ticket for a match; false (and nothing spent) when there is none.
    virtual bool SpendTicket() = 0;
    /// The refill on show; returns the countdown's start in seconds (0: a full period).
    virtual int RefillOnShow() = 0;
    /// One reload period has run out on a screen's countdown: one ticket more.
    virtual void ReloadTicketArrived() = 0;
    virtual int timeReloadTicket() const = 0;
    /// The reload countdown's text: "4:05" and "0:07" in the lobby; the leaderboard drops the
    /// seconds' leading zero ("4:5", "0:7").
    virtual std::string TicketTimeText(int seconds, bool leadingZero) const = 0;
    /// Ad tickets left today ("CountWatchAds").
    virtual int CountWatchAds() const = 0;
    /// 5 tickets for 20 gems; false (nothing changed) with fewer gems.
    virtual bool BuyTicketsByGem() = 0;
    /// One ticket for a watched video; false when today's allowance is spent.
    virtual bool GrantAdTicket() = 0;

    // Opponents ---------------------------------------------------------------------------------
    /// Draws (or, after a retry, respawns) the opponent and spawns its army.
    virtual void RestPlayScreen() = 0;
    virtual void ClearEnemy() = 0;
    /// Forgets the chosen opponent (`playerPake` := none).
    virtual void ClearOpponent() = 0;
    /// The match against the chosen opponent starts (`SetListPlayerFake`).
    virtual void StartMatch() = 0;
    /// The loss screen's retry: the opponent just played is chosen again.
    virtual void Rematch() = 0;

    // Results -----------------------------------------------------------------------------------
    /// Applies a won match; returns the cups won (1 to 3).
    virtual int ApplyWin(bool playerUnitsAllFell) = 0;
    /// Applies a lost match; returns the cups the player lost (0 or more).
    virtual int ApplyLose() = 0;
    /// The tier a win has just lifted the player into for the first time this week, if any;
    /// it is then marked as reached.
    virtual std::optional<int> RankUpAfterWin() = 0;
    /// Pays the rank-up reward of the player's tier; returns the gems paid.
    virtual int ClaimRankUp() = 0;
    /// Pays the season reward and starts the new season's cups; returns the gems paid.
    virtual int ClaimSeasonReward() = 0;

    // The leaderboard and the name --------------------------------------------------------------
    /// The ten rows around the player, in order.
    virtual std::vector<PvpRankRow> ViewListRank() = 0;
    /// The player's own card after a rename (name already made safe by the screen).
    virtual void Rename(int id, const std::string& name) = 0;
};

/// The battle controller and board, as the PVP screens use them.
class PvpScreenGame {
public:
    virtual ~PvpScreenGame() = default;
    /// The connectivity gate with a follow-up action (run also after a failed probe).
    virtual void CheckInternet(std::function<void()> action) = 0;
    virtual bool IsPause() const = 0;
    /// After a decided battle: lifts the pause the battle left, which is not the gate's.
    virtual void ClearBattlePause() = 0;
    virtual void ResetLevel() = 0;
    virtual void StartGameLevel() = 0;
    virtual void StartGame() = 0;
    virtual void SaveBoard() = 0;
    virtual void OnCreateHero() = 0;
    /// The player's hero stops fighting and stands idle.
    virtual void HeroIdle() = 0;
    virtual int PowerOfPlayer() const = 0;
    virtual int PlayerUnitCount() const = 0;
    /// Sum of the hit points of the living player units and of the enemy units.
    virtual float PlayerHPSum() const = 0;
    virtual float EnemyHPSum() const = 0;
    virtual float charHP() const = 0;
    virtual float enemyHPPVP() const = 0;
    virtual void ShowBox() = 0;
    virtual void HideBox() = 0;
    /// The lobby's scenery (true) or the ordinary arena (false).
    virtual void ShowPvpScenery(bool lobby) = 0;
    /// Shows MapPVE and hides MapPVPInfor (the choose screen's ground).
    virtual void ShowMapPVE() = 0;
    virtual void ShowDragon(bool shown) = 0;
    virtual int countPVP() const = 0;
    virtual void setCountPVP(int value) = 0;
    virtual int playPVP() const = 0;
    virtual void setPlayPVP(int value) = 0;
};

}  // namespace ma
