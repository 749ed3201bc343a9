#pragma once
// Small helpers several modules share: the new-week test, the percent roll, the endless spin
// and the time-of-day reader.
#include <memory>
#include <string_view>

#include "engine/date_time.h"
#include "engine/math.h"
#include "engine/node.h"
#include "engine/routine.h"

namespace ma {

/// Whether `today` lies in a later week than `old`: the days left in old's week (0 from a
/// Sunday, 7 - weekday otherwise) are fewer than the whole days between the two.
bool CheckOutNewWeek(DateTime old, DateTime today);

/// True when `pecent` >= `max`, else when `pecent` >= a draw from [0, max] (both ends).
bool CheckPecentRandom(float pecent, float max);
/// True when `pecent` >= `max`, else when `pecent` >= a whole draw from 0 to max - 1, so
/// with max 100 a percent p passes (p + 1) times in 100.
bool CheckPecentRandom(int pecent, int max);

/// Seconds since midnight of the time in a date-time text; 0 with a log line when the text
/// is not a date-time.
int ConverDateTimeToInt(std::string_view time);

/// Keeps `tf` spinning toward -euler at |euler| / time degrees per second until the routine's
/// owner stops it or the node is gone. Start it with owner->startRoutine(Rotate(...)).
Routine Rotate(std::shared_ptr<Node> tf, Vec3 euler, float time);

}  // namespace ma
