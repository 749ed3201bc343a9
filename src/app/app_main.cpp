#include "app/app_main.h"

#include <iostream>

#include "app/desktop_entry.h"
#include "app/game_installer.h"
#include "app/headless_runner.h"
#include "app/options.h"
#include "engine/log.h"

namespace ma::app {

int runMain(int argc, char** argv) {
    ParseOutcome parsed = parseOptions(argc, argv);
    if (!parsed.run) {
        if (!parsed.output.empty()) std::cout << parsed.output << std::flush;
        if (!parsed.error.empty()) std::cerr << parsed.error << '\n';
        return parsed.exitCode;
    }
    const AppOptions& options = parsed.options;
    // Standard output belongs to the driver's replies; the log goes to standard error and
    // the log file only (that is already the log's way, said here so nobody adds a cout).
    GameApp app(options, gameInstaller());
    if (options.headless) {
        if (options.driver) return runDriver(app, std::cin, std::cout);
        return runTimed(app, options, std::cerr);
    }
    return runDesktop(app, options);
}

}  // namespace ma::app
