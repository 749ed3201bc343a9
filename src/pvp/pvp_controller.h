#pragma once
// The PVP singleton: owns the saved record and the generated players, renews them at start-up,
// drifts the generated players' cups, names the player, draws opponents and their armies,
// keeps the tickets, orders the leaderboard and applies match results.
//
// What the screens use:
//   lobby and leaderboard  RefillTicketsOnShow, CheckTicketVisible, FormatTicketTime,
//                          WeeklyCountdownText, TierText, CupText, GetRank, MaxCupRank,
//                          ViewListRank (ten LeaderboardRow), isRewardRank, powerPlayer
//   find / next            SpendTicket (behind the gate), then the choose screen
//   countdown tick         TicketCountdownDone
//   ticket popup           BuyTicketsWithGem, BuyTicketWithAd, CountWatchAds
//   choose screen          RestPlayScreen, Opponent, ShownOpponentCup, powerOpponent,
//                          ClearOpponent (change / back), SetListPlayerFake (start), ClearEnemy
//   result screens         ApplyWin, ApplyLose, RetryLastOpponent, CheckRankUp, ClaimRankUp,
//                          ClaimSeasonReward
//   name entry             DrawNameId, NamePlayerFor, Rename
//   mode flag              playPVP (also read and written by the battle through its hook)
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/date_time.h"
#include "pvp/pvp_battle.h"
#include "pvp/pvp_records.h"
#include "pvp/save_load_pvp.h"

namespace ma {

/// One of the ten rows of the leaderboard.
struct LeaderboardRow {
    bool isPlayer = false;
    /// Index in PVPController::datas (unused for the player's row).
    int dataIndex = -1;
    /// 1-based place shown.
    int place = 0;
};

/// The outcome of a finished match, as the result screens show it.
struct MatchResult {
    /// Cups the player won (1 to 3) or lost (0 or the cups that dropped to 0).
    int cups = 0;
    /// "+1", "+2", "+3" on a win.
    std::string label;
    int gems = 0;
};

class PVPController : public Behaviour {
public:
    static inline PVPController* Intance = nullptr;

    // Data and tuning -----------------------------------------------------------------------
    /// The generated players, in data-file order until the leaderboard sorts them.
    std::vector<DataPlayerFake> datas;
    PvpTuning tuning;
    SaveLoadPVP saveLoadPVP;
    /// Set by a weekly renewal until the season reward is claimed (kept across launches).
    bool isRewardRank = false;

    // Match state ----------------------------------------------------------------------------
    /// 0 no PVP, 1 PVP screens or battle, 2 won, 3 lost.
    int playPVP = 0;
    /// Id of the chosen opponent, none between matches.
    std::optional<int32_t> playerPake;
    int powerPlayer = 0;
    int powerOpponent = 0;
    int powerPecent1 = 0;
    int powerPecent2 = 0;
    int powerFromRank = 0;
    std::vector<int32_t> listPos1;
    std::vector<int32_t> listPos2;
    /// The chosen army, in spawn order.
    std::vector<InforMonster> listMonster;
    std::vector<std::vector<InforMonster>> listMonsters;
    std::vector<InforMonster> listMonsterForRandom;
    /// Generated players not met since the last weekly renewal.
    std::vector<int32_t> idPlayerFake1;
    int pos = 0;

    /// Where the armies are spawned; the running battle controller unless a test sets one.
    IPvpBattle* battle = nullptr;

    /// Reads data/pvp.json into `tuning` and `datas`; false (logged) when it is missing or
    /// unreadable. Generated player entries that do not parse are skipped.
    bool LoadTuning(const std::string& text);
    bool LoadTuningFile();

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Start-up -------------------------------------------------------------------------------
    /// Load, name, pool: what the first frame does before the timed steps.
    void LoadAndPrepare(DateTime now);
    /// The start-up check: first launch, new week or new day, catch-up; saves the renewals.
    void CheckFirstLogin(DateTime now);
    void RegisterMessager();
    void UnRegisterMessager();
    /// Broadcasts the periodic drift now and every 30 to 59 minutes after `firstWait`.
    void DelaySetUpInDataFake(float firstWait);

    // Ranks ------------------------------------------------------------------------------
    static TypeRank GetRank(int cup);
    const InforRank* GetRank(TypeRank type) const;
    static int MaxCupRank(TypeRank type);
    /// The player's cups, tier and tier icon.
    void SetInforRank(int cup);
    /// "Rank Gold".
    static std::string TierText(TypeRank type);
    /// "25/34".
    static std::string CupText(int cup);

    // Naming -----------------------------------------------------------------------------
    void SetNamePlayer();
    /// "Player." and the id in four digits.
    static std::string NamePlayerFor(int id);
    /// A fresh id from 1 to 9998 for the name entry.
    static int DrawNameId();
    /// Sets the player's id and a typed name: control characters removed, spaces trimmed, at
    /// most 16 characters (whole UTF-8 characters); an empty result keeps "Player.NNNN".
    /// Saves. Returns the name kept.
    std::string Rename(int id, const std::string& typed);
    static std::string CleanName(const std::string& typed);
    static constexpr size_t kMaxNameLength = 16;

