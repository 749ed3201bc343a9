#pragma once
// Owner of the saved PVP record: its fresh, weekly and daily renewals, and its reading and
// writing as one JSON text under "PVPSAVELOAD". A stored text that cannot be read is kept
// under a side key before a fresh record replaces it, so nothing is silently lost.
#include <string>
#include <vector>

#include "engine/date_time.h"
#include "pvp/pvp_records.h"

namespace ma {

class SaveLoadPVP {
public:
    static constexpr const char* kKey = "PVPSAVELOAD";
    /// Prefix of the keys an unreadable stored text is moved to ("PVPSAVELOAD.damaged.1" ...).
    static constexpr const char* kDamagedKeyPrefix = "PVPSAVELOAD.damaged.";

    DataPVP data;

    /// Full renewal (first launch, new week, empty store): keeps the player's id, name, cups
    /// and tier, refills tickets below 10 to 10 and resets everything else.
    void Create(DateTime now, const std::string& flagPlayer);
    /// Daily renewal: tickets below 10 to 10, the win streak, strength percentages, reload
    /// period and daily counters back to their start.
    void CreateDataInNewDay();
    /// The same as Create (deleting all data).
    void ClearData(DateTime now, const std::string& flagPlayer) { Create(now, flagPlayer); }

    /// Stamps `now` and the generated players' cups into the record and returns its text.
    std::string Stamp(DateTime now, const std::vector<DataPlayerFake>& datas);
    /// Stamp, then store the text.
    void SaveData(DateTime now, const std::vector<DataPlayerFake>& datas);

    /// What LoadData found.
    enum class LoadResult { Loaded, Empty, Damaged };
    /// Reads the stored text into the record and the saved cups into `datas`. An empty text
    /// or an unreadable one (kept under a side key first) gives a fresh record.
    LoadResult LoadData(DateTime now, const std::string& flagPlayer,
                        std::vector<DataPlayerFake>& datas);

    /// The date-time held in the six date members (an impossible date reads as 2022-05-29).
    DateTime SavedTime() const;

    /// Applies "id/cup" entries to the generated players; an entry that does not parse is
    /// logged and skipped. Returns the number of entries skipped.
    static int ApplyCups(const std::vector<std::string>& entries,
                         std::vector<DataPlayerFake>& datas);
};

}  // namespace ma
