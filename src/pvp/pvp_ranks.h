#pragma once
// Cup bands of the rank tiers. The bands are fixed; the per-tier settings (icon, gems, the
// band as shown) come from the data file.
#include <optional>
#include <string>
#include <vector>

#include "pvp/pvp_records.h"

namespace ma {

/// The tier whose band holds `cup`; a negative count (never produced) reads as Iron.
TypeRank GetRank(int cup);
/// The tier's value (9, 19, 34, 59, 89, 129, 130): screens show cups as "cup/MaxCupRank".
int MaxCupRank(TypeRank type);
/// The first entry for `type`, in order; nullptr when the table has none.
const InforRank* GetRank(const std::vector<InforRank>& inforRanks, TypeRank type);
/// The band text of the rank popups: "35-59", and for Master "130+".
std::string CupRangeText(const InforRank& info);
/// Gems of the rank-up reward for reaching `type` (none for Iron).
int RankUpGem(TypeRank type);

}  // namespace ma
