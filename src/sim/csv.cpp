/*
 * Turns battle rows into comma-separated text and back, and puts them in a fixed order. Writing
 * builds a line field by field with fixed decimals. Reading splits each line at its commas and
 * converts every field strictly, stopping at the first line that doesn't fit. The header text, the
 * writer and the reader's field indexes all describe the same 19 columns, so a column change must
 * be made in all three.
 */
#include "sim/csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <sstream>

namespace ma::sim {

namespace {

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // "-0.00" and "0.00" are the same number: write it one way.
    std::string s = buf;
    // For example, -0.004 at two decimals prints as "-0.00" and loses its sign, while "-0.01"
    // keeps it because of the 1.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
}

// There is no quoting: a comma inside a text field would shift the fields after it. An empty field
// is kept as an empty string, also at the end of the line.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The whole field must be a number: "12" passes, but "12x" and an empty field give false, as does
// a value out of range for T.
template <typename T>
bool Num(const std::string& s, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        try {
            size_t used = 0;
            out = static_cast<T>(std::stod(s, &used));
            return used == s.size();
        } catch (...) {
            return false;
        }
    } else {
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc{} && r.ptr == s.data() + s.size();
    }
}

}  // namespace

const std::string& CsvHeader() {
    static const std::string h =
        "tuning,strategy,run,seed,stage,attempt,won,coins_before,coins_after,price_range,"
        "price_melee,units,unit_levels,army_power,enemy_power,battle_seconds,play_seconds,"
        "ads_watched,stalled";
    return h;
}

std::string CsvLine(const BattleRow& r) {
    std::string s;
    s += r.tuning + "," + r.strategy + "," + std::to_string(r.run) + "," + std::to_string(r.seed) +
         "," + std::to_string(r.stage) + "," + std::to_string(r.attempt) + "," +
         (r.won ? "1" : "0") + ",";
    s += Fixed(r.coinsBefore, 2) + "," + Fixed(r.coinsAfter, 2) + "," + Fixed(r.priceRange, 0) +
         "," + Fixed(r.priceMelee, 0) + ",";
    s += std::to_string(r.units) + "," + r.levels + "," + std::to_string(r.armyPower) + "," +
         std::to_string(r.enemyPower) + ",";
    s += Fixed(r.battleSeconds, 3) + "," + Fixed(r.playSeconds, 3) + "," +
         std::to_string(r.adsWatched) + "," + (r.stalled ? "1" : "0");
    return s;
}

bool ReadCsv(std::istream& in, std::vector<BattleRow>& out, std::string& error) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The header is skipped wherever it appears, so several CSVs joined end to end can be read
        // as one.
        if (line.empty() || line == CsvHeader()) continue;
        auto f = SplitLine(line);
        BattleRow r;
        int won = 0, stalled = 0;
        bool ok = f.size() == 19;
        if (ok) {
            r.tuning = f[0];
            r.strategy = f[1];
            r.levels = f[12];
            ok = Num(f[2], r.run) && Num(f[3], r.seed) && Num(f[4], r.stage) &&
                 Num(f[5], r.attempt) && Num(f[6], won) && Num(f[7], r.coinsBefore) &&
                 Num(f[8], r.coinsAfter) && Num(f[9], r.priceRange) && Num(f[10], r.priceMelee) &&
                 Num(f[11], r.units) && Num(f[13], r.armyPower) && Num(f[14], r.enemyPower) &&
                 Num(f[15], r.battleSeconds) && Num(f[16], r.playSeconds) &&
                 Num(f[17], r.adsWatched) && Num(f[18], stalled);
        }
        // Rows read before the bad line stay in `out`.
        if (!ok) {
            error = "line " + std::to_string(n) + " is not a battle row: " + line;
            return false;
        }
        r.won = won != 0;
        r.stalled = stalled != 0;
        out.push_back(std::move(r));
    }
    return true;
}

void SortRows(std::vector<BattleRow>& rows) {
    // The sort is stable, so rows equal in all four keys keep their input order.
    std::stable_sort(rows.begin(), rows.end(), [](const BattleRow& a, const BattleRow& b) {
        if (a.tuning != b.tuning) return a.tuning < b.tuning;
        if (a.strategy != b.strategy) return a.strategy < b.strategy;
        if (a.run != b.run) return a.run < b.run;
        return a.playSeconds < b.playSeconds;
    });
}

}  // namespace ma::sim
