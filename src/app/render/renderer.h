#pragma once
// Draws a world as it stands: the perspective scene (scenery, board cells, units with their
// poses, health bars and outlines, projectiles with trails, particle bursts, the dragon) and
// then the interface tree on the reference canvas, into any SDL renderer (a window or an
// offscreen software surface). It knows node conventions, never screens.
#include <SDL.h>

#include <cstdint>
#include <deque>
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

class Renderer {
public:
    /// `targetFormat` is the pixel format of what `renderer` draws into (a window's when
    /// left unknown); cached pictures are kept in it so copying them needs no conversion.
    explicit Renderer(SDL_Renderer* renderer, uint32_t targetFormat = SDL_PIXELFORMAT_UNKNOWN);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Paints every preloaded sprite now (so the first battle frame does not stall).
    void preload();
    /// Paints the next picture of the preload list; false once all are painted.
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
    /// The texture of a named sprite (painted on first use), or nullptr when unknown.
    SDL_Texture* sprite(const std::string& name);

private:
    std::vector<std::string> preloadQueue_;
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
    struct Trail {
        std::weak_ptr<Node> node;
        std::deque<Vec3> points;
        int64_t seen = 0;
    };
    struct Billboard;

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

    // Interface ----------------------------------------------------------------------------
    void drawUi(const World& world);
    void drawUiNode(const Node& n);
    void drawText(const std::string& text, Vec2 center, Vec2 box, float fontSize, Color color,
                  TextAlign align, float rotation, bool wrap = false);
    void drawStretchArrow(Vec2 center, Vec2 size, Color color, float canvasAngle);

    // World --------------------------------------------------------------------------------
    void drawWorld(const World& world, const Camera& camera);
    void collectWorld(const Node& n, std::vector<Billboard>& items, std::vector<const Node*>& cells,
                      std::vector<const Node*>& scenery);
    void drawSky(const std::vector<const Node*>& scenery, float bottomY);
    void drawSceneryGround(const Node& n, const Camera& camera);
    void addSceneryProps(const Node& n, std::vector<Billboard>& items);
    /// Sky, ground and board cells change rarely: drawn once into a texture and reused
    /// while the camera, the scenery and the cells stay as they are.
    void drawBackground(const std::vector<const Node*>& scenery,
                        const std::vector<const Node*>& cells, const Camera& camera,
                        int targetWidth, int targetHeight);
    void drawCell(const Node& n, const Camera& camera);
    void drawCellHighlight(const Node& n, const Camera& camera);
    void drawUnit(const Node& n, const Camera& camera);
    void drawProjectile(const Node& n, const Camera& camera);
    void drawEffect(const Node& n, const Camera& camera);
    void drawDragon(const Node& n, const Camera& camera);
    void drawWorldText(const Node& n, const Camera& camera);
    void drawWorldVisual(const Node& n, const Camera& camera);
    void drawProp(const std::string& sprite, Vec3 feet, float height, const Camera& camera);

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
    void fillCircle(Vec2 center, float radius, Color inner, Color outer);
    void drawLevelBadge(int level, Vec2 feet, float pixelsPerUnit, float alpha);
    /// The picture a unit on the board uses (its badge-less form), kept to avoid a new text
    /// each frame.
    const std::string& boardSprite(const std::string& sprite);
    void fillEllipse(Vec2 center, Vec2 radii, Color inner, Color outer);
    void drawTexture(Tex& t, Vec2 center, Vec2 size, Color tint, float rotation = 0,
                     bool flip = false, float fill = 1);
    void turnPixels(const uint32_t* in, int inW, int inH, float inX, float inY, uint32_t* out,
                    int outW, int outH, float outX, float outY, float cosA, float sinA);
    /// SDL's colour and alpha modulation `tint` as multipliers by byte of alphaFormat_.
    void tintBytes(SDL_Color tint, uint8_t out[4]) const;
    BandPool& pool();
    void drawTexturedQuad(Tex& t, const Vec2 corners[4], Color tint,
                          const Color* cornerTint = nullptr);
    void drawGroundQuad(Tex& t, Vec3 center, Vec3 axisX, Vec3 axisZ, const Camera& camera,
                        Color tint, int subdivisions, float uvRepeat = 1,
                        Color farTint = Color::white());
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
    std::unordered_map<std::string, std::string> boardSprites_;
    /// Level badges of the figures drawn this frame, drawn over all of them.
    struct PendingBadge {
        int level;
        Vec2 feet;
        float ppu, alpha;
    };
    std::vector<PendingBadge> badges_;
    std::unordered_map<std::string, PremultipliedImage> spriteMemory_;  // see Tex::memory
    std::unordered_map<std::string, Tex> outlines_;
    std::unordered_map<std::string, TextTex> texts_;
    std::unordered_map<int, Tex> grounds_;
    std::unordered_map<const Node*, Trail> trails_;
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
};

}  // namespace ma::render
