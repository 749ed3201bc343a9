#pragma once
// The graphics card's backend: draw items become SDL's own copies, fills and triangles on
// any SDL renderer (OpenGL, or Mesa's llvmpipe without a card). Pictures and texts share a
// few large textures (texture_pages.h) and flat fills are drawn from those textures' white
// patch, so that SDL sends a frame to the card in a handful of batches instead of one per
// change of texture; the ground and the backdrop have textures of their own, the backdrop
// drawn into one and copied while its key stays. The software backend (software_backend.h)
// builds on this one, keeps a texture per picture and takes over the steps marked as hooks
// below.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/render/art_files.h"
#include "app/render/backend.h"
#include "app/render/blit.h"
#include "app/render/texture_pages.h"

namespace ma::render {

struct PremultipliedImage;

/// A picture as loaded: straight RGBA, 8 bits a channel.
using Rgba8 = ArtPicture;

/// The whole target pixels of a canvas-sized area: those whose centres lie on it, the way
/// its rects and triangles fill them, so a letterboxed canvas has no half-drawn edge column.
SDL_Rect canvasPixels(float x, float y, float w, float h);
SDL_Color sdlColor(Color c);

class SdlBackend : public Backend {
public:
    /// `targetFormat` is the pixel format of what `renderer` draws into (a window's when
    /// left unknown).
    explicit SdlBackend(SDL_Renderer* renderer, uint32_t targetFormat = SDL_PIXELFORMAT_UNKNOWN);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool keepsPictures() const override { return false; }
    void preload(const std::string& name, bool outline) override;
    void beginFrame(const FrameTarget& target) override;
    void drawScene(const Scene& scene) override;
    const FrameStats& stats() const override { return stats_; }
    /// The picture's own texture (not a shared one), made on first use.
    SDL_Texture* sprite(const std::string& name) override;
    const PictureSize* picture(const std::string& name) override;
    /// Pictures each in a texture of their own and fills drawn as SDL's fills, as a backend
    /// that keeps pictures has them; before the first picture is made. (Shared textures are
    /// the default; fills are drawn from them only on renderers that batch, not SDL's
    /// software one, where SDL's own fill is quicker than a textured triangle.)
    void keepTexturesApart();
    /// Draws fills from the shared textures' white patch on any renderer (to compare the
    /// two ways of filling on the software renderer).
    void fillFromSharedTextures() { whiteFills_ = !apart_; }
    /// Whether what stays the same from frame to frame (the scenery's props, the interface's
    /// panels) is kept drawn with the backdrop in its texture, where nothing drawn before it
    /// in the frame covers it: the frame then blends only what moves. On by default; off
    /// draws every item into every frame (to compare the two).
    void keepStillItems(bool keep) { keepStill_ = keep; }

protected:
    struct Tex {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        uint32_t id = 0;  // never reused, so a kept copy cannot outlive its source unnoticed
        SDL_Rect content{0, 0, 0, 0};  // the part that is not fully clear (all when empty)
        // Kept by the software backend beside the texture: the picture in memory with its
        // runs (texts), and the picture premultiplied (sprites), resampled from.
        const std::vector<uint32_t>* pixels = nullptr;
        const PixelRuns* runs = nullptr;
        const PremultipliedImage* memory = nullptr;
        // In a shared texture: where the picture's pixel (0, 0) would lie in it, the part of
        // the picture held there (the rest is clear and never drawn), and its place.
        int ox = 0, oy = 0;
        SDL_Rect held{0, 0, 0, 0};
        bool shared = false;
        TexturePages::Place place;
    };
    struct TextTex {
        Tex tex;
        int64_t lastUsed = 0;
        std::vector<uint32_t> pixels;  // in alphaFormat_, for the software backend
        PixelRuns runs;
    };
    /// A picture copied into a box: the target rectangle, the source part, tint, mirroring.
    struct Copy {
        SDL_FRect dst{};
        SDL_Rect src{};
        SDL_Color color{};
        bool flip = false;
    };

