#pragma once
// What the automation driver asks about the board: where a player cell is on the screen and
// whether a unit stands on it. The game scene registers it in the game context; without it
// the driver answers "no board yet".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"

namespace ma {

struct DriverBoard {
    /// Reference-canvas position (1080 x 1920, origin top left) of a player cell 0-14, or
    /// nothing when the cell has no place on screen right now.
    std::function<std::optional<Vec2>(int cell)> cellPosition;
    /// Whether a player unit stands on the cell.
    std::function<bool(int cell)> unitOnCell;

    /// One unit as the state snapshot lists it.
    struct Unit {
        int id = 0;
        std::string idStr;
        int cell = -1;  ///< -1 when it stands on no cell
        int hp = 0, maxHp = 0, damage = 0;
        bool dead = false;
    };
    /// The battle's fields of the state snapshot, typed, for a caller in the same process (a
    /// bot) that would otherwise build and read the JSON text.
    struct Battle {
        double coin = 0;
        bool gameDone = false, isLose = false;
        std::vector<Unit> units, enemies;
    };
    /// Fills `out`; false while there is no battle controller (the snapshot has no such
    /// fields then either).
    std::function<bool(Battle& out)> battle;
};

}  // namespace ma
