#pragma once
// Start-up of the game in a world: the long-lived service objects, the two scenes, and the
// loading scene loaded at once.
#include <functional>

#include "core/game_settings.h"
#include "engine/world.h"

namespace ma {

/// `world` must be the running engine's world. `buildGameScene` fills "GameScene" (the
/// battle and the screens); it may be empty.
void installGame(World& world, const GameSettings& settings,
                 std::function<void(World&)> buildGameScene);

}  // namespace ma