    Tex* spriteTex(const std::string& name);
    Tex* outlineTex(const std::string& name);
    Tex* textTex(const std::string& text, int pixelSize, Color color, bool outline, int wrapWidth,
                 TextAlign align);
    Tex* groundTex(int block);
    /// A texture for a picture: in a shared texture (holding the part `held` of it) when
    /// there is room, else of its own.
    Tex pictureTex(const Rgba8& pic, SDL_Rect content, SDL_Rect held);
    /// A texture of its own for a whole picture, blended and filtered as every picture's.
    SDL_Texture* ownTexture(const Rgba8& pic);
    void freeTex(Tex& t);
    Tex makeTex(SDL_Texture* texture, int w, int h, SDL_Rect content = {}) {
        return {texture, w, h, ++nextTexId_, content, nullptr, nullptr, nullptr};
    }
    /// A w x h picture held in a shared texture at `place`: its part `held`, put there with
    /// its top-left corner at the place's position.
    Tex sharedTex(const TexturePages::Place& place, int w, int h, SDL_Rect content, SDL_Rect held) {
        Tex t = makeTex(place.texture, w, h, content);
        t.ox = place.x - held.x;
        t.oy = place.y - held.y;
        t.held = held;
        t.shared = true;
        t.place = place;
        return t;
    }

    /// The items not marked in `kept` (all without it).
    void drawItems(const std::vector<DrawItem>& items, const std::vector<uint8_t>* kept = nullptr);
    void draw(const SpriteItem& s);
    void draw(const TextItem& t);
    void draw(const FillItem& f);
    virtual void draw(const TileItem& t);
    virtual void draw(const BarItem& b);
    void draw(const TrianglesItem& t);
    /// The backdrop and the frame's still items kept with it (chooseStillItems), from its
    /// texture while they stay the same.
    void drawBackground(const Scene& scene, int targetWidth, int targetHeight);
    /// Marks the items of this frame drawn with the backdrop: still scenery and interface
    /// panels that have stayed the same for a few frames and that nothing drawn before
    /// them in the frame may cover; and what they are, in keptKey_.
    void chooseStillItems(const Scene& scene);
    /// What the kept backdrop shows of the backdrop itself: the target, the canvas on it
    /// and the backdrop's key.
    std::string backdropKey(const Backdrop& backdrop, int targetWidth, int targetHeight) const;

    // Primitives in canvas pixels ----------------------------------------------------------
    void fillRect(Vec2 center, Vec2 size, Color c, float rotation = 0);
    void fillRoundRect(Vec2 center, Vec2 size, float radius, Color top, Color bottom,
                       float rotation = 0);
    void fillRoundRectGeometry(Vec2 center, Vec2 size, float radius, Color top, Color bottom,
                               float rotation);
    /// A flat rounded panel on whole target pixels, from a disc picture's quarters.
    void paintPanel(Tex& disc, int x0, int y0, int w, int h, int radius, SDL_Color color);
    /// Where a rounded rectangle lands as a flat panel: its whole target pixels, corner
    /// radius and colour.
    struct Panel {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, rt = 0;
        SDL_Color color{};
    };
    Panel panelPixels(Vec2 center, Vec2 size, float radius, Color top, Color bottom) const;
    /// The target rows of tile layer `i` that an opaque layer above it paints over from
    /// edge to edge, into coveredFrom_ and coveredTo_.
    void coveredRows(const std::vector<FillItem>& layers, size_t i);
    void fillEllipse(Vec2 center, Vec2 radii, Color inner, Color outer);
    void drawTexture(Tex& t, Vec2 center, Vec2 size, Color tint, float rotation = 0,
                     bool flip = false, float fill = 1);
    /// Narrows a copy to the picture's part that is not clear; false when nothing shows.
    static bool cropToContent(const Tex& t, Copy& copy, SDL_FPoint& pivot);
    /// Narrows a copy to the source part `keep`; false when nothing is left.
    static bool cropCopy(SDL_Rect keep, Copy& copy, SDL_FPoint& pivot);
    /// SDL's copy of a picture part (in the picture's pixels) into a target rectangle, from
    /// the shared texture when the picture is in one.
    void copyPicture(Tex& t, Copy copy, float rotation, SDL_FPoint pivot);
    /// Whether a flat fill now goes through the shared textures' white patch.
    bool fillsFromWhite() const;
    /// A flat rectangle (target pixels) from the white patch.
    void whiteRect(const SDL_FRect& r, SDL_Color k);
    void drawText(const std::string& text, Vec2 center, Vec2 box, float fontSize, Color color,
                  TextAlign align, float rotation, bool wrap = false);
    SDL_Vertex vertex(Vec2 canvas, Color c, Vec2 uv = {}) const;

