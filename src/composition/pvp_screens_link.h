#pragma once
// Where the PVP screens meet the game scene: the rules of the PVP controller and the battle
// controller answer the screens' two seams, the screens are built into the scene's machines,
// and the guided first match's objects are handed to the battle controller.
#include <functional>

#include "engine/world.h"
#include "screens/game_screens.h"

namespace ma {

/// Builds the PVP screens into the game scene and registers their driver paths.
void installPvpScreens(World& world, GameScreens& screens);

/// The lobby's hero button opens the hero shop's change panel, and the ticket popup sends a
/// player short of gems to the gem shop (the shops are built after the PVP screens).
void connectPvpShops(std::function<void()> openHeroShop, std::function<void()> openGemShop);

}  // namespace ma
