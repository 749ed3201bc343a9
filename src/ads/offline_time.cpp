/*
 * Turns a date-time into one decimal number and back, so the quit time can be saved as text;
 * damaged text gives no time instead of a wrong one.
 */
#include "ads/offline_time.h"

#include <charconv>

#include "engine/log.h"

namespace ma {

namespace {
constexpr uint64_t kTicksMask = (uint64_t{1} << 62) - 1;
}

int64_t PackDateTime(DateTime time, DateTimeKind kind) {
    uint64_t ticks = static_cast<uint64_t>(time.ticks) & kTicksMask;
    // Ticks 5 with Local (2) gives 2^63 + 5, which is -9223372036854775803 once signed.
    return static_cast<int64_t>(ticks | (static_cast<uint64_t>(kind) << 62));
}

std::optional<PackedDateTime> UnpackDateTime(int64_t packed) {
    auto bits = static_cast<uint64_t>(packed);
    // The shift must be unsigned: on the signed value, Local would come out as -2, not 2.
    auto kind = static_cast<int>(bits >> 62);
    if (kind > 2) return std::nullopt;
    return PackedDateTime{DateTime{static_cast<int64_t>(bits & kTicksMask)},
                          static_cast<DateTimeKind>(kind)};
}

std::string OfflineTimeText(DateTime localTime) {
    return std::to_string(PackDateTime(localTime, DateTimeKind::Local));
}

std::optional<DateTime> ParseOfflineTime(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t packed = 0;
    // Accepts a leading minus but no spaces or plus sign; the end-pointer check below rejects
    // trailing characters such as "12x".
    auto result = std::from_chars(text.data(), text.data() + text.size(), packed);
    std::optional<PackedDateTime> unpacked;
    if (result.ec == std::errc{} && result.ptr == text.data() + text.size())
        unpacked = UnpackDateTime(packed);
    if (!unpacked) {
        log::warning("The saved quit time \"" + std::string(text) +
                     "\" is not a packed date-time; offline time is not counted.");
        return std::nullopt;
    }
    // The kind is dropped, so a Utc value is returned with its ticks unconverted.
    return unpacked->time;
}

}  // namespace ma
