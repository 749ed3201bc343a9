/*
 * Converts between tick counts, civil dates and text, using the calendar of std::chrono with its
 * 1970 day count shifted to start at year 1. Text passes the checks in parse before fromCivil
 * turns it into ticks; the accessors go the other way, splitting ticks into whole days and seconds
 * of the day.
 */
#include "engine/date_time.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace ma {
namespace {

using namespace std::chrono;

// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = 719162;

int64_t daysOf(int64_t ticks) {
    int64_t d = ticks / DateTime::kTicksPerDay;
    // Division truncates toward zero, so negative ticks need one day less: tick -1 divides to 0
    // but belongs to day -1.
    if (ticks % DateTime::kTicksPerDay < 0) --d;
    return d;
}

int64_t secondsOfDay(int64_t ticks) {
    int64_t r = ticks % DateTime::kTicksPerDay;
    // Matches the rounding in daysOf: tick -1 becomes the last tick of the day before, which reads
    // as second 86399, or 23:59:59.
    if (r < 0) r += DateTime::kTicksPerDay;
    return r / DateTime::kTicksPerSecond;
}

year_month_day civil(int64_t ticks) {
    return year_month_day{sys_days{days{daysOf(ticks) - kEpochDays}}};
}

bool parseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "1x". A minus sign does get through, which is why parse also tests for negative values.
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

}  // namespace

// Does not check its arguments; the caller must pass a real date. 1970-01-01 has a chrono count of
// 0 and so becomes day 719162.
DateTime DateTime::fromCivil(int y, int mo, int d, int h, int mi, int s) {
    std::chrono::sys_days sd = std::chrono::year{y} /
                               std::chrono::month{static_cast<unsigned>(mo)} /
                               std::chrono::day{static_cast<unsigned>(d)};
    int64_t dayCount = sd.time_since_epoch().count() + kEpochDays;
    return DateTime{dayCount * kTicksPerDay + (int64_t{h} * 3600 + mi * 60 + s) * kTicksPerSecond};
}

std::optional<DateTime> DateTime::parse(std::string_view t) {
    // YYYY-MM-DD[(T| )HH:MM[:SS]]
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!parseInt(t.substr(0, 4), y) || !parseInt(t.substr(5, 2), mo) ||
        !parseInt(t.substr(8, 2), d))
        return std::nullopt;
    // Past this point only lengths 16 (no seconds) and 19 are accepted.
    if (t.size() > 10) {
        if ((t[10] != 'T' && t[10] != ' ') || t.size() < 16 || t[13] != ':') return std::nullopt;
        if (!parseInt(t.substr(11, 2), h) || !parseInt(t.substr(14, 2), mi)) return std::nullopt;
        if (t.size() > 16) {
            if (t.size() != 19 || t[16] != ':' || !parseInt(t.substr(17, 2), s))
                return std::nullopt;
        }
    }
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y},
                                    std::chrono::month{static_cast<unsigned>(mo)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
    // Catches days the month does not have: 2023-02-29 fails while 2024-02-29 passes. Years below
    // 1 would fall under kMinTicks.
    if (!ymd.ok() || y < 1) return std::nullopt;
    return fromCivil(y, mo, d, h, mi, s);
}

DateTime DateTime::localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C library counts years from 1900 and months from 0.
    return fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

int DateTime::year() const {
    return static_cast<int>(civil(ticks).year());
}
int DateTime::month() const {
    return static_cast<int>(static_cast<unsigned>(civil(ticks).month()));
}
int DateTime::day() const {
    return static_cast<int>(static_cast<unsigned>(civil(ticks).day()));
}
int DateTime::hour() const {
    return static_cast<int>(secondsOfDay(ticks) / 3600);
}
int DateTime::minute() const {
    // Second 3725 of the day is minute 62, so it gives 2, with hour() giving 1.
    return static_cast<int>(secondsOfDay(ticks) / 60 % 60);
}
int DateTime::second() const {
    return static_cast<int>(secondsOfDay(ticks) % 60);
}
int DateTime::dayOfWeek() const {
    return static_cast<int>(weekday{sys_days{days{daysOf(ticks) - kEpochDays}}}.c_encoding());
}

std::string DateTime::toText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year(), month(), day(), hour(),
                  minute(), second());
    return buf;
}

}  // namespace ma
