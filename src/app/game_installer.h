#pragma once
// The installer of the real game, given to GameApp by the program's entry point.
#include "app/game_app.h"
#include "composition/game_installer.h"

namespace ma::app {

/// The game modules' installer, fed from the command line.
inline GameApp::Installer gameInstaller() {
    return [](Engine& engine, const AppOptions& options) {
        installGameModules(engine, GameStartOptions{.probeUrl = options.probeUrl,
                                                    .remoteConfigUrl = options.remoteConfigUrl,
                                                    .trackUrl = options.trackUrl,
                                                    .headless = options.headless});
    };
}

}  // namespace ma::app
