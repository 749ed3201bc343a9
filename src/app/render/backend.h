#pragma once
// What draws a walked scene: the renderer hands every frame's draw items to one backend
// through this, and knows nothing of how they become pixels. Two backends: SDL's renderer
// on the graphics card (sdl_backend.h) and the software path with its kept pictures
// (software_backend.h).
#include <SDL.h>

#include <cstdint>
#include <string>

#include "app/render/draw_items.h"
#include "app/render/scene_walk.h"
#include "app/render/viewport.h"

namespace ma::render {

struct FrameStats {
    int worldItems = 0;
    int uiNodes = 0;
    int textTextures = 0;
    /// Pictures kept ready at the size, angle and tint they are drawn with, and their bytes.
    int bakedTextures = 0;
    int64_t bakedBytes = 0;
    int bakedThisFrame = 0;  // pictures that had to be painted for this frame
    /// Items drawn with the kept backdrop instead of into the frame, and whether the kept
    /// backdrop was painted anew for this frame.
    int keptItems = 0;
    bool backdropPainted = false;
};

/// Where a frame goes: the target's pixel size, the canvas fitted into it and the shake
/// (canvas pixels) that moves the picture.
struct FrameTarget {
    int width = 0, height = 0;
    Viewport fit;
    Vec2 shake;
};

class Backend : public PictureSizes {
public:
    /// Whether pictures are kept at stepped drawn sizes (the walk then steps its sizes too).
    virtual bool keepsPictures() const = 0;
    /// Makes the named picture (or its outline) ready now, so no frame waits for it.
    virtual void preload(const std::string& name, bool outline) = 0;
    /// Starts a frame into `target`; the scene is walked between this and drawScene.
    virtual void beginFrame(const FrameTarget& target) = 0;
    /// Draws the walked frame: the backdrop, the world on the canvas, the interface over it.
    virtual void drawScene(const Scene& scene) = 0;
    virtual const FrameStats& stats() const = 0;
    /// The SDL texture of a named picture (made on first use), or nullptr when unknown.
    virtual SDL_Texture* sprite(const std::string& name) = 0;
};

}  // namespace ma::render
