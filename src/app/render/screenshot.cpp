#include "app/render/screenshot.h"

#include <SDL.h>

#include <cstring>
#include <memory>

#include "app/render/art_files.h"
#include "app/render/renderer.h"
#include "engine/engine.h"

namespace ma {

namespace {

// One offscreen surface and renderer, made on first use and kept while the size stays: the
// driver may ask for many screenshots and the painted art is turned into textures only once.
struct Offscreen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<render::Renderer> drawer;
    std::string error;
    bool tried = false;
    int w = 0, h = 0;
};

Offscreen& offscreen(int w, int h) {
    static Offscreen& o = *new Offscreen;  // kept to the end: SDL may be gone before statics die
    if (o.tried && (o.w != w || o.h != h) && o.drawer) {
        o.drawer.reset();
        SDL_DestroyRenderer(o.renderer);
        SDL_FreeSurface(o.surface);
        o = Offscreen{};
    }
    if (o.tried) return o;
    o.tried = true;
    o.w = w;
    o.h = h;
    // Surfaces and the software renderer need no video driver, only SDL itself.
    if (SDL_WasInit(0) == 0 && SDL_Init(0) != 0) {
        o.error = std::string("SDL could not start: ") + SDL_GetError();
        return o;
    }
    o.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!o.surface) {
        o.error = std::string("The offscreen picture could not be made: ") + SDL_GetError();
        return o;
    }
    o.renderer = SDL_CreateSoftwareRenderer(o.surface);
    if (!o.renderer) {
        o.error = std::string("The software renderer could not start: ") + SDL_GetError();
        return o;
    }
    o.drawer = std::make_unique<render::Renderer>(o.renderer, o.surface->format->format);
    o.drawer->setTargetSurface(o.surface);
    // A still: no near size stands in for a picture not painted yet.
    o.drawer->setExactFrames(true);
    return o;
}

}  // namespace

bool renderScreenshot(World& world, const Camera& camera, const std::string& file, int& width,
                      int& height, std::string& error) {
    if (file.empty()) {
        error = "No file name was given for the screenshot.";
        return false;
    }
    const bool windowSize = width > 0 && height > 0;
    Offscreen& o = offscreen(windowSize ? width : static_cast<int>(render::kCanvasWidth),
                             windowSize ? height : static_cast<int>(render::kCanvasHeight));
    if (!o.drawer) {
        error = o.error;
        return false;
    }
    Camera cam = camera;
    cam.screenWidth = render::kCanvasWidth;
    cam.screenHeight = render::kCanvasHeight;
    o.drawer->drawFrame(world, cam, o.surface->w, o.surface->h);
    SDL_RenderPresent(o.renderer);
    // The surface is RGBA32 (made so above); its rows may be padded.
    render::ArtPicture shot;
    shot.w = o.surface->w;
    shot.h = o.surface->h;
    shot.pixels.resize(static_cast<size_t>(shot.w) * shot.h * 4);
    for (int y = 0; y < shot.h; ++y)
        std::memcpy(&shot.pixels[static_cast<size_t>(y) * shot.w * 4],
                    static_cast<const uint8_t*>(o.surface->pixels) +
                        static_cast<size_t>(y) * o.surface->pitch,
                    static_cast<size_t>(shot.w) * 4);
    std::string why;
    if (!render::encodePng(shot, file, why)) {
        error = "The screenshot could not be written to " + file + ": " + why;
        return false;
    }
    width = o.surface->w;
    height = o.surface->h;
    return true;
}

void installScreenshotHook(Engine& engine) {
    Engine* e = &engine;
    engine.driverHooks().screenshot = [e](const std::string& file, int& w, int& h,
                                          std::string& error) {
        return renderScreenshot(e->world(), e->camera(), file, w, h, error);
    };
}

bool renderScreenshot(World& world, const std::string& file, int& width, int& height,
                      std::string& error) {
    Camera fallback;
    const Camera& cam = Engine::exists() ? Engine::current().camera() : fallback;
    return renderScreenshot(world, cam, file, width, height, error);
}

}  // namespace ma
