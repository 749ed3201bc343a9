#pragma once
// The battle part of the game scene, built in code: board, controller, unit and hero
// templates, projectile holder, scenery and the camera placement.
#include "engine/world.h"

namespace ma {

class GameController;
class TableControl;

/// Builds the battle scene under the world's scene root. The controller starts the current
/// stage on the first frame.
void buildBattleScene(World& world);

/// The camera placement that shows both grids in a portrait 1080 x 1920 frame.
void placeBattleCamera();

}  // namespace ma
