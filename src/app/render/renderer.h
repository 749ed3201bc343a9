#pragma once
// Draws a frame into any SDL renderer (a window or an offscreen software surface): the scene
// walk (scene_walk.h) turns the world into draw items, and one backend (backend.h) turns the
// items into pixels: SDL's renderer on the graphics card (sdl_backend.h), or on SDL's
// software renderer the software path with its kept pictures (software_backend.h).
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/render/backend.h"
#include "app/render/scene_walk.h"
#include "engine/camera.h"
#include "engine/world.h"

namespace ma::render {

class BandPool;
class SoftwareBackend;

class Renderer {
public:
    /// `targetFormat` is the pixel format of what `renderer` draws into (a window's when
    /// left unknown). SDL's software renderer gets the software backend, any other the
    /// graphics card's.
    explicit Renderer(SDL_Renderer* renderer, uint32_t targetFormat = SDL_PIXELFORMAT_UNKNOWN);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Loads every preloaded sprite now (so the first battle frame does not stall).
    void preload();
    /// Loads the next picture of the preload list; false once all are loaded.
    bool preloadNext();
    /// Draws the whole frame into a target of that pixel size, letterboxed; `shake` moves
    /// the picture by canvas pixels (haptics).
    void drawFrame(const World& world, const Camera& camera, int targetWidth, int targetHeight,
                   Vec2 shake = {});
    const FrameStats& lastStats() const { return backend_->stats(); }
    /// Whether the frames are drawn by the software backend.
    bool software() const { return software_ != nullptr; }
    /// The surface `renderer` draws into when no render target is set, for the software
    /// backend (see SoftwareBackend::setTargetSurface); the graphics card's ignores it.
    void setTargetSurface(SDL_Surface* surface);
    /// How many threads the software backend lays a frame with (see
    /// SoftwareBackend::setDrawThreads); the graphics card's ignores it.
    void setDrawThreads(int threads);
    /// Whether every frame shows every picture at its own size at once (stills, see
    /// SoftwareBackend::setExactFrames); the graphics card's always does.
    void setExactFrames(bool exact);
    /// The software backend's drawing threads, or nullptr on the graphics card's.
    BandPool* drawingPool();
    /// How the graphics card's backend holds its pictures: in a few shared textures (its
    /// own choice), in shared textures with flat fills drawn from them too (its choice on a
    /// renderer that batches, not SDL's software one), or each in a texture of its own.
    enum class Textures { Shared, SharedWithFills, Apart };
    /// Draws with the graphics card's backend (SDL's own copies) even on the software
    /// renderer, no pictures kept at their drawn size (to measure that path against the
    /// kept one, and its ways of holding pictures against each other). Before the preload
    /// and the first frame: the pictures are made anew.
    void useSdlCopies(Textures textures = Textures::Shared);
    /// Whether the graphics card's backend keeps what stays the same drawn with the backdrop
    /// (see SdlBackend::keepStillItems; on by default). The software backend keeps its
    /// pictures its own way and ignores it.
    void keepStillItems(bool keep);
    /// The texture of a named sprite (loaded on first use), or nullptr when unknown.
    SDL_Texture* sprite(const std::string& name) { return backend_->sprite(name); }

private:
    SDL_Renderer* sdl_;
    uint32_t targetFormat_;
    std::unique_ptr<Backend> backend_;
    SoftwareBackend* software_ = nullptr;  // backend_, when it is the software one
    std::vector<std::pair<std::string, bool>> preloadQueue_;  // name, its outline
    size_t preloadIndex_ = 0;
    SceneWalk walk_;
    Scene scene_;  // this frame's items, kept so their storage is reused
};

}  // namespace ma::render
