// The windowed game: the desktop loop around a GameApp, with the app's lifecycle, the
// engine's pointer router wired in (the screenshot hook is the caller's, for every mode).
#include "app/desktop_entry.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "app/desktop/desktop_loop.h"
#include "app/driver.h"
#include "app/line_reader.h"
#include "composition/back_key.h"
#include "engine/http_client.h"
#include "pvp/screens/pvp_screens.h"

namespace ma::app {

int runDesktop(GameApp& app, const AppOptions& options) {
    // The first frame does not wait for curl to load; early requests queue until it has.
    app.engine().http().setWaitForLibrary(false);
    // A script's first commands may set saved values "as if an earlier run had saved them",
    // so under a driver the game boots with its first command, as it does headless.
    if (!options.driver) app.boot();
    desktop::DesktopOptions o;
    o.screenshotFile = options.screenshotFile;
    o.screenshotAfter = options.afterSeconds;
    o.maxFrames = options.maxFrames;
    o.width = options.windowWidth;
    o.height = options.windowHeight;
    o.renderer = options.renderer == "software"      ? desktop::RendererChoice::Software
                 : options.renderer == "accelerated" ? desktop::RendererChoice::Accelerated
                                                     : desktop::RendererChoice::Auto;
    o.fullSizePainting = options.fullSizePainting;
    o.step = [&app] { app.step(1); };
    o.onPause = [&app] { app.pause(); };
    o.onResume = [&app] { app.resume(); };
    o.onQuit = [&app] { app.quit(); };
    // Esc, a phone's back key: closes the top popup as its close button would.
    o.onBack = [&app] { return closeTopPopup(app.engine().world()); };
    // A name typed on the keyboard goes to the name entry while it shows.
    Engine& engine = app.engine();
    o.onText = [&engine](const std::string& text) {
        if (auto* entry = engine.context().find<SetUpNameState>()) entry->Type(text);
    };
    o.onTextBack = [&engine] {
        if (auto* entry = engine.context().find<SetUpNameState>()) entry->Backspace();
    };
    o.onTextDone = [&engine] {
        if (auto* entry = engine.context().find<SetUpNameState>()) entry->ClickContectName();
    };
    // With --driver the window answers the automation protocol too: commands are read
    // between frames without waiting, game time is the script's (its `step`), and what the
    // window shows is what a player would see at that moment.
    std::unique_ptr<Driver> driver;
    std::unique_ptr<NonBlockingLineReader> lines;
    if (options.driver) {
        driver = std::make_unique<Driver>(app, std::cin, std::cout);
        lines = std::make_unique<NonBlockingLineReader>(STDIN_FILENO, Driver::kMaxLineBytes);
        o.externalTime = true;
        o.onFrame = [&driver, &lines] {
            std::string line;
            for (;;) {
                const LineStatus got = lines->next(line);
                if (got == LineStatus::Nothing) return true;
                // End of input ends the run as a quit would, as it does headless.
                if (got == LineStatus::End) return false;
                std::cout << driver->answer(got, line) << '\n' << std::flush;
                if (driver->quitRequested()) return false;
            }
        };
    }
    return desktop::runDesktopLoop(app.engine(), o);
}

}  // namespace ma::app
