#include "app/desktop/desktop_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/desktop/clip_audio.h"
#include "app/desktop/haptics.h"
#include "app/desktop/pointer_input.h"
#include "app/render/art_files.h"
#include "app/render/renderer.h"
#include "app/render/scale_up.h"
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
    std::unique_ptr<render::Renderer> renderer;   // drawing into the window itself
    std::unique_ptr<render::ScaledFrame> scaled;  // or painting smaller, scaled up
    render::Renderer* drawer = nullptr;           // whichever of the two draws now
    std::unique_ptr<ClipSoundOutput> sound;
    std::unique_ptr<ShakeHaptics> haptics;
    bool ownsVideo = false;
    ~Session() {
        if (haptics) setHapticsOutput(nullptr);
        if (sound) setSoundOutput(nullptr);
        haptics.reset();
        sound.reset();
        scaled.reset();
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

bool presentWaitsForDisplay(uint32_t rendererFlags) {
    return (rendererFlags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
           (rendererFlags & SDL_RENDERER_SOFTWARE) == 0;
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
    const bool softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Where showing a frame does not wait, the loop paces itself, or it would draw as many
    // frames as the machine can.
    const bool vsync = presentWaitsForDisplay(info.flags);
    log::debug(std::string("Window renderer: ") + (info.name ? info.name : "?") +
               (vsync ? " with vsync" : ""));

    bool scaleFailed = false;
    // What draws a frame of this size: on the software renderer, a large window is painted
    // at a whole fraction of its size and scaled up (see render::paintFactor); anything else
    // is drawn into the window itself. A new size or factor makes a new painter.
    auto pickDrawer = [&](SDL_Surface* surface) {
        const int factor = softwareRenderer && surface && !scaleFailed
                               ? render::paintFactor(surface->w, surface->h, o.fullSizePainting)
                               : 1;
        if (factor > 1) {
            const uint32_t format = surface->format->format;
            if (!s.scaled || !s.scaled->serves(factor, surface->w, surface->h, format)) {
                s.scaled.reset();
                s.scaled =
                    std::make_unique<render::ScaledFrame>(factor, surface->w, surface->h, format);
                if (s.scaled->error().empty()) {
                    log::debug("The window is painted at 1/" + std::to_string(factor) +
                               " of its size and scaled up.");
                } else {
                    log::warning("The window is drawn at full size: " + s.scaled->error());
                    s.scaled.reset();
                    scaleFailed = true;
                }
            }
            if (s.scaled) {
                s.renderer.reset();
                s.drawer = &s.scaled->renderer();
                return;
            }
        }
        s.scaled.reset();
        if (!s.renderer) s.renderer = std::make_unique<render::Renderer>(s.sdl);
        // The software renderer draws into the window's surface, which a resize replaces.
        if (softwareRenderer) s.renderer->setTargetSurface(surface);
        s.drawer = s.renderer.get();
    };
    // Whether the next frame shows the whole window, not only what changed (the window
    // was uncovered, shown or resized: what the display had of it may be gone).
    bool showWhole = true;
    // Draws the frame and shows it; with `capture`, the picture shown is copied there too.
    auto showFrame = [&](render::ArtPicture* capture) {
        SDL_Surface* surface = softwareRenderer ? SDL_GetWindowSurface(s.window) : nullptr;
        pickDrawer(surface);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(s.sdl, &ow, &oh);
        const Vec2 shake = s.haptics->offset();
        bool copied = false;
        if (s.scaled) {
            s.scaled->draw(engine.world(), engine.camera(), shake);
            s.scaled->scaleOnto(surface);
            if (capture) {
                capture->w = surface->w;
                capture->h = surface->h;
                capture->pixels.resize(static_cast<size_t>(surface->w) * surface->h * 4);
                copied = SDL_ConvertPixels(surface->w, surface->h, surface->format->format,
                                           surface->pixels, surface->pitch, SDL_PIXELFORMAT_RGBA32,
                                           capture->pixels.data(), surface->w * 4) == 0;
            }
        } else {
            s.drawer->drawFrame(engine.world(), engine.camera(), ow, oh, shake);
            if (capture) {
                capture->w = ow;
                capture->h = oh;
                capture->pixels.resize(static_cast<size_t>(ow) * oh * 4);
                copied = SDL_RenderReadPixels(s.sdl, nullptr, SDL_PIXELFORMAT_RGBA32,
                                              capture->pixels.data(), ow * 4) == 0;
            }
        }
        if (capture && !copied) capture->pixels.clear();
        if (s.scaled && !showWhole) {
            // The window's surface keeps the last frame: only what the scale-up wrote anew
            // goes to the display.
            const std::vector<SDL_Rect>& parts = s.scaled->written();
            if (!parts.empty())
                SDL_UpdateWindowSurfaceRects(s.window, parts.data(),
                                             static_cast<int>(parts.size()));
        } else {
            SDL_RenderPresent(s.sdl);
        }
        showWhole = false;
    };
    // The picture the window shows, drawn now and written as a PNG.
    auto writeShown = [&](const std::string& file, int& w, int& h, std::string& error) {
        render::ArtPicture shot;
        showFrame(&shot);
        if (shot.pixels.empty()) {
            error = std::string("The window's picture could not be read: ") + SDL_GetError();
            return false;
        }
        std::string why;
        if (!render::encodePng(shot, file, why)) {
            error = "The screenshot could not be written to " + file + ": " + why;
            return false;
        }
        w = shot.w;
        h = shot.h;
        return true;
    };
    // The driver's screenshot, while the window is open, is the window's own picture when it
    // asks for no size or for the window's; another size is drawn offscreen as before.
    auto& screenshotHook = engine.driverHooks().screenshot;
    auto offscreenShot = screenshotHook;
    struct RestoreHook {
        decltype(screenshotHook)& hook;
        decltype(offscreenShot) saved;
        ~RestoreHook() { hook = saved; }
    } restoreHook{screenshotHook, offscreenShot};
    screenshotHook = [&](const std::string& file, int& w, int& h, std::string& error) {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(s.sdl, &ow, &oh);
        if ((w <= 0 && h <= 0) || (w == ow && h == oh) || !offscreenShot)
            return writeShown(file, w, h, error);
        return offscreenShot(file, w, h, error);
    };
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
                            case SDL_WINDOWEVENT_SIZE_CHANGED:
                                // SDL makes the window's surface anew, maybe where the old
                                // one was: nothing of the last frame is on it.
                                if (s.scaled) s.scaled->forget();
                                showWhole = true;
                                break;
                            case SDL_WINDOWEVENT_EXPOSED:
                                showWhole = true;
                                break;
                            case SDL_WINDOWEVENT_FOCUS_LOST:
                            case SDL_WINDOWEVENT_MINIMIZED:
                            case SDL_WINDOWEVENT_HIDDEN:
                                setPaused(true);
                                break;
                            case SDL_WINDOWEVENT_FOCUS_GAINED:
                                setPaused(false);
                                break;
                            case SDL_WINDOWEVENT_RESTORED:
                            case SDL_WINDOWEVENT_SHOWN:
                                showWhole = true;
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

        const bool shootNow =
            !o.screenshotFile.empty() && engine.world().time() + 1e-9 >= o.screenshotAfter;
        if (shootNow) {
            // The picture the window shows: this very frame, as it was presented.
            int w = 0, h = 0;
            std::string err;
            if (writeShown(o.screenshotFile, w, h, err)) {
                log::debug("Screenshot written to " + o.screenshotFile);
            } else {
                log::error("merge-arena: " + err);
                exitCode = 1;
            }
            running = false;
        } else {
            showFrame(nullptr);
        }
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
            s.drawer->preloadNext();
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
