/*
 * Checks that the calendar follows game time over an hour of frames, and that setting the date
 * starts the count of part ticks afresh.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace ma {
namespace {

TEST(CalendarClock, KeepsPaceWithGameTimeOverManyFrames) {
    Engine eng(EngineOptions{.now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0)});
    for (int i = 0; i < 60 * 3600; ++i) eng.tick(Engine::kFixedStep);
    // An hour of frames is an hour on the calendar, to well under a second.
    EXPECT_NEAR(eng.calendar().now().secondsSince(DateTime::fromCivil(2026, 12, 23, 11, 0, 0)), 0,
                0.01);
    EXPECT_NEAR(eng.calendar().now().secondsSince(DateTime::fromCivil(2026, 12, 23, 10, 0, 0)),
                eng.world().time(), 0.01);
}

TEST(CalendarClock, SettingTheDateDropsTheLeftoverPartOfATick) {
    CalendarClock c(DateTime::fromCivil(2026, 1, 1));
    // A tick is 1e-7 seconds, so this leaves half a tick over. Were it kept, 0.5 + 0.6 = 1.1 ticks
    // would move the date below.
    c.advance(0.5e-7);
    c.set(DateTime::fromCivil(2026, 1, 2));
    c.advance(0.6e-7);
    EXPECT_EQ(c.now(), DateTime::fromCivil(2026, 1, 2)) << "half a tick before the set is gone";
    c.advance(-3);
    EXPECT_EQ(c.now().toText(), "2026-01-01T23:59:57");
}

}  // namespace
}  // namespace ma