    // Opponents --------------------------------------------------------------------------
    void SetListPlayerFake1();
    /// The match against `id` starts: it is met, leaves the pool, and the record is saved.
    void SetListPlayerFake(int id);
    /// Draws (or, with an opponent already chosen, respawns) the opponent and its army.
    void RestPlayScreen();
    void SetUpEnemyWithPos();
    void TryAgainEnenyWithPos();
    void ClearEnemy();
    void ClearAlly();
    /// The chosen opponent, or nullptr.
    DataPlayerFake* Opponent();
    DataPlayerFake* FindPlayer(int32_t id);
    /// Change of opponent or leaving the choose screen: no opponent is chosen any more.
    void ClearOpponent() { playerPake.reset(); }
    /// The cups the choose screen shows for the opponent: near the player's own, at least 1.
    int ShownOpponentCup() const;
    /// Strongest-first list of kinds with power at most `power`.
    std::vector<InforMonster> GetListMonsterForRandom(int power) const;
    /// The accepted candidate armies from listMonsterForRandom.
    std::vector<std::vector<InforMonster>> RandomEnemyForOpponent();
    /// A rank draw for the player's tier: lowest power up to highest - 1.
    int RankPowerDraw() const;
    /// The strict and loose budgets of the player stage, from the player's power and the
    /// win streak's percentages.
    std::pair<int, int> PlayerStageBudgets() const;

    // Tickets ----------------------------------------------------------------------------
    static constexpr int kTicketCap = 10;
    static constexpr int kTicketsPerGemBuy = 5;
    static constexpr int kGemsPerTicketBuy = 20;
    static constexpr int kAdTicketsPerDay = 5;
    /// Find / next: false when there is no ticket (the screen opens the ticket popup).
    /// From exactly 10 the reload period starts now. Saves.
    bool SpendTicket();
    /// The refill when a screen shows the tickets; returns the countdown to start (0: a full
    /// period, see CheckTicketVisible). Saves when tickets were added.
    int RefillTicketsOnShow();
    /// Whether the countdown label shows (tickets below 10).
    bool CheckTicketVisible() const { return ticket() <= 9; }
    /// The countdown reached 0: one ticket more and a new period. Saves.
    void TicketCountdownDone();
    /// "4:05" / "0:07" in the lobby; the leaderboard has no leading zero on the seconds.
    static std::string FormatTicketTime(int seconds, bool leadingZero = true);
    /// 5 tickets for 20 gems; false (nothing changes) without enough gems.
    bool BuyTicketsWithGem();
    /// One ticket for a watched ad; false when today's 5 are used up.
    bool BuyTicketWithAd();
    static int CountWatchAds();
    int ticket() const { return saveLoadPVP.data.inforPlayer.ticket; }

    // Leaderboard ------------------------------------------------------------------------
    /// Sorts datas by cups, places the player and returns the ten rows shown.
    std::vector<LeaderboardRow> ViewListRank();
    /// "4 DAY 10:14:30": days and time left in the week.
    static std::string WeeklyCountdownText(DateTime now);

    // Results ----------------------------------------------------------------------------
    /// The win screen's effect; `playerUnitsLeft` false when both sides fell together.
    MatchResult ApplyWin(bool playerUnitsLeft);
    MatchResult ApplyLose();
    /// The loss screen's retry: the opponent just lost to comes back with the same army.
    void RetryLastOpponent();
    /// After a win: the tier the rank-up popup shows (recorded for this week), or none.
    std::optional<TypeRank> CheckRankUp();
    /// The rank-up popup's claim: its gems by the player's tier. Saves.
    int ClaimRankUp();
    /// The season reward: the tier's gems, cups back to 0. Saves. 0 when not offered.
    int ClaimSeasonReward();

    /// Stamps and stores the record (pause, quit and every change that matters).
    void SaveData();
    /// Deleting all data: a fresh record.
    void ClearData();

    InforPlayer& player() { return saveLoadPVP.data.inforPlayer; }
    const InforPlayer& player() const { return saveLoadPVP.data.inforPlayer; }

private:
    IPvpBattle& Battle() const { return battle ? *battle : gameBattle(); }
    DateTime Now() const;
    /// Writes the other keys of a change and then the record, in one store transaction.
    void Commit(const std::function<void()>& otherKeys);
    DataPlayerFake* RandomPlayer();
    std::optional<InforMonster> GetMonter(int power1, int power2, int i, int n);
    std::optional<std::vector<InforMonster>> BuildCandidate(int start);
    int SetUpPos(int id, int cm, int cr);
    void SetListPos(int min, int Max);
    int GetIndexList();
    void BroadcastEndGame(const DataPlayerFake& opponent);
    /// The army used when both stages and the mirror give nothing: one of the weakest melee
    /// kind and one of the weakest range kind.
    std::vector<InforMonster> SmallestArmy() const;
    void LinkPlayers();

    std::optional<int32_t> lastOpponent_;
    std::optional<int32_t> lostTo_;
    std::optional<TypeRank> pendingRankUp_;
    bool registered_ = false;
    bool checked_ = false;
};

/// The battle's view of the PVP controller (the mode flag, saving, clearing).
void installPvpBattleHook();

}  // namespace ma
