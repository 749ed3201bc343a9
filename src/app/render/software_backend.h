#pragma once
// The software backend, for a machine without a graphics card (virtual machines, Xvfb, CI):
// SDL's software renderer stretches, turns and tints on every copy, many times slower than a
// plain copy, so here pictures are drawn once at the size, angle and tint they are shown with
// and kept (a cache with a byte budget), and with the target surface at hand the frame is
// written into a draw list and laid onto the surface by a pool of threads in horizontal
// bands. What it has no code of its own for (textured triangles, painting the backdrop) goes
// through the SDL backend it builds on, after what was written before it.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/render/band_pool.h"
#include "app/render/blit.h"
#include "app/render/draw_list.h"
#include "app/render/resample.h"
#include "app/render/sdl_backend.h"

namespace ma::render {

class SoftwareBackend final : public SdlBackend {
public:
    /// `renderer` must be a software renderer with render targets (see canDraw()).
    explicit SoftwareBackend(SDL_Renderer* renderer,
                             uint32_t targetFormat = SDL_PIXELFORMAT_UNKNOWN);
    ~SoftwareBackend() override;

    /// Whether `renderer` is one this backend can draw with: SDL's software renderer.
    static bool canDraw(SDL_Renderer* renderer);

    bool keepsPictures() const override { return true; }
    void beginFrame(const FrameTarget& target) override;

    /// The surface the renderer draws into when no render target is set (an offscreen
    /// surface, or the window's), or nullptr when unknown. With it, kept pictures keep their
    /// pixels in memory and are laid onto it directly, far quicker than the software
    /// renderer's own blended copy. Its channel order must match the target format, else it
    /// is not used. Set it again when the window's surface changes (after a resize).
    void setTargetSurface(SDL_Surface* surface);
    /// How many threads lay the frame onto the target surface, the caller's included: 1
    /// draws it all on the calling thread; 0 (the default) picks one fewer than the cores.
    void setDrawThreads(int threads);
    /// Whether every copy a frame needs is painted in that frame (a still picture): by
    /// default, past a frame's allowance of new copies the nearest size at hand stands in
    /// until a later frame paints the copy, so that no frame of a moving scene runs late.
    void setExactFrames(bool exact) { exactFrames_ = exact; }
    /// The threads that lay the frame, for other work on the whole frame (its scale-up).
    BandPool& drawingPool() { return pool(); }

private:
    using SdlBackend::draw;
    // A picture as drawn: source part, pixel size, angle, mirroring and tint; or a flat
    // rounded panel (no source) of that size, corner radius and colour.
    struct BakeKey {
        uint32_t source = 0;
        int16_t srcX = 0, srcW = 0;
        int16_t w = 0, h = 0;
        int16_t angle = 0;  // whole degrees, or the corner radius of a panel
        bool flip = false;
        uint32_t rgba = 0;
        bool operator==(const BakeKey& o) const {
            return source == o.source && srcX == o.srcX && srcW == o.srcW && w == o.w && h == o.h &&
                   angle == o.angle && flip == o.flip && rgba == o.rgba;
        }
    };
    struct BakeKeyHash {
        size_t operator()(const BakeKey& k) const;
    };
    struct Baked {
        SDL_Texture* texture = nullptr;  // only while something needs SDL to copy it
        std::vector<uint32_t> pixels;    // w x h in alphaFormat_, when copied directly
        PixelRuns runs;                  // of those pixels
        int w = 0, h = 0;
        float x = 0, y = 0;  // top left from the centre of the drawn box
        int64_t lastUsed = 0;
        std::list<BakeKey>::iterator lru;
    };
    struct TileLayer {
        Baked* baked;
        BakeKey key;
        int x, y;
    };
    /// A flat rounded panel as drawPanel gets it: its place and size in target pixels, the
    /// corner radius and colour.
    struct PanelSpec {
        Tex* disc;
        int x, y, w, h, radius;
        SDL_Color color;
    };
    /// The part of a picture that shows in a kept copy: its drawn size (w, h), the source
    /// columns and rows that are not clear, where they land about the box's centre, and the
    /// whole pixels of the copy (fx0, fy0, fw, fh).
    struct KeptPart {
        int w = 0, h = 0;
        int ux0 = 0, ux1 = 0, uy0 = 0, uy1 = 0;
        float l = 0, r = 0, top = 0, bottom = 0;
        float fx0 = 0, fy0 = 0;
        int fw = 0, fh = 0;
    };

    // Hooks of the SDL backend -------------------------------------------------------------
    void draw(const TileItem& t) override;
    void draw(const BarItem& b) override;
    void beforeSdlDraw() override {
        if (!list_.empty() && !SDL_GetRenderTarget(sdl_)) flushList();
    }
    void geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
                  const std::vector<int>* indices = nullptr) override;
    void fillTargetRect(const SDL_FRect& r, SDL_Color k) override;
    bool drawPanel(Tex& disc, int x0, int y0, int w, int h, int radius, SDL_Color k) override;
    bool drawCopy(Tex& t, Copy& copy, float rotation, float fill) override;
    void spritePainted(const std::string& name, Tex& t, const Rgba8& pic) override;
    void needTexture(Tex& t) override;
    bool keepsTextPixels() const override { return target_ != nullptr; }
    bool backgroundReady(const std::string& key) const override;
    void backgroundRepainting() override { backgroundPixels_.clear(); }
    void backgroundPainted(int width, int height) override;
    bool copyBackground(int width, int height) override;
    void finishDrawing() override;
    void countFrame() override;

