#pragma once
// Puts the whole game into an engine: the services, the controllers that outlive scenes, the
// two scenes and the driver's views. The one place that knows every module.
#include <string>

#include "engine/engine.h"

namespace ma {

/// What the game takes from the command line.
struct GameStartOptions {
    std::string probeUrl;
    std::string remoteConfigUrl;
    std::string trackUrl;
    /// No window: the local ad service answers by itself instead of showing test ads.
    bool headless = true;
};

/// Fills the engine's game context and loads the loading scene.
void installGameModules(Engine& engine, const GameStartOptions& options);

}  // namespace ma