    // Hooks of the software backend --------------------------------------------------------
    /// Before SDL draws onto the target itself (what was written down elsewhere lands first).
    virtual void beforeSdlDraw() {}
    virtual void geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
                          const std::vector<int>* indices = nullptr);
    /// A flat rectangle on whole target pixels.
    virtual void fillTargetRect(const SDL_FRect& r, SDL_Color k);
    /// A flat rounded panel another way than paintPanel; false when left to it.
    virtual bool drawPanel(Tex&, int, int, int, int, int, SDL_Color) { return false; }
    /// A picture's copy another way than SDL's copy; false when left to SDL.
    virtual bool drawCopy(Tex&, Copy&, float /*rotation*/, float /*fill*/) { return false; }
    /// A painted sprite, before its pixels are let go. The backend may let its texture go
    /// too when it keeps the picture in memory (Tex::memory): see needTexture.
    virtual void spritePainted(const std::string&, Tex&, const Rgba8&) {}
    /// Before SDL copies a picture itself: makes its texture if spritePainted let it go.
    virtual void needTexture(Tex&) {}
    /// Whether a picture can be drawn: it has a texture, or its pixels in memory.
    static bool drawable(const Tex& t) { return t.texture || t.memory; }
    /// Whether texts keep their pixels (in alphaFormat_) beside their texture.
    virtual bool keepsTextPixels() const { return false; }
    /// The backdrop: whether the one kept under `key` can be drawn as it is; that it is
    /// being painted anew; that it was painted into background_ (still the render target).
    virtual bool backgroundReady(const std::string& key) const;
    virtual void backgroundRepainting() {}
    virtual void backgroundPainted(int, int) {}
    /// Copies the kept backdrop another way than SDL's copy; false when left to SDL.
    virtual bool copyBackground(int, int) { return false; }
    /// After the last item of a frame; and the frame's own figures into stats_.
    virtual void finishDrawing() {}
    virtual void countFrame() {}

    SDL_Renderer* sdl_;
    uint32_t format_ = SDL_PIXELFORMAT_ARGB8888;       // the target's: for the background
    uint32_t alphaFormat_ = SDL_PIXELFORMAT_ARGB8888;  // the same layout with alpha
    int alphaShift_ = 24;                              // of alphaFormat_
    Viewport vp_;
    int64_t frame_ = 0;
    FrameStats stats_;
    int targetW_ = 0, targetH_ = 0;
    Vec2 shake_;
    SDL_Texture* background_ = nullptr;
    std::string backgroundKey_;

private:
    std::unordered_map<std::string, Tex> sprites_;
    std::unordered_map<std::string, Tex> outlines_;
    std::unordered_map<std::string, TextTex> texts_;
    std::unordered_map<int, Tex> grounds_;
    std::unordered_map<std::string, SDL_Texture*> ownTextures_;  // see sprite()
    /// The shared textures, made on first use; none when textures are kept apart.
    TexturePages* pages();
    std::unique_ptr<TexturePages> pages_;
    bool apart_ = false;
    bool whiteFills_ = false;
    int coveredFrom_ = 0, coveredTo_ = 0;  // rows paintPanel leaves out, when not empty
    SDL_Texture* lastPage_ = nullptr;      // the shared texture last drawn from
    std::vector<SDL_Vertex> whiteVertices_;
    std::unordered_map<std::string, bool> warnedSprites_;
    std::unordered_map<uint32_t, PictureSize> pictureSizes_;  // by Tex::id
    uint32_t nextTexId_ = 0;
    int backgroundW_ = 0, backgroundH_ = 0;
    SDL_Rect frameClip_{};
    Viewport fit_;  // this frame's, not shaken
    // The still items (chooseStillItems): per item of the world and of the interface
    // whether it is drawn with the backdrop; the frames each still item has looked the same,
    // by what it looks like; where what is drawn in the frame may land (canvas pixels).
    bool keepStill_ = true;
    std::vector<uint8_t> keptWorld_, keptInterface_;
    std::string keptKey_;
    std::string paintedBackdrop_;  // backdropKey of the kept backdrop as last painted
    std::unordered_map<uint64_t, int> sameFor_, sameForNext_;
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<Box> drawnInFrame_;
};

}  // namespace ma::render
