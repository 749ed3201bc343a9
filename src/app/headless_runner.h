#pragma once
// Headless runs: the driver loop on standard input and output, or a timed run of the game
// at full speed (with an optional screenshot) for smoke tests and pictures.
#include <iosfwd>

#include "app/game_app.h"

namespace ma::app {

/// `--headless --driver`: answers commands from `in` on `out` until quit or end of input.
int runDriver(GameApp& app, std::istream& in, std::ostream& out);

/// `--headless`: boots, runs options.afterSeconds of game time, writes the screenshot when
/// one was asked for, then quits (the quit handlers run). Messages go to `err`.
int runTimed(GameApp& app, const AppOptions& options, std::ostream& err);

}  // namespace ma::app
