#pragma once
// How the generated players' cups move on their own: the weekly start, the catch-up for the
// time the game was closed, the drift every 30 to 59 minutes and the drift after a match.
// Draws come from the game's random source.
#include "pvp/pvp_records.h"

namespace ma {

/// Minutes of closed time that make one whole step of the catch-up.
inline constexpr int kCatchUpUnitMinutes = 1800;
/// Beyond this many closed minutes the catch-up no longer grows.
inline constexpr int kCatchUpCapMinutes = 14399;

/// Takes `amount` cups off, stopping at 0.
void LoseCups(DataPlayerFake& g, int amount);
/// The week's starting cups: a draw from the weekday's range, top included.
void WeeklyStart(DataPlayerFake& g, int dayOfWeek, const PvpTuning& t);
/// The catch-up for `minutes` of closed time. Nothing moves for no time or a clock set back.
void CatchUp(DataPlayerFake& g, long long minutes, const PvpTuning& t);
/// The periodic drift.
void HourlyDrift(DataPlayerFake& g, const PvpTuning& t);
/// After a match: the opponent takes the cups the result gave it, the others drift.
void EndGameDrift(DataPlayerFake& g, int opponentId, int opponentCup, const PvpTuning& t);
/// Tier and icon from the cups.
void UpdateTier(DataPlayerFake& g, const PvpTuning& t);

}  // namespace ma
