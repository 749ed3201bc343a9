#pragma once
// Draws a frame into any SDL renderer (a window or an offscreen software surface): the scene
// walk turns the world into draw items, and this draws the items, with the graphics card's
// textures, or on the software renderer from pictures kept at the size they are shown.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/render/band_pool.h"
#include "app/render/blit.h"
#include "app/render/draw_items.h"
#include "app/render/draw_list.h"
#include "app/render/resample.h"
#include "app/render/scene_walk.h"
#include "app/render/viewport.h"
#include "engine/camera.h"
#include "engine/world.h"

namespace ma::render {

struct FrameStats {
    int worldItems = 0;
    int uiNodes = 0;
    int textTextures = 0;
    /// Pictures kept ready at the size, angle and tint they are drawn with, and their bytes.
    int bakedTextures = 0;
    int64_t bakedBytes = 0;
    int bakedThisFrame = 0;  // pictures that had to be painted for this frame
};

class Renderer : private PictureSizes {
public:
    /// `targetFormat` is the pixel format of what `renderer` draws into (a window's when
    /// left unknown); cached pictures are kept in it so copying them needs no conversion.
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
    const FrameStats& lastStats() const { return stats_; }
    /// The surface `renderer` draws into when no render target is set (an offscreen
    /// surface, or the window's with the software renderer), or nullptr when unknown. With
    /// it, cached pictures keep their pixels in memory and are laid onto it directly, far
    /// quicker than the software renderer's own blended copy. Its channel order must match
    /// the format given above, else it is not used. Set it again when the window's surface
    /// changes (after a resize).
    void setTargetSurface(SDL_Surface* surface);
    /// How many threads lay the frame onto the target surface, the caller's included: 1
    /// draws it all on the calling thread; 0 (the default) picks one fewer than the cores.
    void setDrawThreads(int threads);
    /// Draws with SDL's own copies even on the software renderer, no pictures kept at their
    /// drawn size (to measure that path against the kept one). Before the first frame.
    void useSdlCopies() {
        bake_ = false;
        target_ = nullptr;
    }
    /// The texture of a named sprite (loaded on first use), or nullptr when unknown.
    SDL_Texture* sprite(const std::string& name);

private:
    std::vector<std::pair<std::string, bool>> preloadQueue_;  // name, its outline
    size_t preloadIndex_ = 0;
    struct Tex {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        uint32_t id = 0;  // never reused, so a baked copy cannot outlive its source unnoticed
        SDL_Rect content{0, 0, 0, 0};  // the part that is not fully clear (all when empty)
        // The same picture in memory with its runs (texts drawn onto a target surface).
        const std::vector<uint32_t>* pixels = nullptr;
        const PixelRuns* runs = nullptr;
        // The picture in memory in alphaFormat_ (sprites, on the software renderer): copies
        // at other sizes are resampled from it on the drawing threads instead of by SDL.
        const PremultipliedImage* memory = nullptr;
    };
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
    struct TextTex {
        Tex tex;
        int64_t lastUsed = 0;
        std::vector<uint32_t> pixels;  // in alphaFormat_, while a target surface is drawn into
        PixelRuns runs;
    };
    Tex* spriteTex(const std::string& name);
    Tex* outlineTex(const std::string& name);
    Tex* textTex(const std::string& text, int pixelSize, Color color, bool outline, int wrapWidth,
                 TextAlign align);
    Tex* groundTex(int block);
    Tex makeTex(SDL_Texture* texture, int w, int h, SDL_Rect content = {}) {
        return {texture, w, h, ++nextTexId_, content, nullptr, nullptr, nullptr};
    }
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
    /// Whether drawing now goes into list_ (the target surface, not a texture).
    bool recording() const { return recording_ && !SDL_GetRenderTarget(sdl_); }
    /// SDL's clip rectangle in target pixels.
    PixelRect currentClip() const;
    /// Draws what list_ holds, in bands on the pool's threads, and empties it.
    void flushList();
    /// Before SDL draws onto the target itself: what is written down lands first.
    void beforeSdlDraw() {
        if (!list_.empty() && !SDL_GetRenderTarget(sdl_)) flushList();
    }
    static BakeKey familyOf(const BakeKey& key);  // the same picture at any size and angle
    void trimBaked();

    // Scene --------------------------------------------------------------------------------
    const PictureSize* picture(const std::string& name) override;
    void drawItems(const std::vector<DrawItem>& items);
    void draw(const SpriteItem& s);
    void draw(const TextItem& t);
    void draw(const FillItem& f);
    void draw(const TileItem& t);
    void draw(const BarItem& b);
    void draw(const TrianglesItem& t);
    void drawText(const std::string& text, Vec2 center, Vec2 box, float fontSize, Color color,
                  TextAlign align, float rotation, bool wrap = false);
    /// Sky, ground and board cells change rarely: drawn once into a texture and reused
    /// while their key stays.
    void drawBackground(const Backdrop& backdrop, int targetWidth, int targetHeight);

