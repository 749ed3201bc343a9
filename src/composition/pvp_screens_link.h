#pragma once
// Where the PVP screens meet the game scene: the rules of the PVP controller and the battle
// controller answer the screens' two seams, the screens are built into the scene's machines,
// and the guided first match's objects are handed to the battle controller.
#include "engine/world.h"
#include "screens/game_screens.h"

namespace ma {

/// Builds the PVP screens into the game scene and registers their driver paths.
void installPvpScreens(World& world, GameScreens& screens);

}  // namespace ma
