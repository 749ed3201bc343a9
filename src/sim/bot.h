#pragma once
// One game of the real program played headless by a bot, through the automation driver: the
// taps and drags a player makes, the ads a player watches or not. Nothing else is touched.
#include <functional>

#include "sim/sim_types.h"

namespace ma::sim {

/// Called once per battle, when the row is complete (its coins after are known).
using BattleSink = std::function<void(const BattleRow&)>;

/// Where this process's bots spent their time, summed over games: in the driver's commands
/// that step frames, in state snapshots, in taps and drags (which step a few frames too),
/// and in every other command.
struct BotProfile {
    double stepSeconds = 0, stateSeconds = 0, inputSeconds = 0, otherSeconds = 0;
    long commands = 0;
};
BotProfile& Profile();

/// Plays one game from a fresh install (or plan.savePrefs) in this process. Uses the process's
/// data folder and remote configuration as they are set (see tuning.h). Not re-entrant: the
/// game keeps process-wide state, so games in one process run one after the other.
GameOutcome PlayGame(const GamePlan& plan, const std::string& remoteConfigUrl,
                     const BattleSink& sink);

}  // namespace ma::sim
