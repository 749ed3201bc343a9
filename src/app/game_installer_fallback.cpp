// Stand-in until the game modules are linked in: the program runs with an empty world, which
// keeps the driver and the headless runner usable on their own. Replaced by the file that
// calls the boot module's installer.
#include "app/game_installer.h"
#include "engine/log.h"

namespace ma::app {

GameApp::Installer gameInstaller() {
    return [](Engine&, const AppOptions&) {
        log::warning("This build has no game modules yet; the world stays empty.");
    };
}

}  // namespace ma::app
