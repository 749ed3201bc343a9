// The windowed game: the desktop loop around a GameApp, with the app's lifecycle, the
// engine's pointer router and the screenshot hook wired in.
#include "app/desktop_entry.h"

#include "app/desktop/desktop_loop.h"
#include "app/render/screenshot.h"
#include "composition/back_key.h"
#include "pvp/screens/pvp_screens.h"

namespace ma::app {

int runDesktop(GameApp& app, const AppOptions& options) {
    installScreenshotHook(app.engine());
    app.boot();
    desktop::DesktopOptions o;
    o.screenshotFile = options.screenshotFile;
    o.screenshotAfter = options.afterSeconds;
    o.maxFrames = options.maxFrames;
    o.width = options.windowWidth;
    o.height = options.windowHeight;
    o.renderer = options.renderer == "software"      ? desktop::RendererChoice::Software
                 : options.renderer == "accelerated" ? desktop::RendererChoice::Accelerated
                                                     : desktop::RendererChoice::Auto;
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
    return desktop::runDesktopLoop(app.engine(), o);
}

}  // namespace ma::app
