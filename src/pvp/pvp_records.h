#pragma once
// The plain records of the PVP mode: the saved record and its parts, a generated player, the
// rank tiers and the tuning ranges. Saved records are written member by member in declaration
// order, which is also the order of their JSON members.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_manager.h"
#include "engine/json_record.h"

namespace ma {

/// Rank tier; each value is the highest cup count of its tier (for Master the lowest).
enum class TypeRank : int32_t {
    Iron = 9,
    Bronze = 19,
    Sliver = 34,
    Gold = 59,
    Platinum = 89,
    Diamond = 129,
    Master = 130,
};

/// Every tier, lowest first; a tier's index here is its number in "MinRank"/"MaxRank".
inline constexpr std::array<TypeRank, 7> kAllRanks = {
    TypeRank::Iron,     TypeRank::Bronze,  TypeRank::Sliver, TypeRank::Gold,
    TypeRank::Platinum, TypeRank::Diamond, TypeRank::Master,
};

/// The tier's name as the player reads it and as "RankAchived" stores it ("Sliver" included).
std::string_view RankName(TypeRank type);
/// 0 for Iron up to 6 for Master.
int RankIndex(TypeRank type);
/// The lowest cup count of the tier (Iron 0, Bronze 10 ... Master 130).
int RankMinCup(TypeRank type);

/// Kind of drift of the generated players' cups.
enum class TypeRandom : int32_t { EndGame = 0, Ahour = 1 };

/// A cup range; each use says whether the top is included in the draw.
struct CupRandom {
    int32_t min = 0;
    int32_t max = 0;
};
MA_JSON_RECORD(CupRandom, min, max)

/// Chances in percent; `stay` is kept for the data but steers nothing.
struct PecentRandom {
    int32_t add = 0;
    int32_t subtract = 0;
    int32_t stay = 0;
};
MA_JSON_RECORD(PecentRandom, add, subtract, stay)

/// Settings of one tier: its cup band as shown, its icon and its end-of-week gems.
struct InforRank {
    TypeRank typeRank = TypeRank::Iron;
    CupRandom cupRank;
    /// Sprite name of the tier's icon.
    std::string iconRank;
    int32_t rewardGem = 0;
};
MA_JSON_RECORD(InforRank, typeRank, cupRank, iconRank, rewardGem)

/// The player's PVP card.
struct InforPlayer {
    /// Place in the weekly leaderboard, 0-based.
    int32_t STTRank = 0;
    /// 1 to 9998; 0 until the player is named.
    int32_t id = 0;
    std::string namePlayer;
    /// The flag's country code; set from the controller's player flag after every load.
    std::string country;
    int32_t cup = 0;
    int32_t ticket = 10;
    /// Sprite name of the tier's icon, derived from typeRank.
    std::string flagRank;
    TypeRank typeRank = TypeRank::Iron;
};
MA_JSON_RECORD(InforPlayer, STTRank, id, namePlayer, country, cup, ticket, flagRank, typeRank)

/// One unit of an opponent's army.
struct InforMonster {
    /// Unit kind: index in the battle's unit templates.
    int32_t id = 0;
    /// Enemy box 0-14 the unit stands on.
    int32_t pos = 0;
    int32_t power = 0;
};
MA_JSON_RECORD(InforMonster, id, pos, power)

inline constexpr int32_t kDefaultPecentPower1 = -10;
inline constexpr int32_t kDefaultPecentPower2 = 0;
inline constexpr int32_t kDefaultPecentPower3 = 15;
inline constexpr int32_t kDefaultPecentPower4 = 25;
inline constexpr int32_t kDefaultTimeReloadTicket = 300;

/// The whole saved PVP progress, stored as one JSON text.
struct DataPVP {
    int32_t year = 2022;
    int32_t month = 5;
    int32_t day = 29;
    int32_t hour = 1;
    int32_t minute = 1;
    int32_t secord = 1;
    InforPlayer inforPlayer;
    /// Generated players met since the last weekly renewal, in the order met.
    std::vector<int32_t> idPlayerFake;
    /// "id/cup" of every generated player, rebuilt at each save.
    std::vector<std::string> dataPlayerFake;
    /// Power and army of the last opponent the player lost to.
    int32_t powerOpponent = 0;
    std::vector<InforMonster> listMonster;
    int32_t continuousVictory = 0;
    int32_t pecentPower1 = kDefaultPecentPower1;
    int32_t pecentPower2 = kDefaultPecentPower2;
    int32_t pecentPower3 = kDefaultPecentPower3;
    int32_t pecentPower4 = kDefaultPecentPower4;
    int32_t timeReloadTicket = kDefaultTimeReloadTicket;
    int32_t matchWin = 0;
    int32_t matchLose = 0;
};
MA_JSON_RECORD(DataPVP, year, month, day, hour, minute, secord, inforPlayer, idPlayerFake,
               dataPlayerFake, powerOpponent, listMonster, continuousVictory, pecentPower1,
               pecentPower2, pecentPower3, pecentPower4, timeReloadTicket, matchWin, matchLose)

/// The tuning of the mode, authored in the data file (see data/README.md).
struct PvpTuning {
    /// The player's own flag (a country code the game draws; "XX" is the neutral flag).
    std::string flagPlayer = "XX";
    /// The cups a generated player starts the week with, by day of week (0 Sunday).
    std::array<CupRandom, 7> cupRandomOfWeeks{};
    /// Chances and amount of the drift every 30 to 59 minutes of play.
    PecentRandom randomInHour;
    CupRandom randomCupInHour;
    /// Chances and amount of the drift after each match; the amount also scales the
    /// catch-up for the time the game was closed.
    PecentRandom randomEndGame;
    CupRandom randomCupEndGame;
    /// One entry per tier.
    std::vector<InforRank> inforRanks;
};
MA_JSON_RECORD(PvpTuning, flagPlayer, cupRandomOfWeeks, randomInHour, randomCupInHour,
               randomEndGame, randomCupEndGame, inforRanks)

/// One generated player: names, ids and flags come from the data file; only the cups are
/// saved. It hears the start-up and drift messages of the bus.
struct DataPlayerFake : public IMessageHandle {
    int32_t STTRank = 0;
    int32_t id = 0;
    std::string namePlayer;
    /// The flag's country code.
    std::string country;
    int32_t cup = 0;
    std::string flagRank;
    TypeRank typeRank = TypeRank::Iron;

    /// The amount taken off during a loss step, shared by every generated player.
    static inline int32_t cupTemp = 0;

    /// The tuning and the current opponent's id, owned by the PVP controller; without them
    /// the player ignores the bus.
    const PvpTuning* tuning = nullptr;
    const std::optional<int32_t>* currentOpponent = nullptr;

    void Handle(const Message& message) override;
};

/// A generated player as the data file lists it.
struct PlayerFakeEntry {
    int32_t id = 0;
    std::string namePlayer;
    std::string country;
    int32_t cup = 0;
};
MA_JSON_RECORD(PlayerFakeEntry, id, namePlayer, country, cup)

}  // namespace ma
