#pragma once
// Process-wide values: the current stage, the stage count, the unit id table and the
// thresholds every module shares. Set at start-up; the stage is saved through "Level".
#include <array>
#include <string>
#include <string_view>

namespace ma {

struct StaticData {
    /// Zero-based current stage; the stage number shown is level + 1.
    static inline int level = 0;
    /// Number of stages in the level catalogue, refreshed whenever it is read.
    static inline int maxLevel = 0;
    static inline const std::array<std::string, 24> List_ID = {
        "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9",  "m10", "m11", "s1",
        "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "b15", "b20"};
    static constexpr int maxMelee = 10;
    static constexpr int maxRange = 21;
    /// Interstitials start at the stage whose number reaches this; replaced at boot.
    static inline int levelShowFullAds = 3;
    static constexpr int levelShowPVP = 9;
    static constexpr std::array<int, 20> Reward = {
        40,     400,    640,    640,     6400,    3240,    32000,   10000,   10000,    102000,
        250000, 518000, 960000, 1638000, 2624000, 4000000, 5856000, 8294000, 11000000, 15000000};

    /// Index of a unit id in List_ID, or -1 ("boss" and unknown ids have none).
    static int IndexOf(std::string_view id) {
        for (size_t i = 0; i < List_ID.size(); ++i)
            if (List_ID[i] == id) return static_cast<int>(i);
        return -1;
    }

    /// Back to the start-up values (tests, and deleting all data).
    static void Reset() {
        level = 0;
        maxLevel = 0;
        levelShowFullAds = 3;
    }
};

}  // namespace ma
