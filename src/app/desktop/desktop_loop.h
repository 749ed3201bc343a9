#pragma once
// The desktop game window: portrait, resizable, letterboxed 9:16, F11 full screen; a fixed
// logic step of 1/60 s with capped catch-up and a picture every frame; mouse and touch as
// one pointer; sound from the data folder's files; haptics as a screen shake; focus and minimise
// pause the app. Screens plug in through the hooks below.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"

namespace ma::desktop {

class PointerSink;

/// How the window is drawn. Without graphics hardware, GL is itself emulated on the processor
/// (a JIT compiler of tens of megabytes and slow shader set-up at start), which costs more
/// than SDL's own 2D software renderer for a game drawn from textures and rectangles.
enum class RendererChoice { Auto, Software, Accelerated };

/// True when the machine shows a graphics device a GPU driver would use.
bool graphicsHardwarePresent();

struct DesktopOptions {
    std::string title = "Merge Arena";
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool sound = true;
    /// Write a PNG of the frame once `screenshotAfter` seconds of game time have run, then
    /// close the window (exit 0, or 1 when the picture could not be written).
    std::string screenshotFile;
    double screenshotAfter = 0;
    /// Stop after this many drawn frames (0: run until the window is closed). For tests.
    int maxFrames = 0;
    /// Auto: accelerated when graphicsHardwarePresent(), else software.
    RendererChoice renderer = RendererChoice::Auto;
    /// On the software renderer, paint every pixel of a large window instead of a whole
    /// fraction of it scaled up (render::paintFactor).
    bool fullSizePainting = false;

    /// Esc (or a phone's back key): close the top popup or go back. Returns true when it did
    /// something; with no hook Esc does nothing.
    std::function<bool()> onBack;
    /// Typed text (UTF-8), Backspace and Enter, for a name being typed in the game.
    std::function<void(const std::string&)> onText;
    std::function<void()> onTextBack;
    std::function<void()> onTextDone;
    /// App lifecycle: focus lost or minimised, focus regained, window closed (saves and quit
    /// handlers run here, before the window goes).
    std::function<void()> onPause;
    std::function<void()> onResume;
    std::function<void()> onQuit;
    /// Where the pointer goes in canvas pixels; the engine's pointer router when null.
    PointerSink* pointer = nullptr;
    /// One fixed logic step; Engine::tick(1/60) when not set (the app's step in the game).
    std::function<void()> step;
    /// Called once a loop, before the logic steps (an automation script's commands run
    /// here); returning false closes the window as the close button would.
    std::function<bool()> onFrame;
    /// Game time advances only when something else steps it (a driver's `step`), not with
    /// the wall clock; the window keeps drawing and taking input.
    bool externalTime = false;
};

/// Runs the window until it is closed. Exit codes: 0 normal, 1 a failure after start
/// (screenshot not written), 2 no display (with a message saying how to run instead).
int runDesktopLoop(Engine& engine, const DesktopOptions& options);

/// The message shown when there is no display.
std::string noDisplayMessage(const std::string& sdlError);

/// Whether showing a frame on a renderer of these SDL_RendererFlags waits for the display
/// (vsync), so that the loop need not wait itself. SDL's software renderer says it has vsync
/// but shows a frame at once.
bool presentWaitsForDisplay(uint32_t rendererFlags);

}  // namespace ma::desktop
