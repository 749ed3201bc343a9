#pragma once
// Saved keys of the PVP mode besides the record and the ticket keys of the shared table.
#include "core/saved_keys.h"

namespace ma::keys {

/// 1 from a weekly renewal until the season reward is claimed, so a quit before the next
/// visit to the PVP screen does not lose the reward.
inline const FlagKey PVPRewardRankPending{"PVPRewardRankPending", false};

}  // namespace ma::keys
