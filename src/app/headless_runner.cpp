/*
 * Runs the game without a window, either by handing control to the Driver loop or by booting,
 * stepping and quitting the app itself, and returns the exit code.
 */
#include "app/headless_runner.h"

#include <cmath>
#include <iostream>

#include "app/driver.h"

namespace ma::app {

int runDriver(GameApp& app, std::istream& in, std::ostream& out) {
    Driver driver(app, in, out);
    return driver.run();
}

int runTimed(GameApp& app, const AppOptions& options, std::ostream& err) {
    app.boot();
    // Rounded, not cut, since the division can land just below a whole number; at a step of 1/60 s
    // the default 4 seconds give 240 frames.
    app.step(std::llround(options.afterSeconds / Engine::kFixedStep));
    int code = 0;
    if (!options.screenshotFile.empty()) {
        auto& hook = app.engine().driverHooks().screenshot;
        int w = 0, h = 0;
        std::string why;
        if (!hook) {
            err << "merge-arena: screenshots are not available in this build.\n";
            code = 1;
        } else if (!hook(options.screenshotFile, w, h, why)) {
            err << "merge-arena: " << (why.empty() ? "the screenshot could not be written." : why)
                << '\n';
            code = 1;
        }
    }
    // A failed screenshot still comes through here, so the app quits before code 1 is returned.
    app.quit();
    return code;
}

}  // namespace ma::app
