/*
 * Reads the battle's data files and turns their text into statistics, templates and colours. Each
 * loader goes through BuiltinDataPath() and ReadTextFile(), then parses the whole text before it
 * changes any shared state, so a bad file leaves the statistics table and the kept catalogue as
 * they were.
 */
#include "battle/unit_catalog.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "core/data_files.h"
#include "engine/log.h"
#include "engine/math.h"

namespace ma {

// The environment variable, when set, replaces the data folder for every file asked for here.
std::string BuiltinDataPath(const std::string& file) {
    if (const char* dir = std::getenv("MERGE_ARENA_BUILTIN_DATA"))
        return std::string(dir) + "/" + file;
    return data_files::path(file);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("Could not read " + path + ".");
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool LoadUnitStats(const std::string& text, UnitStatsTable& table, int* bossDame) {
    std::string error;
    auto m = parseRecord<Monster>(text, &error);
    if (!m) {
        log::error("Unit statistics do not parse (" + error + "); left unchanged.");
        return false;
    }
    // A boss entry still uses up its position: with the boss at k = 3, the next entry goes to
    // template 4.
    for (size_t k = 0; k < m->monster.size(); ++k) {
        const auto& e = m->monster[k];
        if (e.id == "boss") {
            if (bossDame) *bossDame = e.dame;
            continue;
        }
        table.GetData(k, e.hp, e.dame, e.fire_rate, e.id);
    }
    return true;
}

bool LoadBuiltinUnitStats(int* bossDame) {
    auto text = ReadTextFile(BuiltinDataPath("Monster.json"));
    return text && LoadUnitStats(*text, UnitStatsTable::instance(), bossDame);
}

void EnsureUnitStats() {
    // Hit points above 0 in template 0 stand for a filled table.
    if (UnitStatsTable::instance().at(0).MaxHP > 0) return;
    log::warning("Unit statistics were not configured at start-up; using the built-in ones.");
    LoadBuiltinUnitStats();
}

UnitCatalogue LoadUnitCatalogue() {
    auto text = ReadTextFile(BuiltinDataPath("units.json"));
    if (!text) return {};
    // Every new game reads the file again (it may have changed); the same text parses to the
    // same catalogue, so the last one that parsed is kept for it.
    static std::string lastText;
    static std::optional<UnitCatalogue> lastParsed;
    if (lastParsed && *text == lastText) return *lastParsed;
    std::string error;
    auto c = parseRecord<UnitCatalogue>(*text, &error);
    if (!c) {
        log::error("Unit templates do not parse (" + error + ").");
        return {};
    }
    lastText = std::move(*text);
    lastParsed = c;
    return *c;
}

// The digits are checked first because std::stoul throws on text it cannot read and stops quietly
// at a later bad character. "FF000080" splits into colour FF0000 and alpha 128 / 255, about 0.5.
Color ParseColor(const std::string& text) {
    std::string t = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (t.size() != 6 && t.size() != 8) return Color::white();
    for (char ch : t)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return Color::white();
    unsigned long v = std::stoul(t, nullptr, 16);
    if (t.size() == 6) return Color::hex(static_cast<unsigned>(v));
    return Color::hex(static_cast<unsigned>(v >> 8), static_cast<float>(v & 0xff) / 255.f);
}

}  // namespace ma
