/*
 * Moves the player's PVP progress between the in-memory record and one JSON text in the key-value
 * store, and renews it when there is nothing usable to read. Loading parses into a copy and
 * replaces the record only once the whole text has been accepted. Saving first stamps the time and
 * rebuilds the list of generated players' cups, so both are current in the stored text. Loaded
 * cups are written into the caller's vector, which must therefore already hold the generated
 * players.
 */
#include "pvp/save_load_pvp.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/json_limits.h"
#include "engine/log.h"

namespace ma {

namespace {

void resetCounters(DataPVP& d) {
    d.continuousVictory = 0;
    d.pecentPower1 = kDefaultPecentPower1;
    d.pecentPower2 = kDefaultPecentPower2;
    d.pecentPower3 = kDefaultPecentPower3;
    d.pecentPower4 = kDefaultPecentPower4;
    d.timeReloadTicket = kDefaultTimeReloadTicket;
    d.matchLose = 0;
    d.matchWin = 0;
}

void refillTickets(InforPlayer& p) {
    // A count above the cap was bought with gems and stays.
    if (p.ticket <= 9) p.ticket = 10;
}

void stampTime(DataPVP& d, DateTime now) {
    d.year = now.year();
    d.month = now.month();
    d.day = now.day();
    d.hour = now.hour();
    d.minute = now.minute();
    d.secord = now.second();
}

/// A whole decimal integer and nothing else.
bool parseInt(std::string_view text, int32_t& out) {
    if (text.empty()) return false;
    // from_chars stops at the first character that is not part of the number, so the end pointer
    // test refuses "12x", and a value beyond 32 bits comes back as an error code.
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

/// Every number of the record is a 32-bit integer; a fraction or a value out of range would
/// be cut into something else on the way in, so such a text counts as unreadable.
bool onlyInt32Numbers(const OrderedJson& j) {
    if (j.is_number_float()) return false;
    // Unsigned numbers also count as integers, so they are tested first; read as int64_t, a very
    // large one could turn negative and be misjudged.
    if (j.is_number_unsigned()) return j.get<uint64_t>() <= INT32_MAX;
    if (j.is_number_integer()) {
        auto v = j.get<int64_t>();
        return v >= INT32_MIN && v <= INT32_MAX;
    }
    if (j.is_structured())
        for (const auto& child : j)
            if (!onlyInt32Numbers(child)) return false;
    return true;
}

}  // namespace

void SaveLoadPVP::Create(DateTime now, const std::string& flagPlayer) {
    refillTickets(data.inforPlayer);
    stampTime(data, now);
    data.idPlayerFake.clear();
    data.dataPlayerFake.clear();
    data.powerOpponent = 0;
    data.listMonster.clear();
    resetCounters(data);
    data.inforPlayer.country = flagPlayer;
}

void SaveLoadPVP::CreateDataInNewDay() {
    refillTickets(data.inforPlayer);
    resetCounters(data);
}

std::string SaveLoadPVP::Stamp(DateTime now, const std::vector<DataPlayerFake>& datas) {
    stampTime(data, now);
    data.dataPlayerFake.clear();
    data.dataPlayerFake.reserve(datas.size());
    // A player with id 7 and 42 cups becomes "7/42", the form ApplyCups splits again on loading.
    for (const auto& g : datas)
        data.dataPlayerFake.push_back(std::to_string(g.id) + "/" + std::to_string(g.cup));
    return toJsonText(data);
}

void SaveLoadPVP::SaveData(DateTime now, const std::vector<DataPlayerFake>& datas) {
    std::string text = Stamp(now, datas);
    log::debug("save data " + text);
    keys::PVPSAVELOAD.set(text);
}

SaveLoadPVP::LoadResult SaveLoadPVP::LoadData(DateTime now, const std::string& flagPlayer,
                                              std::vector<DataPlayerFake>& datas) {
    std::string text = keys::PVPSAVELOAD.get();
    log::debug("load data " + text);
    if (text.empty()) {
        Create(now, flagPlayer);
        return LoadResult::Empty;
    }
    std::string error;
    // Members missing from the text keep the values the record holds now.
    std::optional<DataPVP> loaded;
    try {
        // Checked and copied recursively below: a text nested without end is refused first.
        if (!json_limits::depthWithin(text)) throw std::runtime_error(json_limits::depthError());
        auto j = OrderedJson::parse(text);
        if (!onlyInt32Numbers(j)) throw std::runtime_error("a number is not a 32-bit integer");
        // Merging into a copy keeps `data` untouched if from_json throws halfway through the
        // members.
        DataPVP merged = data;
        from_json(j, merged);
        loaded = std::move(merged);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!loaded) {
        auto& kv = store();
        // The first free number is taken, so texts kept earlier are not overwritten: with 1 and 2
        // in use, this one goes to 3.
        int n = 1;
        while (kv.hasKey(kDamagedKeyPrefix + std::to_string(n))) ++n;
        std::string side = kDamagedKeyPrefix + std::to_string(n);
        kv.setString(side, text);
        log::warning("The saved PVP record could not be read (" + error + "); it is kept under " +
                     side + " and a fresh record is started.");
        // Create works on the record in memory, so the id, name and cups it holds at this moment
        // survive the failed read.
        Create(now, flagPlayer);
        return LoadResult::Damaged;
    }
    data = std::move(*loaded);
    ApplyCups(data.dataPlayerFake, datas);
    data.inforPlayer.country = flagPlayer;
    return LoadResult::Loaded;
}

int SaveLoadPVP::ApplyCups(const std::vector<std::string>& entries,
                           std::vector<DataPlayerFake>& datas) {
    int skipped = 0;
    for (const auto& entry : entries) {
        auto slash = entry.find('/');
        int32_t id = 0, cup = 0;
        std::string_view view(entry);
        // The slash test comes first, so neither half is cut out of an entry without one. Empty
        // halves fail in parseInt, which refuses "/5" and "7/" alike.
        if (slash == std::string::npos || !parseInt(view.substr(0, slash), id) ||
            !parseInt(view.substr(slash + 1), cup) || cup < 0) {
            log::warning("A saved generated player's cups (\"" + entry +
                         "\") are not an id and a cup count; the entry is skipped.");
            ++skipped;
            continue;
        }
        // An id that matches no generated player changes nothing and is not counted as skipped.
        for (auto& g : datas)
            if (g.id == id) g.cup = cup;
    }
    return skipped;
}

DateTime SaveLoadPVP::SavedTime() const {
    auto valid = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    // One field out of range discards the whole stamp, because a date mixed from good and bad
    // parts would be meaningless; the fallback equals the defaults of DataPVP.
    if (!valid(data.month, 1, 12) || !valid(data.day, 1, 31) || !valid(data.hour, 0, 23) ||
        !valid(data.minute, 0, 59) || !valid(data.secord, 0, 59) || !valid(data.year, 1, 9999))
        return DateTime::fromCivil(2022, 5, 29, 1, 1, 1);
    return DateTime::fromCivil(data.year, data.month, data.day, data.hour, data.minute,
                               data.secord);
}

}  // namespace ma
