#pragma once
// The installer of the real game, given to GameApp by the program's entry point.
#include "app/game_app.h"

namespace ma::app {

/// The game modules' installer; an empty world in a build that has none yet.
GameApp::Installer gameInstaller();

}  // namespace ma::app
