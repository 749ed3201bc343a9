/*
 * Maps a rank tier to its name, its position in kAllRanks and its lowest cup count, relying on
 * each enum value below Master being the top of its band.
 */
#include "pvp/pvp_records.h"

namespace ma {

std::string_view RankName(TypeRank type) {
    switch (type) {
        case TypeRank::Iron:
            return "Iron";
        case TypeRank::Bronze:
            return "Bronze";
        case TypeRank::Sliver:
            return "Sliver";
        case TypeRank::Gold:
            return "Gold";
        case TypeRank::Platinum:
            return "Platinum";
        case TypeRank::Diamond:
            return "Diamond";
        case TypeRank::Master:
            return "Master";
    }
    return "Iron";
}

int RankIndex(TypeRank type) {
    for (size_t i = 0; i < kAllRanks.size(); ++i)
        if (kAllRanks[i] == type) return static_cast<int>(i);
    return 0;
}

// A tier starts one cup above the previous tier's value: Gold has index 3, so the result is
// Sliver's 34 + 1 = 35. Iron has no predecessor and starts at 0.
int RankMinCup(TypeRank type) {
    int i = RankIndex(type);
    return i == 0 ? 0 : static_cast<int>(kAllRanks[static_cast<size_t>(i - 1)]) + 1;
}

}  // namespace ma
