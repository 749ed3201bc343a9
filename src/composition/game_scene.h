#pragma once
// The game scene: the battle field, the screens, and what joins them.
#include "engine/world.h"

namespace ma {

/// Builds "GameScene" into the world (called by the scene switch after the boot).
void buildGameScene(World& world);

}  // namespace ma
