#pragma once
// Local date-time as a tick count (100 ns since 0001-01-01 00:00:00), the unit the saved
// "OfflineTime" packs, with civil-calendar accessors and the text form "YYYY-MM-DDTHH:MM:SS".
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ma {

struct DateTime {
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
    /// 0001-01-01T00:00:00 and 9999-12-31T23:59:59, the range the text form can show.
    static constexpr int64_t kMinTicks = 0;
    static constexpr int64_t kMaxTicks = 3652059 * kTicksPerDay - kTicksPerSecond;

    int64_t ticks = 0;

    static DateTime fromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0);
    /// Parses "YYYY-MM-DDTHH:MM:SS" (a space instead of T, and a missing time, are accepted).
    static std::optional<DateTime> parse(std::string_view text);
    /// The machine's current local time.
    static DateTime localNow();

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    /// Sunday 0, Monday 1 … Saturday 6.
    int dayOfWeek() const;
    /// Midnight of the same day.
    DateTime date() const { return DateTime{ticks - ticks % kTicksPerDay}; }

    /// Stays within kMinTicks..kMaxTicks: a moment past either end is that end.
    DateTime addSeconds(double s) const {
        const double target = static_cast<double>(ticks) + s * kTicksPerSecond;
        if (!(target > static_cast<double>(kMinTicks))) return DateTime{kMinTicks};
        if (target >= static_cast<double>(kMaxTicks)) return DateTime{kMaxTicks};
        return DateTime{ticks + static_cast<int64_t>(s * kTicksPerSecond)};
    }
    /// Seconds from `earlier` to this (negative when this is earlier).
    double secondsSince(DateTime earlier) const {
        return static_cast<double>(ticks - earlier.ticks) / kTicksPerSecond;
    }

    std::string toText() const;

    auto operator<=>(const DateTime&) const = default;
};

/// The local date-time the game sees: set at start (real, or `--now`), advanced with game
/// time by the frame loop, and movable by the driver's `clock` command.
class CalendarClock {
public:
    CalendarClock() : now_(DateTime::localNow()) {}
    explicit CalendarClock(DateTime start) : now_(start) {}

    DateTime now() const { return now_; }
    void set(DateTime t) {
        now_ = t;
        pendingTicks_ = 0;
    }
    /// Keeps the part of a tick that a frame leaves over, so the date keeps pace with game
    /// time (frames of 1/60 s are not whole ticks; dropping the rest lost 14 s an hour).
    void advance(double seconds) {
        pendingTicks_ += seconds * static_cast<double>(DateTime::kTicksPerSecond);
        double whole = std::trunc(pendingTicks_);
        pendingTicks_ -= whole;
        const double next = static_cast<double>(now_.ticks) + whole;
        if (next >= static_cast<double>(DateTime::kMaxTicks))
            now_.ticks = DateTime::kMaxTicks;
        else if (next <= static_cast<double>(DateTime::kMinTicks))
            now_.ticks = DateTime::kMinTicks;
        else
            now_.ticks += static_cast<int64_t>(whole);
    }

private:
    DateTime now_;
    double pendingTicks_ = 0;
};

}  // namespace ma
