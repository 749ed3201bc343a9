#pragma once
// The desktop front end's entry point: window, renderer, input and sound around a GameApp.
#include <functional>

#include "app/game_app.h"

namespace ma::app {

/// Runs the windowed game until the player closes it; returns the process exit code.
int runDesktop(GameApp& app, const AppOptions& options);

/// What Esc (or a phone's back key) does: the screens set it to close the top popup or go
/// back, returning true when they did something. Empty: Esc does nothing.
std::function<bool()>& desktopBackHandler();

}  // namespace ma::app
