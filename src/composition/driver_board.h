#pragma once
// What the automation driver asks about the board: where a player cell is on the screen and
// whether a unit stands on it. The game scene registers it in the game context; without it
// the driver answers "no board yet".
#include <functional>
#include <optional>

#include "engine/math.h"

namespace ma {

struct DriverBoard {
    /// Reference-canvas position (1080 x 1920, origin top left) of a player cell 0-14, or
    /// nothing when the cell has no place on screen right now.
    std::function<std::optional<Vec2>(int cell)> cellPosition;
    /// Whether a player unit stands on the cell.
    std::function<bool(int cell)> unitOnCell;
};

}  // namespace ma
