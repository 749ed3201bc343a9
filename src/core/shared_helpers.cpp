#include "core/shared_helpers.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

bool CheckOutNewWeek(DateTime old, DateTime today) {
    int weekday = old.dayOfWeek();
    int daysLeft = weekday == 0 ? 0 : 7 - weekday;
    double days = std::trunc(today.secondsSince(old) / 86400.0);
    return daysLeft < days;
}

bool CheckPecentRandom(float pecent, float max) {
    if (pecent >= max) return true;
    return pecent >= random().range(0.f, max);
}

bool CheckPecentRandom(int pecent, int max) {
    if (pecent >= max) return true;
    return pecent >= random().range(0, max);
}

int ConverDateTimeToInt(std::string_view time) {
    auto t = DateTime::parse(time);
    if (!t) {
        log::warning("\"" + std::string(time) +
                     "\" is not a date-time; its time of day reads as 0.");
        return 0;
    }
    return t->hour() * 3600 + t->minute() * 60 + t->second();
}

// Steps the angle itself each frame. Once the tween sequences are in, this becomes one
// rotation tween per frame toward the current angles minus euler, as the effect intends.
Routine Rotate(std::shared_ptr<Node> tf, Vec3 euler, float time) {
    if (time <= 0) {
        log::warning("Rotate needs a positive duration; the node is left still.");
        co_return;
    }
    while (alive(tf)) {
        co_await nextFrame();
        if (!alive(tf)) break;
        float dt = world().deltaTime();
        tf->rotation -= euler * (dt / time);
    }
}

}  // namespace ma