    // Kept pictures ------------------------------------------------------------------------
    /// The cached picture for `key`, made by `paint` (drawing into it) when missing.
    Baked* baked(const BakeKey& key, int w, int h, const std::function<void()>& paint);
    /// As baked, for a picture made straight as pixels by `paint` (w x h, alphaFormat_),
    /// for a target surface: no texture is made.
    Baked* bakedPixels(const BakeKey& key, int w, int h,
                       const std::function<void(uint32_t*)>& paint);
    /// A new cached picture of that size, counted against this frame's painting.
    Baked startBaked(int w, int h);
    Baked* keepBaked(const BakeKey& key, Baked&& b);
    Baked* findBaked(const BakeKey& key);
    static bool usable(const Baked* b) { return b && (b->texture || !b->pixels.empty()); }
    static int64_t bytesOf(const Baked& b);
    /// The SDL texture of a cached picture, made from its pixels when it has none.
    SDL_Texture* textureOf(Baked& b);
    /// Copies a cached picture with its top left at (x, y), blended.
    void copyBaked(Baked& b, int x, int y);
    /// Lays pixels onto the target surface, honouring SDL's viewport and clip rectangle;
    /// false when it cannot (drawing into a texture, scaled, no surface).
    bool blendOntoTarget(const Baked& b, int x, int y);
    Baked* standIn(const BakeKey& key);
    static BakeKey familyOf(const BakeKey& key);  // the same picture at any size and angle
    void trimBaked();
    /// Copies the layers of one interface tile as a single cached picture.
    void drawTile(const std::vector<TileLayer>& layers);
    /// Draws the panels of a health bar, laid over one another, as slices of whole columns:
    /// the ends kept as pictures and the flat middles as a strip laid as often as needed,
    /// so a bar of any width or share needs no picture of its own. False when a panel
    /// cannot be painted (nothing has been drawn then).
    bool drawBarSlices(const std::vector<PanelSpec>& panels);
    /// Draws a kept copy; false when none can be made (SDL copies the picture then).
    bool drawKept(Tex& t, Copy& copy, float rotation);
    /// A picture already the size it is shown at (texts), laid on as it is.
    void copyAsIs(Tex& t, const SDL_Rect& src, float cx, float cy);
    Baked* keptUpright(Tex& t, const Copy& copy, const KeptPart& k, const BakeKey& key);
    /// The copy turned by `angle` degrees; moves `k` to the turned copy's pixels.
    Baked* keptTurned(Tex& t, const Copy& copy, KeptPart& k, const BakeKey& key, Baked* upright,
                      int angle, bool& tooLarge);
    /// The resample of a picture kept in memory (the output left to fill in): output pixel
    /// (x, y) lies at q0 + x qx + y qy of the upright box.
    ResampleJob resampleKept(const Tex& t, const Copy& copy, const KeptPart& k, Vec2 q0, Vec2 qx,
                             Vec2 qy) const;
    /// As bakedPixels, for a copy resampled by `job`: while recording, the resampling waits
    /// for the frame's other new copies (finishPending).
    Baked* bakedResampled(const BakeKey& key, int w, int h, ResampleJob job);
    /// Resamples the new copies waiting, all in one hand-out to the pool.
    void finishPending();
    void turnPixels(const uint32_t* in, int inW, int inH, float inX, float inY, uint32_t* out,
                    int outW, int outH, float outX, float outY, float cosA, float sinA);
    /// SDL's colour and alpha modulation `tint` as multipliers by byte of alphaFormat_.
    void tintBytes(SDL_Color tint, uint8_t out[4]) const;

    // The draw list and its threads --------------------------------------------------------
    /// Whether drawing now goes into list_ (the target surface, not a texture).
    bool recording() const { return recording_ && !SDL_GetRenderTarget(sdl_); }
    /// SDL's clip rectangle in target pixels.
    PixelRect currentClip() const;
    /// Draws what list_ holds, in bands on the pool's threads, and empties it.
    void flushList();
    BandPool& pool();

    SDL_Surface* target_ = nullptr;                                     // see setTargetSurface
    std::unordered_map<std::string, PremultipliedImage> spriteMemory_;  // see Tex::memory
    std::unordered_map<uint32_t, std::string> textureless_;             // sprite names by Tex::id
    std::unordered_map<BakeKey, Baked, BakeKeyHash> baked_;
    std::list<BakeKey> bakedLru_;  // most recently drawn first
    int64_t bakedBytes_ = 0;
    int64_t bakedPixelsThisFrame_ = 0;
    std::vector<TileLayer>* tileLayers_ = nullptr;  // panels are gathered here, not drawn
    std::vector<PanelSpec>* barPanels_ = nullptr;   // a bar's panels, gathered, not painted
    bool exactFrames_ = false;
    std::unordered_map<BakeKey, std::vector<BakeKey>, BakeKeyHash> families_;
    // With a target surface, the frame is written into list_ and laid onto the surface by
    // pool_ in horizontal bands; only what has no code of its own here (textured
    // triangles) is left to SDL, after what was written before it.
    bool recording_ = false;  // this frame
    DrawList list_;
    std::unique_ptr<BandPool> pool_;
    int drawThreads_ = 0;
    std::vector<uint32_t> backgroundPixels_;  // the background, kept here while recording
    struct Pending {
        ResampleJob job;
        Baked* baked;
    };
    std::vector<Pending> pending_;  // new copies not resampled yet (see bakedResampled)
};

}  // namespace ma::render
