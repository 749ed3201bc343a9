#include "app/desktop/desktop_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/desktop/clip_audio.h"
#include "app/desktop/haptics.h"
#include "app/desktop/pointer_input.h"
#include "app/render/renderer.h"
#include "app/render/screenshot.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"
#include "engine/ui_hit_test.h"

namespace ma::desktop {

namespace {

constexpr float kStep = Engine::kFixedStep;
// After a stall (a dragged window, a slow disk) the game catches up at most this many steps
// and lets the rest of the time go, rather than freezing to replay it.
constexpr int kMaxCatchUpSteps = 5;

// Everything the window owns, released in reverse order even on an early return.
struct Session {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<ClipSoundOutput> sound;
    std::unique_ptr<ShakeHaptics> haptics;
    bool ownsVideo = false;
    ~Session() {
        if (haptics) setHapticsOutput(nullptr);
        if (sound) setSoundOutput(nullptr);
        haptics.reset();
        sound.reset();
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (window) SDL_DestroyWindow(window);
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }
};

}  // namespace

bool graphicsHardwarePresent() {
#ifdef __linux__
    // A render node or card of the kernel's graphics layer, the NVIDIA driver's device, or
    // the GPU bridge of a Windows host.
    std::error_code ec;
    for (const char* dev : {"/dev/nvidia0", "/dev/dxg"})
        if (std::filesystem::exists(dev, ec)) return true;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

std::string noDisplayMessage(const std::string& sdlError) {
    return "merge-arena: no display was found (" + sdlError +
           ").\n  To play in a virtual display:  xvfb-run -a ./build/merge-arena\n"
           "  To run without a window:        ./build/merge-arena --headless\n";
}

int runDesktopLoop(Engine& engine, const DesktopOptions& o) {
    Session s;
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string msg = noDisplayMessage(SDL_GetError());
        log::error(msg);
        return 2;
    }
    s.ownsVideo = true;
    {
        // With no display SDL may still start a driver that draws where nobody can see it;
        // unless that driver was asked for by name, that is no display for a player.
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
            !(asked && *asked)) {
            log::error(noDisplayMessage("only the invisible \"" + driver +
                                        "\" video driver is available"));
            return 2;
        }
    }
    const bool software = o.renderer == RendererChoice::Software ||
                          (o.renderer == RendererChoice::Auto && !graphicsHardwarePresent());
    // SDL would otherwise present the software renderer's picture through GL.
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    s.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(o.width, 90), std::max(o.height, 160), flags);
    if (!s.window) {
        log::error(noDisplayMessage(SDL_GetError()));
        return 2;
    }
    SDL_SetWindowMinimumSize(s.window, 180, 320);
    if (!software)
        s.sdl =
            SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s.sdl)
        s.sdl = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!s.sdl) {
        log::error(std::string("merge-arena: the window has no renderer: ") + SDL_GetError());
        return 2;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.sdl, &info);
    bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    log::debug(std::string("Window renderer: ") + (info.name ? info.name : "?") +
               (vsync ? " with vsync" : ""));

    s.renderer = std::make_unique<render::Renderer>(s.sdl);
    if (o.sound) {
        s.sound = std::make_unique<ClipSoundOutput>();
        if (s.sound->open())
            setSoundOutput(s.sound.get());
        else
            s.sound.reset();
    }
    s.haptics = std::make_unique<ShakeHaptics>();
    setHapticsOutput(s.haptics.get());

    RouterPointerSink routerSink(engine.pointer());
    PointerSink& sink = o.pointer ? *o.pointer : routerSink;
    DesktopPointer pointer;

    bool running = true, paused = false;
    int exitCode = 0;
    int frames = 0;
    double accumulator = 0;
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    auto setPaused = [&](bool p) {
        // Under a script the script decides pause and resume (its `app` command), not focus.
        if (p == paused || o.externalTime) return;
        paused = p;
        if (paused) {
            if (pointer.isDown() && !o.pointer) routerSink.cancel();
            if (s.sound) s.sound->pauseAll();
            if (o.onPause) o.onPause();
        } else {
            if (s.sound) s.sound->resumeAll();
            if (o.onResume) o.onResume();
            last = SDL_GetPerformanceCounter();  // the time away is not game time
            accumulator = 0;
        }
    };

    while (running) {
        SDL_Event e;
        // While paused nothing moves: wait for events instead of spinning.
        bool got = paused ? SDL_WaitEventTimeout(&e, 100) != 0 : SDL_PollEvent(&e) != 0;
        while (got) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(s.window, &ww, &wh);
            if (!pointer.handle(e, ww, wh, sink, uiBelowCanvasStrip(engine.world()))) {
                switch (e.type) {
                    case SDL_QUIT:
                        running = false;
                        break;
                    case SDL_KEYDOWN:
                        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                            // One press, one popup: a held key does not close the ones beneath.
                            if (o.onBack && !e.key.repeat) o.onBack();
                        } else if (e.key.keysym.sym == SDLK_BACKSPACE) {
                            if (o.onTextBack) o.onTextBack();
                        } else if (e.key.keysym.sym == SDLK_RETURN ||
                                   e.key.keysym.sym == SDLK_KP_ENTER) {
                            if (o.onTextDone && !e.key.repeat) o.onTextDone();
                        } else if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                            bool full =
                                (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                            SDL_SetWindowFullscreen(s.window,
                                                    full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                        }
                        break;
                    case SDL_TEXTINPUT:
                        if (o.onText) o.onText(e.text.text);
                        break;
                    case SDL_WINDOWEVENT:
                        switch (e.window.event) {
                            case SDL_WINDOWEVENT_FOCUS_LOST:
                            case SDL_WINDOWEVENT_MINIMIZED:
                            case SDL_WINDOWEVENT_HIDDEN:
                                setPaused(true);
                                break;
                            case SDL_WINDOWEVENT_FOCUS_GAINED:
                            case SDL_WINDOWEVENT_RESTORED:
                            case SDL_WINDOWEVENT_SHOWN:
                                setPaused(false);
                                break;
                            case SDL_WINDOWEVENT_CLOSE:
                                running = false;
                                break;
                            default:
                                break;
                        }
                        break;
                    case SDL_APP_WILLENTERBACKGROUND:
                        setPaused(true);
                        break;
                    case SDL_APP_DIDENTERFOREGROUND:
                        setPaused(false);
                        break;
                    case SDL_CONTROLLERDEVICEADDED:
                        s.haptics->addController(e.cdevice.which);
                        break;
                    case SDL_CONTROLLERDEVICEREMOVED:
                        s.haptics->removeController(e.cdevice.which);
                        break;
                    default:
                        break;
                }
            }
            got = SDL_PollEvent(&e) != 0;
        }
        if (!running) break;
        if (o.onFrame && !o.onFrame()) break;

        Uint64 now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last) / static_cast<double>(freq);
        last = now;
        if (!paused && !o.externalTime) {
            accumulator += std::min(elapsed, 0.25);
            int steps = 0;
            while (accumulator >= kStep && steps < kMaxCatchUpSteps) {
                if (o.step)
                    o.step();
                else
                    engine.tick(kStep);
                accumulator -= kStep;
                ++steps;
            }
            if (steps == kMaxCatchUpSteps)
                accumulator = std::min(accumulator, static_cast<double>(kStep));
        }
        s.haptics->update(static_cast<float>(std::min(elapsed, 0.1)));

        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(s.sdl, &ow, &oh);
        // The software renderer draws into the window's surface, which a resize replaces.
        if (info.flags & SDL_RENDERER_SOFTWARE)
            s.renderer->setTargetSurface(SDL_GetWindowSurface(s.window));
        s.renderer->drawFrame(engine.world(), engine.camera(), ow, oh, s.haptics->offset());
        SDL_RenderPresent(s.sdl);
        ++frames;
        if (frames == 1) {
            // The start-up benchmark reads this line's time.
            log::debug("First frame on screen.");
            // Controllers only shake (haptics); looking for them waits until the window shows.
            // Those already plugged in arrive as added events like any plugged in later.
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
                log::debug(std::string("No game controllers: ") + SDL_GetError());
        }
        if (frames > 1) {  // the first frame goes out at once; warm-up work follows it
            if (s.sound) s.sound->prepareNext();
            s.renderer->preloadNext();
        }

        if (!o.screenshotFile.empty() && engine.world().time() + 1e-9 >= o.screenshotAfter) {
            int w = ow, h = oh;  // the picture the window shows
            std::string err;
            if (renderScreenshot(engine.world(), o.screenshotFile, w, h, err)) {
                log::debug("Screenshot written to " + o.screenshotFile);
            } else {
                log::error("merge-arena: " + err);
                exitCode = 1;
            }
            running = false;
        }
        if (o.maxFrames > 0 && frames >= o.maxFrames) running = false;
        if (!vsync && !paused) {
            // Without vsync, give the rest of the frame back to the machine.
            double spent =
                static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(freq);
            if (spent < kStep) SDL_Delay(static_cast<Uint32>((kStep - spent) * 1000));
        }
    }
    if (o.onQuit) o.onQuit();
    return exitCode;
}

}  // namespace ma::desktop
