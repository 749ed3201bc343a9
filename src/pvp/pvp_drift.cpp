/*
 * Moves a generated player's cups in answer to broadcast messages. Handle picks a rule from the
 * message type and its first integer, the rule changes the cups, and UpdateTier then derives tier
 * and icon from the new total. Losses go through LoseCups, which stops at 0. Without linked
 * tuning, Handle does nothing.
 */
#include "pvp/pvp_drift.h"

#include <algorithm>

#include "core/shared_helpers.h"
#include "engine/engine.h"
#include "pvp/pvp_ranks.h"

namespace ma {

namespace {

// The top of the range is left out: 1 to 3 draws 1 or 2.
int drawExclusive(const CupRandom& r) {
    return random().range(r.min, r.max);
}

int drawInclusive(const CupRandom& r) {
    return random().range(r.min, r.max + 1);
}

// Clamping before the cast keeps a long closed time, whose product can run far past 100, from
// overflowing the int.
bool chance(long long p) {
    return CheckPecentRandom(static_cast<int>(std::clamp<long long>(p, -1, 100)), 100);
}

}  // namespace

void LoseCups(DataPlayerFake& g, int amount) {
    DataPlayerFake::cupTemp = amount;
    if (g.cup < DataPlayerFake::cupTemp)
        g.cup = 0;
    else
        g.cup -= DataPlayerFake::cupTemp;
}

void WeeklyStart(DataPlayerFake& g, int dayOfWeek, const PvpTuning& t) {
    if (dayOfWeek < 0 || dayOfWeek > 6) return;
    g.cup = std::max(0, drawInclusive(t.cupRandomOfWeeks[static_cast<size_t>(dayOfWeek)]));
}

void CatchUp(DataPlayerFake& g, long long minutes, const PvpTuning& t) {
    if (minutes <= 0) return;
    const long long unit = kCatchUpUnitMinutes;
    const bool capped = minutes > kCatchUpCapMinutes;
    // The chance of a gain grows with the closed time; when it fails, a player above 0 draws a
    // loss instead.
    if (chance(t.randomInHour.add * minutes / unit)) {
        long long b = drawExclusive(t.randomCupEndGame);
        // Multiplying before the integer division keeps part steps: b = 3 over 2700 minutes gives
        // 8100 / 1800 = 4, while 300 minutes give 0.
        long long gain = capped ? 10 * b : b * minutes / unit;
        g.cup = static_cast<int>(std::clamp<long long>(g.cup + gain, 0, 1'000'000));
    } else if (g.cup > 0) {
        long long b = drawExclusive(t.randomCupEndGame);
        long long loss = capped ? 10 * b : b * minutes / unit;
        LoseCups(g, static_cast<int>(std::clamp<long long>(loss, 0, 1'000'000)));
    }
}

void HourlyDrift(DataPlayerFake& g, const PvpTuning& t) {
    if (chance(t.randomInHour.add))
        g.cup += std::max(0, drawExclusive(t.randomCupInHour));
    else if (chance(t.randomInHour.subtract))
        LoseCups(g, drawExclusive(t.randomCupInHour));
}

void EndGameDrift(DataPlayerFake& g, int opponentId, int opponentCup, const PvpTuning& t) {
    if (g.id == opponentId) {
        g.cup = std::max(0, opponentCup);
        return;
    }
    // The loss chance is only drawn when the gain failed.
    if (chance(t.randomEndGame.add))
        g.cup += std::max(0, drawExclusive(t.randomCupEndGame));
    else if (chance(t.randomEndGame.subtract) && g.cup > 0)
        LoseCups(g, drawExclusive(t.randomCupEndGame));
}

void UpdateTier(DataPlayerFake& g, const PvpTuning& t) {
    g.typeRank = GetRank(g.cup);
    const InforRank* info = GetRank(t.inforRanks, g.typeRank);
    // A tier with no entry in the tuning clears the icon instead of keeping the old one.
    g.flagRank = info ? info->iconRank : std::string();
}

void DataPlayerFake::Handle(const Message& message) {
    if (!tuning) return;
    const PvpTuning& t = *tuning;
    if (message.type == TeeMessageType::OnStartPVP && message.data) {
        if (message.intAt(0) == 0)
            WeeklyStart(*this, message.intAt(1), t);
        else if (message.intAt(0) == 1)
            CatchUp(*this, static_cast<long long>(message.doubleAt(1)), t);
    } else if (message.type == TeeMessageType::OnDataPVPChange && message.data &&
               !message.data->empty()) {
        // The chosen opponent waits for the result, which sets its cups itself.
        if (currentOpponent && currentOpponent->has_value() && **currentOpponent == id) return;
        int kind = message.intAt(0);
        if (kind == static_cast<int>(TypeRandom::Ahour))
            HourlyDrift(*this, t);
        else if (kind == static_cast<int>(TypeRandom::EndGame))
            EndGameDrift(*this, message.intAt(1), message.intAt(2), t);
    }
    // Also reached when no rule matched, so the tier is refreshed then too.
    UpdateTier(*this, t);
}

}  // namespace ma
