/*
 * Checks the packed number that stores a DateTime with its kind, and the decimal text made from
 * it: both must come back unchanged, and other text must be refused.
 */
#include "ads/offline_time.h"

#include <gtest/gtest.h>

#include "engine/log.h"

namespace ma {
namespace {

TEST(OfflineTime, PackingKeepsTicksAndKind) {
    DateTime t = DateTime::fromCivil(2026, 3, 14, 15, 9, 26);
    t.ticks += 5'358'979;  // below a second survives too
    for (DateTimeKind kind : {DateTimeKind::Unspecified, DateTimeKind::Utc, DateTimeKind::Local}) {
        auto back = UnpackDateTime(PackDateTime(t, kind));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->time, t);
        EXPECT_EQ(back->kind, kind);
    }
    EXPECT_EQ(PackDateTime(t, DateTimeKind::Unspecified), t.ticks);
    // Shifted as unsigned, because the sign bit is set and a signed shift would copy it down.
    EXPECT_EQ(static_cast<uint64_t>(PackDateTime(t, DateTimeKind::Local)) >> 62, 2u);
}

TEST(OfflineTime, TheSavedTextRoundTripsAtTheEndsOfTheCalendar) {
    for (DateTime t : {DateTime::fromCivil(1, 1, 1), DateTime::fromCivil(9999, 12, 31, 23, 59, 59),
                       DateTime::fromCivil(2024, 2, 29, 12)}) {
        auto back = ParseOfflineTime(OfflineTimeText(t));
        ASSERT_TRUE(back.has_value()) << t.toText();
        EXPECT_EQ(*back, t);
    }
}

TEST(OfflineTime, TextsThatAreNotPackedDateTimesReadAsNothing) {
    log::setStderrEnabled(false);
    // "-1" is a proper integer, but with all bits set its tick part is 2^62 - 1, beyond the year
    // 9999.
    for (const char* text : {"", "abc", "12x", "2026-12-23T10:00:00", " 5", "-1"}) {
        EXPECT_FALSE(ParseOfflineTime(text).has_value()) << '"' << text << '"';
    }
    log::setStderrEnabled(true);
}

}  // namespace
}  // namespace ma
