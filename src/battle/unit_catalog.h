#pragma once
// The data files of the battle: unit statistics (Monster.json), unit and hero templates
// (units.json) and the built-in level catalogue, read from the game's data folder.
#include <optional>
#include <string>
#include <vector>

#include "boot/config_records.h"
#include "core/unit_stats.h"
#include "engine/json_record.h"
#include "engine/math.h"

namespace ma {

/// Scene data of one unit kind or hero.
struct UnitTemplateData {
    std::string id;
    /// What the player reads wherever the unit is named; the id when empty.
    std::string name;
    int type = 0;
    float range = 1.2f;
    float speed = 2;
    /// Attack clip length (seconds at speed 1) and the moment of its hit.
    float clip = 1;
    float hit = 0.5f;
    bool orbcaster = false;
    /// For orbcasters: the moment the held shot appears (the release is at `hit`).
    float charge = 0.2f;
    std::string trail_start = "FFFFFF";
    std::string trail_end = "FFFFFF";
    float radius = 0.45f;
    float projectile_speed = 2.5f;
    bool arrow = true;
    // Heroes only.
    int hp = 0;
    float fire_rate = 1;
    std::vector<float> percentage;
};
MA_JSON_RECORD(UnitTemplateData, id, name, type, range, speed, clip, hit, orbcaster, charge,
               trail_start, trail_end, radius, projectile_speed, arrow, hp, fire_rate, percentage)

struct UnitCatalogue {
    std::vector<UnitTemplateData> units;
    std::vector<UnitTemplateData> heroes;
};
MA_JSON_RECORD(UnitCatalogue, units, heroes)

/// Path of a file of the built-in data folder.
std::string BuiltinDataPath(const std::string& file);
/// Whole file as text; nullopt (with a log line) when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);

/// Fills the statistics table from a Monster text, entry k to template k ("boss" entries
/// only report their percent in `bossDame`). False (table unchanged) when it does not parse.
bool LoadUnitStats(const std::string& text, UnitStatsTable& table, int* bossDame = nullptr);
/// The built-in data/Monster.json into UnitStatsTable::instance().
bool LoadBuiltinUnitStats(int* bossDame = nullptr);
/// Loads the built-in statistics when nothing has filled the table yet (the boot normally has).
void EnsureUnitStats();

/// The built-in data/units.json; empty catalogue (with a log line) when unreadable.
UnitCatalogue LoadUnitCatalogue();
/// "RRGGBB" or "RRGGBBAA" (a leading '#' allowed); white when malformed.
Color ParseColor(const std::string& text);

}  // namespace ma
