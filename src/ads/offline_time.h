#pragma once
// The packed 64-bit form of a date-time kept under "OfflineTime": the tick count in the low
// 62 bits and the time-zone kind in the top two, written as decimal text. The local kind sets
// the top bit, so a saved local time reads as a negative number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/date_time.h"

namespace ma {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

struct PackedDateTime {
    DateTime time;
    DateTimeKind kind = DateTimeKind::Local;
};

int64_t PackDateTime(DateTime time, DateTimeKind kind = DateTimeKind::Local);
/// nullopt for the unused kind value 3.
std::optional<PackedDateTime> UnpackDateTime(int64_t packed);

/// The text stored under "OfflineTime" for a local date-time.
std::string OfflineTimeText(DateTime localTime);
/// Reads "OfflineTime" back; nullopt (with a log line) when the text is not a packed value.
/// An empty text is "never quit" and is not logged.
std::optional<DateTime> ParseOfflineTime(std::string_view text);

}  // namespace ma
