#pragma once
// The PVP part of the automation driver's state snapshot.
#include <nlohmann/json.hpp>

namespace ma {

/// {"id","namePlayer","cup","typeRank","ticket","playerPake","powerPlayer","powerOpponent",
/// "isRewardRank"}; null while there is no PVP controller.
nlohmann::ordered_json PvpDriverState();

}  // namespace ma
