#pragma once
// Statistics of every unit kind, by List_ID index: what the boot's configuration merge writes
// into the unit templates (GetData) and what every unit created later starts with.
#include <array>
#include <string>

namespace ma {

struct UnitStats {
    std::string IdStr;
    int MaxHP = 0;
    int Dame = 0;
    float FireRate = 1;
};

class UnitStatsTable {
public:
    static UnitStatsTable& instance() {
        static UnitStatsTable t;
        return t;
    }
    /// The template of List_ID index `index` takes these statistics (ignored out of range).
    void GetData(size_t index, int maxHP, int dame, float fireRate, const std::string& id) {
        if (index >= stats_.size()) return;
        stats_[index] = UnitStats{id, maxHP, dame, fireRate};
    }
    const UnitStats& at(size_t index) const { return stats_.at(index); }
    size_t size() const { return stats_.size(); }
    void clear() { stats_ = {}; }

private:
    std::array<UnitStats, 24> stats_{};
};

}  // namespace ma