    // Primitives in canvas pixels ----------------------------------------------------------
    void fillRect(Vec2 center, Vec2 size, Color c, float rotation = 0);
    void fillRoundRect(Vec2 center, Vec2 size, float radius, Color top, Color bottom,
                       float rotation = 0);
    void fillRoundRectGeometry(Vec2 center, Vec2 size, float radius, Color top, Color bottom,
                               float rotation);
    struct TileLayer {
        Baked* baked;
        BakeKey key;
        int x, y;
    };
    /// Copies the layers of one interface tile as a single cached picture.
    void drawTile(const std::vector<TileLayer>& layers);
    void paintPanel(Tex& disc, int x0, int y0, int w, int h, int radius, SDL_Color color);
    void fillEllipse(Vec2 center, Vec2 radii, Color inner, Color outer);
    /// A picture copied into a box: SDL's copy itself (the graphics card, or a software
    /// target that cannot keep pictures), or on the software path a kept copy at the drawn
    /// size (drawKept), made once and copied as it is.
    void drawTexture(Tex& t, Vec2 center, Vec2 size, Color tint, float rotation = 0,
                     bool flip = false, float fill = 1);
    struct Copy {
        SDL_FRect dst{};
        SDL_Rect src{};
        SDL_Color color{};
        bool flip = false;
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
    /// Draws a kept copy; false when none can be made (SDL copies the picture then).
    bool drawKept(Tex& t, Copy& copy, float rotation);
    /// A picture already the size it is shown at (texts), laid on as it is.
    void copyAsIs(Tex& t, const SDL_Rect& src, float cx, float cy);
    Baked* keptUpright(Tex& t, const Copy& copy, const KeptPart& k, const BakeKey& key);
    /// The copy turned by `angle` degrees; moves `k` to the turned copy's pixels.
    Baked* keptTurned(Tex& t, const Copy& copy, KeptPart& k, const BakeKey& key, Baked* upright,
                      int angle, bool& tooLarge);
    /// Resamples a picture kept in memory: output pixel (x, y) lies at q0 + x qx + y qy of
    /// the upright box.
    void resampleKept(Tex& t, const Copy& copy, const KeptPart& k, uint32_t* out, int w, int h,
                      Vec2 q0, Vec2 qx, Vec2 qy);
    void turnPixels(const uint32_t* in, int inW, int inH, float inX, float inY, uint32_t* out,
                    int outW, int outH, float outX, float outY, float cosA, float sinA);
    /// SDL's colour and alpha modulation `tint` as multipliers by byte of alphaFormat_.
    void tintBytes(SDL_Color tint, uint8_t out[4]) const;
    BandPool& pool();
    void geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
                  const std::vector<int>* indices = nullptr);
    SDL_Vertex vertex(Vec2 canvas, Color c, Vec2 uv = {}) const;

    SDL_Renderer* sdl_;
    uint32_t format_ = SDL_PIXELFORMAT_ARGB8888;       // the target's: for the background
    uint32_t alphaFormat_ = SDL_PIXELFORMAT_ARGB8888;  // the same layout with alpha
    // The software renderer stretches, turns and tints on every copy, many times slower than
    // a plain copy; there pictures are drawn once at the size they are shown and then copied.
    bool bake_ = false;
    SDL_Surface* target_ = nullptr;  // see setTargetSurface
    int alphaShift_ = 24;            // of alphaFormat_
    Viewport vp_;
    int64_t frame_ = 0;
    double time_ = 0;
    FrameStats stats_;
    std::unordered_map<std::string, Tex> sprites_;
    std::unordered_map<std::string, PremultipliedImage> spriteMemory_;  // see Tex::memory
    std::unordered_map<std::string, Tex> outlines_;
    std::unordered_map<std::string, TextTex> texts_;
    std::unordered_map<int, Tex> grounds_;
    std::unordered_map<std::string, bool> warnedSprites_;
    std::unordered_map<BakeKey, Baked, BakeKeyHash> baked_;
    std::list<BakeKey> bakedLru_;  // most recently drawn first
    int64_t bakedBytes_ = 0;
    int64_t bakedPixelsThisFrame_ = 0;
    std::vector<TileLayer>* tileLayers_ = nullptr;  // panels are gathered here, not drawn
    std::unordered_map<BakeKey, std::vector<BakeKey>, BakeKeyHash> families_;
    uint32_t nextTexId_ = 0;
    SDL_Texture* background_ = nullptr;
    std::string backgroundKey_;
    int backgroundW_ = 0, backgroundH_ = 0;
    int targetW_ = 0, targetH_ = 0;
    Vec2 shake_;
    SDL_Rect frameClip_{};
    // With a target surface, the frame is written into list_ and laid onto the surface by
    // pool_ in horizontal bands; only what has no code of its own here (textured
    // triangles) is left to SDL, after what was written before it.
    bool recording_ = false;  // this frame
    DrawList list_;
    std::unique_ptr<BandPool> pool_;
    int drawThreads_ = 0;
    std::vector<uint32_t> backgroundPixels_;  // the background, kept here while recording
    SceneWalk walk_;
    Scene scene_;  // this frame's items, kept so their storage is reused
    std::unordered_map<uint32_t, PictureSize> pictureSizes_;  // by Tex::id
};

}  // namespace ma::render
