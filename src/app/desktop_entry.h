#pragma once
// The desktop front end's entry point: window, renderer, input and sound around a GameApp.
#include "app/game_app.h"

namespace ma::app {

/// Runs the windowed game until the player closes it; returns the process exit code.
int runDesktop(GameApp& app, const AppOptions& options);

}  // namespace ma::app
