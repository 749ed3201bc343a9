#include "pvp/pvp_ranks.h"

namespace ma {

TypeRank GetRank(int cup) {
    for (TypeRank t : kAllRanks)
        if (t != TypeRank::Master && cup <= static_cast<int>(t)) return t;
    return TypeRank::Master;
}

int MaxCupRank(TypeRank type) {
    return static_cast<int>(type);
}

const InforRank* GetRank(const std::vector<InforRank>& inforRanks, TypeRank type) {
    for (const auto& r : inforRanks)
        if (r.typeRank == type) return &r;
    return nullptr;
}

std::string CupRangeText(const InforRank& info) {
    if (info.typeRank == TypeRank::Master) return std::to_string(info.cupRank.min) + "+";
    return std::to_string(info.cupRank.min) + "-" + std::to_string(info.cupRank.max);
}

int RankUpGem(TypeRank type) {
    // Each tier reached pays five more than the one below it, from 10 for Bronze.
    int i = RankIndex(type);
    return i == 0 ? 0 : 5 + 5 * i;
}

}  // namespace ma
