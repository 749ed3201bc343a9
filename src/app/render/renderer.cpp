#include "app/render/renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "app/render/blit.h"
#include "app/render/fonts.h"
#include "app/render/paint.h"
#include "app/render/projection.h"
#include "app/render/resample.h"
#include "app/render/unit_art.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/particle_effect.h"
#include "engine/ui_hit_test.h"

namespace ma::render {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kUnitHeight = 1.6f;        // world height of a level-1 unit picture
constexpr float kFeetRow = 238.f / 256.f;  // where the feet sit in a unit picture
constexpr float kCellFitWidth = 1.2f;      // world width of a board cell, a figure's widest
constexpr float kBadgeRadius = 0.21f;      // world radius of a level badge on the board

struct Rgba8 {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
};

uint8_t u8(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}
SDL_Color sdlColor(Color c) {
    return {u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
}
bool isWhite(Color c) {
    return c.r > 0.99f && c.g > 0.99f && c.b > 0.99f;
}
Color mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
float luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Renders text with the game font into a picture (the level badges on the art).
void paintTextIntoPicture(Picture& p, const std::string& text, float cx, float cy, float size,
                          Color c) {
    TTF_Font* f = FontLibrary::instance().font(static_cast<int>(size));
    if (!f) return;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return;
    p.blendRgba8(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch,
                 static_cast<int>(cx - static_cast<float>(rgba->w) / 2),
                 static_cast<int>(cy - static_cast<float>(rgba->h) / 2), c);
    SDL_FreeSurface(rgba);
}

// The painted pixels are wanted only until a texture holds them: keeping them for the
// process as well would hold every picture twice (the texture is a full copy).
std::optional<Rgba8> paintPicture(const std::string& name) {
    auto pic = paintSprite(name, paintTextIntoPicture);
    if (!pic) return std::nullopt;
    return Rgba8{pic->toRgba8(), pic->width(), pic->height()};
}

std::optional<Rgba8> paintOutline(const std::string& name) {
    auto pic = paintSprite(name, {});
    if (!pic) return std::nullopt;
    Picture o = pic->outline(Color::hex(0xfff27a), 7, 3);
    return Rgba8{o.toRgba8(), o.width(), o.height()};
}

Rgba8 paintGround(int block) {
    SceneryTheme th = sceneryTheme(block);
    Picture p(256, 256);
    p.fill([](float, float) { return -1000.f; }, th.ground, {0, 0, 256, 256});
    uint32_t seed = 1234u + static_cast<uint32_t>(block) * 77u;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.f;
    };
    // Blotches wrap around the tile edges so tiles join without seams.
    for (int i = 0; i < 40; ++i) {
        float x = rnd() * 256, y = rnd() * 256, r = 10 + rnd() * 30;
        Color c = withAlpha(rnd() < 0.5f ? th.groundDark : th.accent, 0.18f);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                float ox = x + static_cast<float>(dx) * 256, oy = y + static_cast<float>(dy) * 256;
                p.fill(ellipse(ox, oy, r, r * 0.7f), c,
                       {ox - r - 2, oy - r - 2, ox + r + 2, oy + r + 2});
            }
    }
    for (int i = 0; i < 60; ++i) {
        float x = 8 + rnd() * 240, y = 8 + rnd() * 240;
        Color c = withAlpha(rnd() < 0.6f ? th.groundDark : th.accent, 0.55f);
        p.fill(capsule({x, y}, {x - 3 + rnd() * 6, y - 7 - rnd() * 5}, 1.3f), c,
               {x - 10, y - 16, x + 10, y + 4});
    }
    Rgba8 out{p.toRgba8(), 256, 256};
    return out;
}

float hash01(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return static_cast<float>(v & 0xffffff) / static_cast<float>(0xffffff);
}

float smooth(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

Vec2 rotateAround(Vec2 p, Vec2 c, float degrees) {
    if (degrees == 0) return p;
    float a = -degrees * kPi / 180.f;  // positive z turns counter-clockwise on screen
    float cs = std::cos(a), sn = std::sin(a);
    Vec2 d = p - c;
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Drawn sizes snap to steps of about 3 % (whole pixels while small), so a breathing or
// lunging figure reuses a handful of cached sizes instead of needing a new one each frame.
int snapSize(float px) {
    if (px <= 32) return std::max(1, static_cast<int>(std::lround(px)));
    static const float kLogStep = std::log1p(0.03f);
    float k = std::round(std::log(px) / kLogStep);
    return static_cast<int>(std::lround(std::exp(k * kLogStep)));
}

// Alpha in 32 steps: fades stay smooth and share cached pictures.
uint8_t snapAlpha(uint8_t a) {
    return a >= 252 ? 255 : static_cast<uint8_t>((a + 4) / 8 * 8);
}

uint32_t packRgba(SDL_Color c) {
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 |
           static_cast<uint32_t>(c.b) << 8 | c.a;
}

// Cache keys of flat panels have source 0; of whole interface tiles, this.
constexpr uint32_t kTileSource = 0xffffffffu;

// New copies painted in one frame beyond this many pixels (an eighth of the frame) are
// put off while a near one can stand in.
int64_t bakeAllowance(int targetWidth, int targetHeight) {
    return std::max<int64_t>(32768, int64_t{targetWidth} * targetHeight / 8);
}

// Cached pictures for one target may take this many bytes (twelve times the frame's own
// pixels, at least 24 MB: a busy battle at full size needs about eight); beyond that the
// least recently drawn are let go.
int64_t bakeBudget(int targetWidth, int targetHeight) {
    return std::max<int64_t>(24 << 20, int64_t{12} * 4 * targetWidth * targetHeight);
}

}  // namespace

struct Renderer::Billboard {
    enum class Kind { Unit, Projectile, Effect, Dragon, Text, Visual, Prop } kind;
    const Node* node = nullptr;
    float depth = 0;
    std::string sprite;  // props
    Vec3 feet;           // props
    float height = 0;    // props
};

Renderer::Renderer(SDL_Renderer* renderer, uint32_t targetFormat) : sdl_(renderer) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    if (targetFormat == SDL_PIXELFORMAT_UNKNOWN)
        if (SDL_Window* w = SDL_RenderGetWindow(sdl_)) targetFormat = SDL_GetWindowPixelFormat(w);
    // Only 32-bit targets: the cached pictures keep their alpha.
    int bpp = 0;
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    if (SDL_PixelFormatEnumToMasks(targetFormat, &bpp, &rm, &gm, &bm, &am) && bpp == 32) {
        format_ = targetFormat;
        uint32_t alpha32 = rm == 0x000000ffu ? static_cast<uint32_t>(SDL_PIXELFORMAT_ABGR8888)
                                             : static_cast<uint32_t>(SDL_PIXELFORMAT_ARGB8888);
        alphaFormat_ = am ? targetFormat : alpha32;
    }
    if (SDL_PixelFormatEnumToMasks(alphaFormat_, &bpp, &rm, &gm, &bm, &am) && am)
        for (alphaShift_ = 0; !((am >> alphaShift_) & 1u);) alphaShift_ += 8;
    SDL_RendererInfo info{};
    bake_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
            SDL_RenderTargetSupported(sdl_);
}

void Renderer::setTargetSurface(SDL_Surface* surface) {
    target_ = nullptr;
    int bpp = 0;
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    if (!bake_ || !surface || !surface->format || surface->format->BytesPerPixel != 4 ||
        !SDL_PixelFormatEnumToMasks(alphaFormat_, &bpp, &rm, &gm, &bm, &am))
        return;
    // The same channel order; a target without alpha keeps whatever its spare byte gets.
    const SDL_PixelFormat* f = surface->format;
    if (f->Rmask == rm && f->Gmask == gm && f->Bmask == bm && (f->Amask == 0 || f->Amask == am))
        target_ = surface;
}

void Renderer::setDrawThreads(int threads) {
    drawThreads_ = std::max(threads, 0);
    pool_.reset();
}

PixelRect Renderer::currentClip() const {
    SDL_Rect all{0, 0, target_ ? target_->w : 0, target_ ? target_->h : 0}, out = all;
    if (SDL_RenderIsClipEnabled(sdl_)) {
        SDL_Rect c{};
        SDL_RenderGetClipRect(sdl_, &c);
        if (!SDL_IntersectRect(&all, &c, &out)) return {};
    }
    return {out.x, out.y, out.w, out.h};
}

namespace {
struct Bands {
    const DrawList* list;
    PixelImage image;
    int rows;
};
void drawBand(void* context, int index) {
    const Bands& b = *static_cast<const Bands*>(context);
    b.list->draw(b.image, index * b.rows, (index + 1) * b.rows);
}
}  // namespace

void Renderer::flushList() {
    if (list_.empty() || !target_) return;
    SDL_RenderFlush(sdl_);  // what SDL has queued lands first
    if (SDL_MUSTLOCK(target_) && SDL_LockSurface(target_) != 0) {
        list_.clear();
        return;
    }
    // A few bands per thread, so one slowed down by a busy stretch of the picture (or by
    // the machine) holds up no others; not so thin that each item is clipped too often.
    const int h = target_->h;
    const int bands = std::clamp(pool().threads() * 3, 1, std::max(1, h / 32));
    Bands job{&list_,
              {static_cast<uint32_t*>(target_->pixels), target_->w, h, target_->pitch / 4},
              (h + bands - 1) / bands};
    pool_->run(bands, &drawBand, &job);
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    list_.clear();
}

Renderer::~Renderer() {
    for (auto& [k, t] : sprites_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, t] : outlines_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, t] : texts_)
        if (t.tex.texture) SDL_DestroyTexture(t.tex.texture);
    for (auto& [k, t] : grounds_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, b] : baked_)
        if (b.texture) SDL_DestroyTexture(b.texture);
    if (background_) SDL_DestroyTexture(background_);
}

namespace {
// The whole target pixels of a canvas-sized area: those whose centres lie on it, the way
// its rects and triangles fill them, so a letterboxed canvas has no half-drawn edge column.
SDL_Rect canvasPixels(float x, float y, float w, float h) {
    const int x0 = static_cast<int>(std::lround(x)), y0 = static_cast<int>(std::lround(y));
    return {x0, y0, static_cast<int>(std::lround(x + w)) - x0,
            static_cast<int>(std::lround(y + h)) - y0};
}

// The smallest rectangle holding every pixel that is not fully clear: the painted figures
// leave wide clear margins, which need neither memory nor time once drawn at size.
SDL_Rect opaqueBounds(const Rgba8& pic) {
    int x0 = pic.w, y0 = pic.h, x1 = -1, y1 = -1;
    for (int y = 0; y < pic.h; ++y) {
        const uint8_t* row = pic.pixels.data() + static_cast<size_t>(y) * pic.w * 4;
        for (int x = 0; x < pic.w; ++x)
            if (row[x * 4 + 3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0) return {0, 0, 1, 1};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

SDL_Texture* makeTexture(SDL_Renderer* r, const uint8_t* pixels, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}
}  // namespace

void Renderer::preload() {
    while (preloadNext()) {
    }
}

bool Renderer::preloadNext() {
    // One picture per call: the desktop loop paints the rest after its first frame, so the
    // window shows at once and every picture is ready before a stage needs it.
    if (preloadQueue_.empty() && preloadIndex_ == 0) {
        FontLibrary::instance().available();
        preloadQueue_ = preloadedSpriteNames();
        for (int i = 1; i <= 11; ++i) {
            preloadQueue_.push_back("outline:" + boardSpriteName("unit:m" + std::to_string(i)));
            preloadQueue_.push_back("outline:" + boardSpriteName("unit:s" + std::to_string(i)));
        }
    }
    if (preloadIndex_ >= preloadQueue_.size()) return false;
    const std::string& name = preloadQueue_[preloadIndex_++];
    if (name.rfind("outline:", 0) == 0)
        outlineTex(name.substr(8));
    else
        spriteTex(name);
    return preloadIndex_ < preloadQueue_.size();
}

Renderer::Tex* Renderer::spriteTex(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second.texture ? &it->second : nullptr;
    Tex t;
    if (auto pic = paintPicture(name)) {
        t = makeTex(makeTexture(sdl_, pic->pixels.data(), pic->w, pic->h), pic->w, pic->h,
                    opaqueBounds(*pic));
        if (bake_ && t.texture) {
            // Every size a figure is shown at is resampled from this (a few MB for all).
            // Done on this thread alone: the drawing threads start with the first drawn
            // frame (started here, during the painting at start-up, later frames ran less
            // evenly on a machine with many cores).
            BandPool alone(1);
            std::vector<uint32_t> straight(static_cast<size_t>(pic->w) * pic->h);
            if (SDL_ConvertPixels(pic->w, pic->h, SDL_PIXELFORMAT_RGBA32, pic->pixels.data(),
                                  pic->w * 4, alphaFormat_, straight.data(), pic->w * 4) == 0) {
                auto& mem = spriteMemory_[name] =
                    premultiply(alone, straight.data(), pic->w, pic->h, pic->w, alphaShift_);
                t.memory = &mem;
            }
        }
    } else if (!warnedSprites_[name]) {
        warnedSprites_[name] = true;
        log::debug("No picture for sprite \"" + name + "\"; drawing its colour instead.");
    }
    auto& slot = sprites_[name] = t;
    return slot.texture ? &slot : nullptr;
}

SDL_Texture* Renderer::sprite(const std::string& name) {
    Tex* t = spriteTex(name);
    return t ? t->texture : nullptr;
}

Renderer::Tex* Renderer::outlineTex(const std::string& name) {
    auto it = outlines_.find(name);
    if (it != outlines_.end()) return it->second.texture ? &it->second : nullptr;
    Tex t;
    if (auto pic = paintOutline(name)) {
        t = makeTex(makeTexture(sdl_, pic->pixels.data(), pic->w, pic->h), pic->w, pic->h,
                    opaqueBounds(*pic));
    }
    auto& slot = outlines_[name] = t;
    return slot.texture ? &slot : nullptr;
}

Renderer::Tex* Renderer::groundTex(int block) {
    int key = ((block % sceneryThemeCount()) + sceneryThemeCount()) % sceneryThemeCount();
    auto it = grounds_.find(key);
    if (it != grounds_.end()) return &it->second;
    Rgba8 pic = paintGround(key);
    Tex t = makeTex(makeTexture(sdl_, pic.pixels.data(), 256, 256), 256, 256);
    if (t.texture)
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);  // opaque: no blending cost
    return &(grounds_[key] = t);
}

Renderer::Tex* Renderer::textTex(const std::string& text, int px, Color color, bool outline,
                                 int wrapWidth, TextAlign align) {
    char key[96];
    std::snprintf(key, sizeof key, "|%d|%02x%02x%02x%02x|%d|%d|%d", px, u8(color.r), u8(color.g),
                  u8(color.b), u8(color.a), outline ? 1 : 0, wrapWidth, static_cast<int>(align));
    std::string k = text + key;
    auto it = texts_.find(k);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex.texture ? &it->second.tex : nullptr;
    }
    TextTex entry;
    entry.lastUsed = frame_;
    TTF_Font* font = FontLibrary::instance().font(px, true, 0);
    if (font) {
        int ttfAlign = align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                       : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                   : TTF_WRAPPED_ALIGN_CENTER;
        TTF_SetFontWrappedAlign(font, ttfAlign);
        SDL_Color fg = sdlColor(withAlpha(color, 1));
        SDL_Surface* body = TTF_RenderUTF8_Blended_Wrapped(
            font, text.c_str(), fg, static_cast<Uint32>(std::max(wrapWidth, 0)));
        SDL_Surface* result = body;
        int ow = std::max(2, px / 12);
        TTF_Font* outer = outline && body ? FontLibrary::instance().font(px, true, ow) : nullptr;
        if (outer) {
            // Dark rim and drop shadow: the look of casual game lettering, readable on any art.
            TTF_SetFontWrappedAlign(outer, ttfAlign);
            Color rim = darken(color, 0.8f);
            if (luma(color) > 0.8f) rim = Color::hex(0x2a1a3a);
            SDL_Surface* back =
                TTF_RenderUTF8_Blended_Wrapped(outer, text.c_str(), sdlColor(withAlpha(rim, 1)),
                                               static_cast<Uint32>(std::max(wrapWidth, 0)));
            if (back) {
                int shadow = std::max(1, px / 16);
                SDL_Surface* comp = SDL_CreateRGBSurfaceWithFormat(0, back->w, back->h + shadow, 32,
                                                                   SDL_PIXELFORMAT_RGBA32);
                if (comp) {
                    SDL_SetSurfaceBlendMode(back, SDL_BLENDMODE_BLEND);
                    SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
                    SDL_Rect sh{0, shadow, back->w, back->h};
                    SDL_SetSurfaceAlphaMod(back, 110);
                    SDL_BlitSurface(back, nullptr, comp, &sh);
                    SDL_SetSurfaceAlphaMod(back, 255);
                    SDL_Rect at{0, 0, back->w, back->h};
                    SDL_BlitSurface(back, nullptr, comp, &at);
                    SDL_Rect in{ow, ow, body->w, body->h};
                    SDL_BlitSurface(body, nullptr, comp, &in);
                    SDL_FreeSurface(body);
                    result = comp;
                }
                SDL_FreeSurface(back);
            }
        }
        if (result) {
            // In the cached pictures' format: copies of it then blend as theirs do.
            if (SDL_Surface* same = SDL_ConvertSurfaceFormat(result, alphaFormat_, 0)) {
                SDL_FreeSurface(result);
                result = same;
            }
            if (bake_ && target_ && result->format->format == alphaFormat_ &&
                !SDL_MUSTLOCK(result)) {
                entry.pixels.resize(static_cast<size_t>(result->w) * result->h);
                for (int y = 0; y < result->h; ++y)
                    std::memcpy(entry.pixels.data() + static_cast<size_t>(y) * result->w,
                                static_cast<const uint8_t*>(result->pixels) + y * result->pitch,
                                static_cast<size_t>(result->w) * 4);
                entry.runs = findRuns(entry.pixels.data(), result->w, result->h, alphaShift_);
            }
            entry.tex = makeTex(SDL_CreateTextureFromSurface(sdl_, result), result->w, result->h);
            if (entry.tex.texture) {
                SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(entry.tex.texture, SDL_ScaleModeLinear);
            }
            SDL_FreeSurface(result);
        }
    }
    auto& slot = texts_[k] = std::move(entry);
    if (!slot.pixels.empty()) {
        slot.tex.pixels = &slot.pixels;
        slot.tex.runs = &slot.runs;
    }
    return slot.tex.texture ? &slot.tex : nullptr;
}

// Primitives -------------------------------------------------------------------------------

SDL_Vertex Renderer::vertex(Vec2 canvas, Color c, Vec2 uv) const {
    Vec2 t = vp_.toTarget(canvas);
    return SDL_Vertex{SDL_FPoint{t.x, t.y}, sdlColor(c), SDL_FPoint{uv.x, uv.y}};
}

size_t Renderer::BakeKeyHash::operator()(const BakeKey& k) const {
    uint64_t a = static_cast<uint64_t>(k.source) << 32 | k.rgba;
    uint64_t b = static_cast<uint64_t>(static_cast<uint16_t>(k.srcX)) << 48 |
                 static_cast<uint64_t>(static_cast<uint16_t>(k.srcW)) << 32 |
                 static_cast<uint64_t>(static_cast<uint16_t>(k.w)) << 16 |
                 static_cast<uint16_t>(k.h);
    uint64_t c = static_cast<uint64_t>(static_cast<uint16_t>(k.angle)) << 1 | (k.flip ? 1 : 0);
    return static_cast<size_t>(a * 0x9e3779b97f4a7c15ULL ^ (b + 0x632be59bd9b4e019ULL) * 31 ^
                               c * 0xc2b2ae3d27d4eb4fULL);
}

Renderer::Baked* Renderer::findBaked(const BakeKey& key) {
    auto it = baked_.find(key);
    if (it == baked_.end()) return nullptr;
    it->second.lastUsed = frame_;
    bakedLru_.splice(bakedLru_.begin(), bakedLru_, it->second.lru);
    return &it->second;
}

Renderer::BakeKey Renderer::familyOf(const BakeKey& key) {
    BakeKey f = key;
    f.w = f.h = f.angle = 0;
    return f;
}

Renderer::Baked* Renderer::standIn(const BakeKey& key) {
    // The closest size and angle of the same picture already at hand, if close enough
    // to pass for it during the frame or two until its own copy is painted.
    auto fam = families_.find(familyOf(key));
    if (fam == families_.end()) return nullptr;
    const BakeKey* best = nullptr;
    float bestScore = 1e9f;
    for (const BakeKey& k : fam->second) {
        float dw = std::fabs(std::log(static_cast<float>(k.w) / static_cast<float>(key.w)));
        float dh = std::fabs(std::log(static_cast<float>(k.h) / static_cast<float>(key.h)));
        int da = std::abs(k.angle - key.angle);
        da = std::min(da, 360 - da);
        if (dw > 0.065f || dh > 0.065f || da > 3) continue;  // two steps of size or angle
        float score = dw + dh + static_cast<float>(da) * 0.01f;
        if (score < bestScore) {
            bestScore = score;
            best = &k;
        }
    }
    if (!best) return nullptr;
    Baked* b = findBaked(*best);
    return usable(b) ? b : nullptr;
}

Renderer::Baked Renderer::startBaked(int w, int h) {
    ++stats_.bakedThisFrame;
    bakedPixelsThisFrame_ += int64_t{w} * h;
    Baked b;
    b.w = w;
    b.h = h;
    b.lastUsed = frame_;
    return b;
}

Renderer::Baked* Renderer::baked(const BakeKey& key, int w, int h,
                                 const std::function<void()>& paint) {
    if (Baked* found = findBaked(key)) return usable(found) ? found : nullptr;
    Baked b = startBaked(w, h);
    b.texture = SDL_CreateTexture(sdl_, alphaFormat_, SDL_TEXTUREACCESS_TARGET, w, h);
    if (b.texture) {
        SDL_Texture* previous = SDL_GetRenderTarget(sdl_);
        SDL_BlendMode drawMode = SDL_BLENDMODE_BLEND;
        SDL_GetRenderDrawBlendMode(sdl_, &drawMode);
        if (SDL_SetRenderTarget(sdl_, b.texture) == 0) {
            // Painted with blending off: the result keeps the source's own colour and
            // alpha, and copying it later with blending gives what drawing it directly did.
            SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
            SDL_RenderClear(sdl_);
            paint();
            if (target_) {
                // Kept as pixels, copied straight onto the target from now on.
                b.pixels.resize(static_cast<size_t>(w) * h);
                if (SDL_RenderReadPixels(sdl_, nullptr, alphaFormat_, b.pixels.data(), w * 4) != 0)
                    b.pixels.clear();
                else
                    b.runs = findRuns(b.pixels.data(), w, h, alphaShift_);
            }
            SDL_SetRenderTarget(sdl_, previous);
            SDL_SetRenderDrawBlendMode(sdl_, drawMode);
            SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
            // Painted for a texture being drawn (the background), the picture is copied
            // there by SDL: the texture stays. Otherwise the pixels are all it needs.
            if (!b.pixels.empty() && !previous) {
                SDL_DestroyTexture(b.texture);
                b.texture = nullptr;
            }
            bakedBytes_ += bytesOf(b);
        } else {
            SDL_DestroyTexture(b.texture);
            b.texture = nullptr;
        }
    }
    return keepBaked(key, std::move(b));
}

Renderer::Baked* Renderer::bakedPixels(const BakeKey& key, int w, int h,
                                       const std::function<void(uint32_t*)>& paint) {
    if (Baked* found = findBaked(key)) return usable(found) ? found : nullptr;
    Baked b = startBaked(w, h);
    b.pixels.resize(static_cast<size_t>(w) * h);
    paint(b.pixels.data());
    b.runs = findRuns(b.pixels.data(), w, h, alphaShift_);
    bakedBytes_ += bytesOf(b);
    return keepBaked(key, std::move(b));
}

Renderer::Baked* Renderer::keepBaked(const BakeKey& key, Baked&& b) {
    bakedLru_.push_front(key);
    b.lru = bakedLru_.begin();
    if (key.source != 0 && key.source != kTileSource) families_[familyOf(key)].push_back(key);
    auto& slot = baked_[key] = std::move(b);
    return usable(&slot) ? &slot : nullptr;
}

int64_t Renderer::bytesOf(const Baked& b) {
    int64_t one = int64_t{4} * b.w * b.h;
    int64_t runs = static_cast<int64_t>(b.runs.rowStart.size() * sizeof(uint32_t) +
                                        b.runs.runs.size() * sizeof(PixelRuns::Run));
    return (b.texture ? one : 0) + (b.pixels.empty() ? 0 : one + runs);
}

SDL_Texture* Renderer::textureOf(Baked& b) {
    if (b.texture || b.pixels.empty()) return b.texture;
    b.texture = SDL_CreateTexture(sdl_, alphaFormat_, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
    if (!b.texture) return nullptr;
    SDL_UpdateTexture(b.texture, nullptr, b.pixels.data(), b.w * 4);
    SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
    bakedBytes_ += int64_t{4} * b.w * b.h;
    return b.texture;
}

bool Renderer::blendOntoTarget(const Baked& b, int x, int y) {
    if (recording()) {
        list_.picture(b.pixels.data(), b.w, b.h, &b.runs, x, y, currentClip());
        return true;
    }
    if (!target_ || SDL_GetRenderTarget(sdl_)) return false;
    float sx = 1, sy = 1;
    SDL_RenderGetScale(sdl_, &sx, &sy);
    if (sx != 1 || sy != 1) return false;
    // What SDL has queued lands first, then this goes over it.
    SDL_RenderFlush(sdl_);
    SDL_Rect vp{0, 0, target_->w, target_->h};
    SDL_RenderGetViewport(sdl_, &vp);
    SDL_Rect clip = vp;
    if (SDL_RenderIsClipEnabled(sdl_)) {
        SDL_Rect c{};
        SDL_RenderGetClipRect(sdl_, &c);
        c.x += vp.x;
        c.y += vp.y;
        if (!SDL_IntersectRect(&vp, &c, &clip)) return true;  // all clipped away
    }
    if (SDL_MUSTLOCK(target_) && SDL_LockSurface(target_) != 0) return false;
    blendRuns(b.pixels.data(), b.w, b.h, b.runs,
              {static_cast<uint32_t*>(target_->pixels), target_->w, target_->h, target_->pitch / 4},
              vp.x + x, vp.y + y, {clip.x, clip.y, clip.w, clip.h}, alphaShift_);
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    return true;
}

void Renderer::copyBaked(Baked& b, int x, int y) {
    if (!b.pixels.empty() && blendOntoTarget(b, x, y)) return;
    beforeSdlDraw();
    if (SDL_Texture* t = textureOf(b)) {
        SDL_Rect dst{x, y, b.w, b.h};
        SDL_RenderCopy(sdl_, t, nullptr, &dst);
    }
}

void Renderer::trimBaked() {
    int64_t budget = bakeBudget(targetW_, targetH_);
    // What this frame drew stays even over the budget: dropping it would only repaint it.
    while (bakedBytes_ > budget && !bakedLru_.empty()) {
        auto it = baked_.find(bakedLru_.back());
        if (it != baked_.end()) {
            if (it->second.lastUsed == frame_) break;
            bakedBytes_ -= bytesOf(it->second);
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            if (it->first.source != 0 && it->first.source != kTileSource) {
                auto fam = families_.find(familyOf(it->first));
                if (fam != families_.end()) {
                    auto& keys = fam->second;
                    keys.erase(std::remove(keys.begin(), keys.end(), it->first), keys.end());
                    if (keys.empty()) families_.erase(fam);
                }
            }
            baked_.erase(it);
        }
        bakedLru_.pop_back();
    }
}

void Renderer::geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
                        const std::vector<int>* indices) {
    if (v.empty()) return;
    if (!tex && recording()) {
        // Flat shaded triangles are filled here, on whole pixels as SDL puts them.
        const PixelRect clip = currentClip();
        const int n = indices ? static_cast<int>(indices->size()) : static_cast<int>(v.size());
        for (int i = 0; i + 2 < n; i += 3) {
            TriangleCorner c[3];
            for (int k = 0; k < 3; ++k) {
                const SDL_Vertex& p = v[static_cast<size_t>(indices ? (*indices)[i + k] : i + k)];
                c[k] = {static_cast<int>(p.position.x),
                        static_cast<int>(p.position.y),
                        p.color.r,
                        p.color.g,
                        p.color.b,
                        p.color.a};
            }
            list_.triangle(c, clip);
        }
        return;
    }
    beforeSdlDraw();
    SDL_RenderGeometry(sdl_, tex, v.data(), static_cast<int>(v.size()),
                       indices ? indices->data() : nullptr,
                       indices ? static_cast<int>(indices->size()) : 0);
}

void Renderer::fillRect(Vec2 c, Vec2 s, Color col, float rotation) {
    if (rotation == 0) {
        SDL_Color k = sdlColor(col);
        SDL_SetRenderDrawColor(sdl_, k.r, k.g, k.b, k.a);
        Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2});
        Vec2 br = vp_.toTarget({c.x + s.x / 2, c.y + s.y / 2});
        // Whole pixels from the rounded edges: cutting the corner and the size to integers
        // separately could leave the last column of a rect that reaches the canvas's edge
        // unpainted in a letterboxed window, a line of the scene showing through a backdrop.
        float x0 = std::round(tl.x), y0 = std::round(tl.y);
        SDL_FRect r{x0, y0, std::round(br.x) - x0, std::round(br.y) - y0};
        if (recording()) {
            // On whole pixels as SDL's own fill puts it: cut to integers, at least one.
            list_.blendFill(
                {static_cast<int>(r.x), static_cast<int>(r.y), std::max(static_cast<int>(r.w), 1),
                 std::max(static_cast<int>(r.h), 1)},
                k.r, k.g, k.b, k.a, currentClip());
            return;
        }
        beforeSdlDraw();
        SDL_RenderFillRectF(sdl_, &r);
        return;
    }
    Vec2 pts[4] = {{c.x - s.x / 2, c.y - s.y / 2},
                   {c.x + s.x / 2, c.y - s.y / 2},
                   {c.x + s.x / 2, c.y + s.y / 2},
                   {c.x - s.x / 2, c.y + s.y / 2}};
    std::vector<SDL_Vertex> v;
    for (auto& p : pts) v.push_back(vertex(rotateAround(p, c, rotation), col));
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    geometry(nullptr, v, &idx);
}

void Renderer::fillRoundRect(Vec2 c, Vec2 s, float r, Color top, Color bottom, float rotation) {
    r = std::clamp(r, 0.f, std::min(s.x, s.y) / 2);
    Tex* disc = rotation == 0 ? spriteTex("fx:disc") : nullptr;
    if (disc) {
        Color col = lerp(top, bottom, 0.5f);
        Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2}),
             br = vp_.toTarget({c.x + s.x / 2, c.y + s.y / 2});
        int x0 = static_cast<int>(std::lround(tl.x)), y0 = static_cast<int>(std::lround(tl.y));
        int x1 = static_cast<int>(std::lround(br.x)), y1 = static_cast<int>(std::lround(br.y));
        int rt = std::min(static_cast<int>(std::lround(r * vp_.scale)),
                          std::min((x1 - x0) / 2, (y1 - y0) / 2));
        if (x1 <= x0 || y1 <= y0) return;
        SDL_Color k = sdlColor(col);
        if (bake_) {
            // A panel of this size, radius and colour is painted once and then copied.
            int pw = x1 - x0, ph = y1 - y0;
            BakeKey key{0,
                        0,
                        0,
                        static_cast<int16_t>(pw),
                        static_cast<int16_t>(ph),
                        static_cast<int16_t>(rt),
                        false,
                        packRgba(k)};
            Baked* p = baked(key, pw, ph, [&] { paintPanel(*disc, 0, 0, pw, ph, rt, k); });
            if (p && tileLayers_) {
                tileLayers_->push_back({p, key, x0, y0});
                return;
            }
            if (p) {
                copyBaked(*p, x0, y0);
                return;
            }
        }
        paintPanel(*disc, x0, y0, x1 - x0, y1 - y0, rt, k);
        return;
    }
    if (r < 0.5f) {
        if (top == bottom) return fillRect(c, s, top, rotation);
    }
    fillRoundRectGeometry(c, s, r, top, bottom, rotation);
}

void Renderer::paintPanel(Tex& disc, int x0, int y0, int w, int h, int rt, SDL_Color k) {
    // Nine pieces on whole pixels: three filled bands and four quarter discs for the
    // corners. Blits and fills only, with smooth corners, and no seams.
    int x1 = x0 + w, y1 = y0 + h;
    beforeSdlDraw();
    SDL_SetRenderDrawColor(sdl_, k.r, k.g, k.b, k.a);
    SDL_Rect bands[3] = {{x0 + rt, y0, w - 2 * rt, h},
                         {x0, y0 + rt, rt, h - 2 * rt},
                         {x1 - rt, y0 + rt, rt, h - 2 * rt}};
    for (auto& b : bands)
        if (b.w > 0 && b.h > 0) SDL_RenderFillRect(sdl_, &b);
    if (rt > 0) {
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(disc.texture, &mode);
        SDL_BlendMode drawMode = SDL_BLENDMODE_BLEND;
        SDL_GetRenderDrawBlendMode(sdl_, &drawMode);
        SDL_SetTextureBlendMode(disc.texture, drawMode);  // painting a cached panel: no blending
        SDL_SetTextureColorMod(disc.texture, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(disc.texture, k.a);
        int hw = disc.w / 2, hh = disc.h / 2;
        SDL_Rect src[4] = {{0, 0, hw, hh}, {hw, 0, hw, hh}, {0, hh, hw, hh}, {hw, hh, hw, hh}};
        SDL_Rect dst[4] = {{x0, y0, rt, rt},
                           {x1 - rt, y0, rt, rt},
                           {x0, y1 - rt, rt, rt},
                           {x1 - rt, y1 - rt, rt, rt}};
        for (int i = 0; i < 4; ++i) SDL_RenderCopy(sdl_, disc.texture, &src[i], &dst[i]);
        SDL_SetTextureColorMod(disc.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(disc.texture, 255);
        SDL_SetTextureBlendMode(disc.texture, mode);
    }
}

void Renderer::drawTile(const std::vector<TileLayer>& layers) {
    if (layers.empty()) return;
    int x0 = layers[0].x, y0 = layers[0].y, x1 = x0, y1 = y0;
    uint32_t sig = 2166136261u;  // the layers' sizes, colours and places
    auto mix = [&](uint32_t v) { sig = (sig ^ v) * 16777619u; };
    for (const TileLayer& l : layers) {
        x0 = std::min(x0, l.x);
        y0 = std::min(y0, l.y);
        x1 = std::max(x1, l.x + l.baked->w);
        y1 = std::max(y1, l.y + l.baked->h);
    }
    for (const TileLayer& l : layers) {
        mix(static_cast<uint32_t>(l.x - x0));
        mix(static_cast<uint32_t>(l.y - y0));
        mix(static_cast<uint32_t>(l.key.w) << 16 | static_cast<uint16_t>(l.key.h));
        mix(static_cast<uint32_t>(l.key.angle));
        mix(l.key.rgba);
    }
    int w = x1 - x0, h = y1 - y0;
    BakeKey key{kTileSource,
                static_cast<int16_t>(sig >> 16),
                static_cast<int16_t>(sig & 0xffffu),
                static_cast<int16_t>(w),
                static_cast<int16_t>(h),
                static_cast<int16_t>(layers.size()),
                false,
                layers[0].key.rgba};
    // Each layer laid over the ones below ("over" in straight alpha), so copying the tile
    // gives what copying the layers one after another did.
    auto compose = [&](uint32_t* out) {
        const int ai = alphaShift_ / 8;
        std::fill_n(out, static_cast<size_t>(w) * h, 0u);
        std::vector<uint32_t> read;
        SDL_Texture* self = SDL_GetRenderTarget(sdl_);
        for (const TileLayer& l : layers) {
            int lw = l.baked->w, lh = l.baked->h;
            const uint32_t* in = l.baked->pixels.data();
            if (l.baked->pixels.empty()) {
                read.assign(static_cast<size_t>(lw) * lh, 0u);
                if (SDL_SetRenderTarget(sdl_, l.baked->texture) != 0 ||
                    SDL_RenderReadPixels(sdl_, nullptr, alphaFormat_, read.data(), lw * 4) != 0)
                    continue;
                in = read.data();
            }
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x) {
                    uint32_t sv = in[static_cast<size_t>(y) * lw + x];
                    uint32_t sa = (sv >> (ai * 8)) & 0xffu;
                    if (sa == 0) continue;
                    uint32_t& dv = out[static_cast<size_t>(y + l.y - y0) * w + (x + l.x - x0)];
                    uint32_t da = (dv >> (ai * 8)) & 0xffu;
                    uint32_t keep = da * (255 - sa);  // what shows of below, times 255
                    uint32_t oa = sa * 255 + keep;    // times 255
                    uint32_t o = ((oa + 127) / 255) << (ai * 8);
                    for (int c = 0; c < 4; ++c) {
                        if (c == ai) continue;
                        uint32_t sc = (sv >> (c * 8)) & 0xffu, dc = (dv >> (c * 8)) & 0xffu;
                        o |= std::min(255u, (sc * sa * 255 + dc * keep + oa / 2) / oa) << (c * 8);
                    }
                    dv = o;
                }
        }
        if (SDL_GetRenderTarget(sdl_) != self) SDL_SetRenderTarget(sdl_, self);
    };
    bool allPixels = target_ != nullptr;
    for (const TileLayer& l : layers) allPixels = allPixels && !l.baked->pixels.empty();
    Baked* tile = nullptr;
    if (allPixels && !SDL_GetRenderTarget(sdl_)) {
        tile = bakedPixels(key, w, h, compose);  // no texture in between
    } else {
        tile = baked(key, w, h, [&] {
            std::vector<uint32_t> out(static_cast<size_t>(w) * h);
            compose(out.data());
            SDL_UpdateTexture(SDL_GetRenderTarget(sdl_), nullptr, out.data(), w * 4);
        });
    }
    if (tile) {
        copyBaked(*tile, x0, y0);
        return;
    }
    for (const TileLayer& l : layers) copyBaked(*l.baked, l.x, l.y);
}

void Renderer::fillRoundRectGeometry(Vec2 c, Vec2 s, float r, Color top, Color bottom,
                                     float rotation) {
    int seg = std::clamp(static_cast<int>(r * vp_.scale / 3) + 3, 3, 12);
    std::vector<Vec2> outline;
    Vec2 centers[4] = {{c.x + s.x / 2 - r, c.y - s.y / 2 + r},
                       {c.x + s.x / 2 - r, c.y + s.y / 2 - r},
                       {c.x - s.x / 2 + r, c.y + s.y / 2 - r},
                       {c.x - s.x / 2 + r, c.y - s.y / 2 + r}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= seg; ++i) {
            float a = -kPi / 2 + static_cast<float>(k) * kPi / 2 +
                      static_cast<float>(i) / static_cast<float>(seg) * kPi / 2;
            outline.push_back({centers[k].x + std::cos(a) * r, centers[k].y + std::sin(a) * r});
        }
    auto colorAt = [&](float y) {
        return lerp(top, bottom, std::clamp((y - (c.y - s.y / 2)) / std::max(s.y, 1.f), 0.f, 1.f));
    };
    std::vector<SDL_Vertex> v;
    v.push_back(vertex(rotateAround(c, c, rotation), colorAt(c.y)));
    for (auto& p : outline) v.push_back(vertex(rotateAround(p, c, rotation), colorAt(p.y)));
    std::vector<int> idx;
    int n = static_cast<int>(outline.size());
    for (int i = 0; i < n; ++i) {
        idx.push_back(0);
        idx.push_back(1 + i);
        idx.push_back(1 + (i + 1) % n);
    }
    geometry(nullptr, v, &idx);
}

void Renderer::fillEllipse(Vec2 c, Vec2 rr, Color inner, Color outer) {
    if (Tex* disc = spriteTex("fx:disc")) {
        drawTexture(*disc, c, rr * 2, lerp(inner, outer, 0.35f));
        return;
    }
    int seg = std::clamp(static_cast<int>(std::max(rr.x, rr.y) * vp_.scale / 2), 16, 64);
    std::vector<SDL_Vertex> v;
    v.push_back(vertex(c, inner));
    for (int i = 0; i < seg; ++i) {
        float a = static_cast<float>(i) / static_cast<float>(seg) * 2 * kPi;
        v.push_back(vertex({c.x + std::cos(a) * rr.x, c.y + std::sin(a) * rr.y}, outer));
    }
    std::vector<int> idx;
    for (int i = 0; i < seg; ++i) {
        idx.push_back(0);
        idx.push_back(1 + i);
        idx.push_back(1 + (i + 1) % seg);
    }
    geometry(nullptr, v, &idx);
}

void Renderer::fillCircle(Vec2 c, float r, Color inner, Color outer) {
    fillEllipse(c, {r, r}, inner, outer);
}

void Renderer::drawTexture(Tex& t, Vec2 c, Vec2 s, Color tint, float rotation, bool flip,
                           float fill) {
    if (s.x <= 0 || s.y <= 0 || tint.a <= 0) return;
    fill = std::clamp(fill, 0.f, 1.f);
    SDL_Color col = sdlColor(tint);
    Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2});
    SDL_FRect dst{tl.x, tl.y, s.x * fill * vp_.scale, s.y * vp_.scale};
    SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(static_cast<float>(t.w) * fill))),
                 t.h};
    if (flip && fill < 1) src.x = t.w - src.w;
    if (bake_ && (rotation == 0 || fill == 1)) {
        col.a = snapAlpha(col.a);
        if (col.a == 0) return;
        bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
        float cx = dst.x + dst.w / 2, cy = dst.y + dst.h / 2;
        int angle = static_cast<int>(std::lround(-rotation)) % 360;
        if (angle < 0) angle += 360;
        if (plain && angle == 0 && !flip && std::fabs(dst.w - static_cast<float>(src.w)) < 0.5f &&
            std::fabs(dst.h - static_cast<float>(src.h)) < 0.5f) {
            // Already the size it is shown at (texts): copied as it is.
            SDL_Rect at{static_cast<int>(std::lround(cx - static_cast<float>(src.w) / 2)),
                        static_cast<int>(std::lround(cy - static_cast<float>(src.h) / 2)), src.w,
                        src.h};
            if (t.pixels && t.runs && src.x == 0 && src.w == t.w && recording()) {
                list_.picture(t.pixels->data(), t.w, t.h, t.runs, at.x, at.y, currentClip());
                return;
            }
            beforeSdlDraw();
            SDL_RenderCopy(sdl_, t.texture, &src, &at);
            return;
        }
        int w = snapSize(dst.w), h = snapSize(dst.h);
        // Only the part of the picture that shows is kept: where it lies in the drawn box
        // (centre at 0), mirrored and turned about that centre.
        SDL_Rect content = t.content.w > 0 ? t.content : SDL_Rect{0, 0, t.w, t.h};
        int ux0 = std::max(src.x, content.x), ux1 = std::min(src.x + src.w, content.x + content.w);
        int uy0 = std::max(0, content.y), uy1 = std::min(t.h, content.y + content.h);
        if (ux1 <= ux0 || uy1 <= uy0) return;  // nothing but clear pixels
        float kx = static_cast<float>(w) / static_cast<float>(src.w),
              ky = static_cast<float>(h) / static_cast<float>(t.h);
        float l = static_cast<float>(ux0 - src.x) * kx - static_cast<float>(w) / 2,
              r = static_cast<float>(ux1 - src.x) * kx - static_cast<float>(w) / 2;
        if (flip) {
            float mirrored = -r;
            r = -l;
            l = mirrored;
        }
        float top = static_cast<float>(uy0) * ky - static_cast<float>(h) / 2,
              bottom = static_cast<float>(uy1) * ky - static_cast<float>(h) / 2;
        // The upright picture at its drawn size, mirrored and tinted.
        float fx0 = std::floor(l), fy0 = std::floor(top);
        int fw = static_cast<int>(std::ceil(r) - fx0),
            fh = static_cast<int>(std::ceil(bottom) - fy0);
        if (fw <= 0 || fh <= 0 || fw > 4096 || fh > 4096) return;
        BakeKey key{t.id,
                    static_cast<int16_t>(src.x),
                    static_cast<int16_t>(src.w),
                    static_cast<int16_t>(w),
                    static_cast<int16_t>(h),
                    0,
                    flip,
                    packRgba(col)};
        // Painting many new copies at once (figures starting the same move together) would
        // make one frame late; past the frame's allowance the nearest copy at hand stands
        // in. Only the first sight of a picture is always painted.
        if (bakedPixelsThisFrame_ > bakeAllowance(targetW_, targetH_)) {
            BakeKey wanted = key;
            wanted.angle = static_cast<int16_t>(angle);
            if (!findBaked(wanted))
                if (Baked* near = standIn(wanted)) {
                    copyBaked(*near, static_cast<int>(std::lround(cx + near->x)),
                              static_cast<int>(std::lround(cy + near->y)));
                    return;
                }
        }
        // From a picture kept in memory, copies are resampled on the drawing threads: the
        // part that shows, scaled (and mirrored) into the box as SDL would copy it (its
        // software copy puts the box on whole pixels, cutting the fractions off).
        const bool fromMemory = t.memory != nullptr;
        const float inX = std::trunc(l - fx0), inY = std::trunc(top - fy0);
        const float inW = std::max(1.f, std::trunc(r - l)),
                    inH = std::max(1.f, std::trunc(bottom - top));
        const float partW = static_cast<float>(ux1 - ux0);
        const float du = partW / inW, dv = static_cast<float>(uy1 - uy0) / inH;
        const float mirror = flip ? -1.f : 1.f;
        // Output pixel centre (x, y) of a copy lies at q0 + x qx + y qy of the upright box.
        auto fromPicture = [&](uint32_t* out, int w, int h, Vec2 q0, Vec2 qx, Vec2 qy) {
            uint8_t tint[4];
            tintBytes(col, tint);
            Vec2 o{q0.x - inX, q0.y - inY};
            ResampleMap map{flip ? partW - o.x * du : o.x * du,
                            o.y * dv,
                            mirror * du * qx.x,
                            dv * qx.y,
                            mirror * du * qy.x,
                            dv * qy.y};
            render::resample(pool(), *t.memory, {ux0, uy0, ux1 - ux0, uy1 - uy0}, {out, w, h, w},
                             map, alphaShift_, tint);
        };
        Baked* b = nullptr;
        if (fromMemory && angle != 0) {
            // The turned copy below is resampled from the picture itself, not from an upright
            // copy.
        } else if (fromMemory) {
            b = bakedPixels(key, fw, fh, [&](uint32_t* out) {
                fromPicture(out, fw, fh, {0.5f, 0.5f}, {1, 0}, {0, 1});
            });
        } else {
            b = baked(key, fw, fh, [&] {
                SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
                SDL_GetTextureBlendMode(t.texture, &mode);
                SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
                SDL_SetTextureColorMod(t.texture, col.r, col.g, col.b);
                SDL_SetTextureAlphaMod(t.texture, col.a);
                SDL_Rect part{ux0, uy0, ux1 - ux0, uy1 - uy0};
                SDL_FRect in{l - fx0, top - fy0, r - l, bottom - top};
                SDL_RenderCopyExF(sdl_, t.texture, &part, &in, 0, nullptr,
                                  flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
                SDL_SetTextureColorMod(t.texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(t.texture, 255);
                SDL_SetTextureBlendMode(t.texture, mode);
            });
        }
        if ((b || fromMemory) && angle != 0) {
            // Turned (clockwise on screen) about the centre of the drawn box. The software
            // renderer's own turning resamples through several surfaces and is slow; this
            // turns the picture (or its upright copy) once, sampling it in premultiplied alpha.
            float a = static_cast<float>(angle) * kPi / 180.f;
            float cs = std::cos(a), sn = std::sin(a);
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (Vec2 p : {Vec2{fx0, fy0}, Vec2{fx0 + static_cast<float>(fw), fy0},
                           Vec2{fx0, fy0 + static_cast<float>(fh)},
                           Vec2{fx0 + static_cast<float>(fw), fy0 + static_cast<float>(fh)}}) {
                float x = p.x * cs - p.y * sn, y = p.x * sn + p.y * cs;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            minX = std::floor(minX) - 1;
            minY = std::floor(minY) - 1;
            int bw = static_cast<int>(std::ceil(maxX) + 1 - minX),
                bh = static_cast<int>(std::ceil(maxY) + 1 - minY);
            if (bw > 4096 || bh > 4096) return;
            if (b) {
                b->x = fx0;
                b->y = fy0;
            }
            Baked* upright = b;
            key.angle = static_cast<int16_t>(angle);
            if (!findBaked(key)) bakedPixelsThisFrame_ += int64_t{3} * bw * bh;  // slower
            if (fromMemory) {
                b = bakedPixels(key, bw, bh, [&](uint32_t* out) {
                    // Each output pixel centre turned back into the upright box.
                    float px = minX + 0.5f, py = minY + 0.5f;
                    fromPicture(out, bw, bh, {px * cs + py * sn - fx0, -px * sn + py * cs - fy0},
                                {cs, -sn}, {sn, cs});
                });
            } else if (target_ && !upright->pixels.empty() && !findBaked(key)) {
                // Turned straight into the pixels the target gets: no texture in between.
                b = bakedPixels(key, bw, bh, [&](uint32_t* out) {
                    turnPixels(upright->pixels.data(), fw, fh, fx0, fy0, out, bw, bh, minX, minY,
                               cs, sn);
                });
            } else {
                b = baked(key, bw, bh, [&] {
                    SDL_Texture* self = SDL_GetRenderTarget(sdl_);
                    std::vector<uint32_t> in = upright->pixels, out(static_cast<size_t>(bw) * bh);
                    if (in.empty()) {
                        in.resize(static_cast<size_t>(fw) * fh);
                        if (SDL_SetRenderTarget(sdl_, upright->texture) != 0 ||
                            SDL_RenderReadPixels(sdl_, nullptr, alphaFormat_, in.data(), fw * 4) !=
                                0) {
                            SDL_SetRenderTarget(sdl_, self);
                            return;
                        }
                        SDL_SetRenderTarget(sdl_, self);
                    }
                    turnPixels(in.data(), fw, fh, fx0, fy0, out.data(), bw, bh, minX, minY, cs, sn);
                    SDL_UpdateTexture(self, nullptr, out.data(), bw * 4);
                });
            }
            fx0 = minX;
            fy0 = minY;
            fw = bw;
            fh = bh;
        }
        if (b) {
            b->x = fx0;
            b->y = fy0;
            copyBaked(*b, static_cast<int>(std::lround(cx + fx0)),
                      static_cast<int>(std::lround(cy + fy0)));
            return;
        }
    }
    // Blits are far cheaper than triangles on the software renderer; rotation and mirroring
    // are blits too.
    beforeSdlDraw();
    SDL_SetTextureColorMod(t.texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(t.texture, col.a);
    SDL_FPoint pivot{s.x / 2 * vp_.scale, s.y / 2 * vp_.scale};
    SDL_RenderCopyExF(sdl_, t.texture, &src, &dst, -rotation, &pivot,
                      flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
}

void Renderer::tintBytes(SDL_Color tint, uint8_t out[4]) const {
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    int bpp = 0;
    SDL_PixelFormatEnumToMasks(alphaFormat_, &bpp, &rm, &gm, &bm, &am);
    const Uint32 masks[4] = {rm, gm, bm, am};
    const uint8_t mods[4] = {tint.r, tint.g, tint.b, tint.a};
    for (int c = 0; c < 4; ++c) out[c] = 255;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
            if ((masks[k] >> (c * 8)) & 1u) out[c] = mods[k];
}

void Renderer::turnPixels(const uint32_t* in, int iw, int ih, float ix0, float iy0, uint32_t* out,
                          int ow, int oh, float ox0, float oy0, float cs, float sn) {
    // Output pixel centres are turned back about the shared centre into the upright copy.
    float px = ox0 + 0.5f, py = oy0 + 0.5f;
    const uint8_t white[4] = {255, 255, 255, 255};
    resamplePixels(pool(), in, iw, ih, iw, {out, ow, oh, ow},
                   {px * cs + py * sn - ix0, -px * sn + py * cs - iy0, cs, -sn, sn, cs},
                   alphaShift_, white);
}

BandPool& Renderer::pool() {
    if (!pool_)
        pool_ = std::make_unique<BandPool>(drawThreads_ > 0 ? drawThreads_
                                                            : BandPool::defaultThreads());
    return *pool_;
}

void Renderer::drawTexturedQuad(Tex& t, const Vec2 corners[4], Color tint,
                                const Color* cornerTint) {
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<SDL_Vertex> v;
    for (int i = 0; i < 4; ++i)
        v.push_back(vertex(corners[i], cornerTint ? mul(cornerTint[i], tint) : tint, uv[i]));
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    geometry(t.texture, v, &idx);
}

void Renderer::drawGroundQuad(Tex& t, Vec3 center, Vec3 ax, Vec3 az, const Camera& cam, Color tint,
                              int n, float repeat, Color farTint) {
    // Split into n x n pieces so the affine mapping of each triangle bends with perspective.
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    int tiles = std::max(1, static_cast<int>(std::round(repeat)));
    int steps = std::max(n, tiles);
    auto corner = [&](int i, int j) {
        return center + ax * (static_cast<float>(i) / static_cast<float>(steps) * 2 - 1) +
               az * (static_cast<float>(j) / static_cast<float>(steps) * 2 - 1);
    };
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i) {
            Vec3 w[4] = {corner(i, j + 1), corner(i + 1, j + 1), corner(i + 1, j), corner(i, j)};
            std::optional<Vec3> s[4];
            bool ok = true;
            for (int k = 0; k < 4; ++k) ok = ok && (s[k] = projectToCanvas(cam, w[k])).has_value();
            if (!ok) continue;
            float per = static_cast<float>(tiles) / static_cast<float>(steps);
            float u0 = std::fmod(static_cast<float>(i) * per, 1.f),
                  v0 = std::fmod(static_cast<float>(steps - 1 - j) * per, 1.f);
            float u1 = u0 + per, v1 = v0 + per;
            if (tiles == 1) {
                u0 = static_cast<float>(i) / static_cast<float>(steps);
                u1 = u0 + 1.f / static_cast<float>(steps);
                v0 = static_cast<float>(steps - 1 - j) / static_cast<float>(steps);
                v1 = v0 + 1.f / static_cast<float>(steps);
            }
            Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            int base = static_cast<int>(v.size());
            for (int k = 0; k < 4; ++k) {
                float far = std::clamp(
                    (static_cast<float>(k < 2 ? j + 1 : j) / static_cast<float>(steps)), 0.f, 1.f);
                v.push_back(vertex({s[k]->x, s[k]->y},
                                   mul(tint, lerp(Color::white(), farTint, far)), uv[k]));
            }
            for (int q : {0, 1, 2, 0, 2, 3}) idx.push_back(base + q);
        }
    geometry(t.texture, v, &idx);
}

// Frame ------------------------------------------------------------------------------------

void Renderer::drawFrame(const World& world, const Camera& camera, int tw, int th, Vec2 shake) {
    ++frame_;
    time_ = world.time();
    stats_ = {};
    bakedPixelsThisFrame_ = 0;
    Viewport fit = Viewport::fit(tw, th, uiBelowCanvasStrip(world));
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(sdl_, nullptr);
    vp_ = fit;
    targetW_ = tw;
    targetH_ = th;
    shake_ = shake;
    vp_.offsetX += shake.x * fit.scale;
    vp_.offsetY += shake.y * fit.scale;
    SDL_Rect clip = canvasPixels(fit.offsetX, fit.offsetY, fit.width(), fit.height());
    frameClip_ = clip;
    SDL_RenderSetClipRect(sdl_, &clip);
    recording_ = false;
    if (bake_ && target_ && !SDL_GetRenderTarget(sdl_)) {
        float sx = 1, sy = 1;
        SDL_RenderGetScale(sdl_, &sx, &sy);
        SDL_Rect view{};
        SDL_RenderGetViewport(sdl_, &view);
        recording_ = sx == 1 && sy == 1 && view.x == 0 && view.y == 0;
        if (recording_) pool().expect();  // awake by the time the frame is drawn
        const SDL_PixelFormat* f = target_->format;
        list_.setLayout({f->Rshift, f->Gshift, f->Bshift, f->Amask ? f->Ashift : -1}, alphaShift_);
    }
    drawWorld(world, camera);
    if (fit.strip > 0) {
        // The interface may also use the strip below the canvas (the banner); the world
        // stays on the canvas.
        SDL_Rect withStrip = clip;
        withStrip.h = static_cast<int>(std::lround(fit.offsetY + fit.heightWithStrip())) - clip.y;
        SDL_RenderSetClipRect(sdl_, &withStrip);
    }
    drawUi(world);
    flushList();
    recording_ = false;
    SDL_RenderSetClipRect(sdl_, nullptr);
    // Texts not drawn for a while (old coin counts, timers) are let go.
    if (texts_.size() > 300) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.lastUsed > 120) {
                if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    stats_.textTextures = static_cast<int>(texts_.size());
    trimBaked();
    stats_.bakedTextures = static_cast<int>(baked_.size());
    stats_.bakedBytes = bakedBytes_;
}

// Interface --------------------------------------------------------------------------------

void Renderer::drawUi(const World& world) {
    for (Node* n : uiDrawOrder(world)) {
        drawUiNode(*n);
        ++stats_.uiNodes;
    }
}

void Renderer::drawUiNode(const Node& n) {
    Vec2 c = n.canvasCenter();
    Vec2 s = n.canvasSize();
    float rot = n.rotation.z;
    Color col = n.color;
    float fill = std::clamp(n.fill, 0.f, 1.f);
    Vec2 fc = c, fs = s;  // the filled part (left-anchored)
    if (fill < 1) {
        fs.x = s.x * fill;
        fc.x = c.x - s.x / 2 + fs.x / 2;
    }
    bool drawable = s.x > 0 && s.y > 0 && col.a > 0 && fill > 0;
    switch (n.visual) {
        case Visual::None:
            break;
        case Visual::Rect:
            if (drawable) fillRect(fc, fs, col, rot);
            break;
        case Visual::RoundRect:
            if (drawable) {
                float r = std::min(n.cornerRadius * std::fabs(n.worldScale().y),
                                   std::min(fs.x, fs.y) / 2);
                bool big = s.y >= 40 && col.a > 0.5f;
                if (big) {  // soft drop shadow and a bevelled face: reads as a pressable tile
                    // The layers are cached as one picture: one copy instead of four.
                    std::vector<TileLayer> layers;
                    if (bake_ && rot == 0) tileLayers_ = &layers;
                    float d = std::max(4.f, s.y * 0.06f);
                    fillRoundRect({fc.x, fc.y + d}, fs, r, Color(0, 0, 0, 0.25f * col.a),
                                  Color(0, 0, 0, 0.25f * col.a), rot);
                    fillRoundRect(fc, fs, r, darken(col, 0.25f), darken(col, 0.25f), rot);
                    Vec2 face{fs.x, fs.y - d * 0.8f};
                    Vec2 faceC{fc.x, fc.y - d * 0.4f};
                    fillRoundRect(faceC, face, std::min(r, std::min(face.x, face.y) / 2),
                                  lighten(col, 0.14f), darken(col, 0.04f), rot);
                    if (face.y > 60 && face.x > 60) {
                        Vec2 hs{face.x - 2 * std::max(r * 0.5f, 8.f),
                                std::min(face.y * 0.22f, 24.f)};
                        fillRoundRect({faceC.x, faceC.y - face.y / 2 + hs.y / 2 + 6}, hs, hs.y / 2,
                                      Color(1, 1, 1, 0.22f * col.a), Color(1, 1, 1, 0.05f * col.a),
                                      rot);
                    }
                    tileLayers_ = nullptr;
                    drawTile(layers);
                } else {
                    fillRoundRect(fc, fs, r, col, col, rot);
                }
            }
            break;
        case Visual::Circle:
            if (drawable)
                fillEllipse(c, {s.x / 2, s.y / 2}, lighten(col, 0.12f), darken(col, 0.06f));
            break;
        case Visual::Sprite:
            if (drawable && n.sprite == "icon:arrow") {
                drawStretchArrow(c, s, col, rot);
            } else if (drawable && !n.sprite.empty()) {
                if (Tex* t = spriteTex(n.sprite)) {
                    // Keep the picture's proportions inside the rect.
                    float ar = static_cast<float>(t->w) / static_cast<float>(t->h);
                    Vec2 box = s;
                    if (box.x / box.y > ar)
                        box.x = box.y * ar;
                    else
                        box.y = box.x / ar;
                    Vec2 bc = c;
                    float f = fill;
                    if (fill < 1) bc.x = c.x - s.x / 2 + box.x / 2 + (s.x - box.x) / 2;
                    drawTexture(*t, bc, box, col, rot, n.rotation.y > 90 || n.rotation.y < -90, f);
                } else {
                    fillRoundRect(fc, fs, std::min(fs.x, fs.y) * 0.2f, col, darken(col, 0.15f),
                                  rot);
                }
            }
            break;
    }
    if (n.hasText && !n.text.empty() && n.textColor.a > 0) {
        float fs2 = n.fontSize * std::fabs(n.worldScale().y);
        drawText(n.text, c, s, fs2, n.textColor, n.textAlign, rot, n.textWrap);
    }
}

// The tutorial's pointer grows from where the hand starts towards where it goes: its tail
// stays at the node's centre, its length is the node's width and its angle is the canvas
// direction (y down) to the target, so the shaft stretches while the head keeps its shape.
void Renderer::drawStretchArrow(Vec2 c, Vec2 s, Color col, float canvasAngle) {
    float a = canvasAngle * kPi / 180.f;
    Vec2 dir{std::cos(a), std::sin(a)};
    float len = std::max(s.x, s.y * 1.2f);
    float head = std::min(s.y * 1.1f, len * 0.6f);
    float thick = s.y * 0.42f;
    float shaft = len - head * 0.8f;
    Vec2 sc = c + dir * (shaft / 2);
    float r = -canvasAngle;  // the renderer turns counter-clockwise for positive angles
    Color ink = Color::hex(0x2a1a2e, col.a);
    fillRoundRect(sc, {shaft + 12, thick + 12}, (thick + 12) / 2, ink, ink, r);
    fillRoundRect(sc, {shaft, thick}, thick / 2, mul(Color::hex(0xfff27a), col),
                  mul(Color::hex(0xffb000), col), r);
    if (Tex* t = spriteTex("icon:arrow_head")) {
        Vec2 hc = c + dir * (len - head / 2);
        drawTexture(*t, hc, {head, head * 1.15f}, col, r);
    }
}

void Renderer::drawText(const std::string& text, Vec2 c, Vec2 box, float fontSize, Color color,
                        TextAlign align, float rotation, bool wrap) {
    int px = static_cast<int>(std::lround(fontSize * vp_.scale));
    if (px < 4) return;
    bool outline = fontSize >= 28 && luma(color) > 0.55f;
    int wrapWidth = wrap && box.x > 0 ? static_cast<int>(std::lround(box.x * vp_.scale)) : 0;
    Tex* t = textTex(text, px, color, outline, wrapWidth, align);
    if (!t) return;
    float w = static_cast<float>(t->w) / vp_.scale, h = static_cast<float>(t->h) / vp_.scale;
    // Shrink long texts into their box rather than spill over the panel.
    float k = 1;
    if (box.x > 0 && w > box.x) k = box.x / w;
    if (box.y > 0 && h * k > box.y * 1.15f) k = std::min(k, box.y * 1.15f / h);
    w *= k;
    h *= k;
    float x = c.x;
    if (align == TextAlign::Left && box.x > 0) x = c.x - box.x / 2 + w / 2;
    if (align == TextAlign::Right && box.x > 0) x = c.x + box.x / 2 - w / 2;
    Vec2 at = rotateAround({x, c.y}, c, rotation);
    drawTexture(*t, at, {w, h}, Color(1, 1, 1, color.a), rotation);
}

// World ------------------------------------------------------------------------------------

void Renderer::collectWorld(const Node& n, std::vector<Billboard>& items,
                            std::vector<const Node*>& cells, std::vector<const Node*>& scenery) {
    if (!n.activeSelf() || n.destroyed() || n.kind != NodeKind::World) return;
    const std::string& sp = n.sprite;
    bool ownsChildren = false;
    if (startsWith(sp, "scenery:")) {
        scenery.push_back(&n);
    } else if (sp == "cell") {
        cells.push_back(&n);
        ownsChildren = true;
    } else if (startsWith(sp, "unit:") || startsWith(sp, "hero:")) {
        items.push_back({Billboard::Kind::Unit, &n});
    } else if (sp == "projectile") {
        items.push_back({Billboard::Kind::Projectile, &n});
    } else if (sp == "dragon") {
        items.push_back({Billboard::Kind::Dragon, &n});
    } else if (n.name == "SprHP" || n.name == "Outline" || n.name == "Highlight") {
        return;  // drawn by the unit or cell that owns them
    } else if (n.hasText) {
        items.push_back({Billboard::Kind::Text, &n});
    } else if (n.visual != Visual::None) {
        items.push_back({Billboard::Kind::Visual, &n});
    }
    if (auto fx = n.getBehaviour<ParticleEffect>(); fx && fx->isPlaying())
        items.push_back({Billboard::Kind::Effect, &n});
    for (auto& c : n.children()) {
        if (ownsChildren && c->name == "Highlight") continue;
        collectWorld(*c, items, cells, scenery);
    }
}

void Renderer::drawWorld(const World& world, const Camera& camera) {
    std::vector<Billboard> items;
    std::vector<const Node*> cells, scenery;
    for (const Node::Ptr* root : {&world.sceneRoot(), &world.persistentRoot()})
        if (*root)
            for (auto& c : (*root)->children()) collectWorld(*c, items, cells, scenery);
    auto depthOf = [&](Vec3 p) {
        auto s = projectToCanvas(camera, p);
        return s ? s->z : -1.f;
    };
    std::sort(cells.begin(), cells.end(), [&](const Node* a, const Node* b) {
        return depthOf(a->worldPosition()) > depthOf(b->worldPosition());
    });
    drawBackground(scenery, cells, camera, targetW_, targetH_);
    for (const Node* c : cells) drawCellHighlight(*c, camera);
    for (const Node* s : scenery) addSceneryProps(*s, items);
    for (auto& b : items)
        b.depth =
            b.kind == Billboard::Kind::Prop ? depthOf(b.feet) : depthOf(b.node->worldPosition());
    // Effects and texts sit slightly in front of what they belong to.
    for (auto& b : items)
        if (b.kind == Billboard::Kind::Effect || b.kind == Billboard::Kind::Text) b.depth -= 0.3f;
    std::stable_sort(items.begin(), items.end(),
                     [](const Billboard& a, const Billboard& b) { return a.depth > b.depth; });
    for (auto& b : items) {
        if (b.depth <= 0) continue;
        switch (b.kind) {
            case Billboard::Kind::Unit:
                drawUnit(*b.node, camera);
                break;
            case Billboard::Kind::Projectile:
                drawProjectile(*b.node, camera);
                break;
            case Billboard::Kind::Effect:
                drawEffect(*b.node, camera);
                break;
            case Billboard::Kind::Dragon:
                drawDragon(*b.node, camera);
                break;
            case Billboard::Kind::Text:
                drawWorldText(*b.node, camera);
                break;
            case Billboard::Kind::Visual:
                drawWorldVisual(*b.node, camera);
                break;
            case Billboard::Kind::Prop:
                drawProp(b.sprite, b.feet, b.height, camera);
                break;
        }
    }
    for (const PendingBadge& b : badges_) drawLevelBadge(b.level, b.feet, b.ppu, b.alpha);
    badges_.clear();
    stats_.worldItems = static_cast<int>(items.size() + cells.size());
    // Trails of projectiles that are gone are dropped.
    for (auto it = trails_.begin(); it != trails_.end();) {
        if (it->second.node.expired() || it->second.seen != frame_)
            it = trails_.erase(it);
        else
            ++it;
    }
}

void Renderer::drawSky(const std::vector<const Node*>& scenery, float bottomY) {
    Color top = Color::hex(0x3a3a6a), bottom = Color::hex(0x8a7ab0);
    if (!scenery.empty()) {
        SceneryTheme th = sceneryTheme(std::atoi(scenery.front()->sprite.c_str() + 8));
        top = th.skyTop;
        bottom = th.skyBottom;
    }
    float mid = std::min(bottomY, kCanvasHeight * 0.45f);
    std::vector<SDL_Vertex> v{vertex({0, 0}, top),
                              vertex({kCanvasWidth, 0}, top),
                              vertex({kCanvasWidth, mid}, bottom),
                              vertex({0, mid}, bottom),
                              vertex({kCanvasWidth, bottomY}, bottom),
                              vertex({0, bottomY}, bottom)};
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    if (bottomY > mid)
        for (int i : {3, 2, 4, 3, 4, 5}) idx.push_back(i);
    geometry(nullptr, v, &idx);
}

void Renderer::drawBackground(const std::vector<const Node*>& scenery,
                              const std::vector<const Node*>& cells, const Camera& camera, int tw,
                              int th) {
    char buf[256];
    std::string key;
    std::snprintf(buf, sizeof buf, "%d %d|%.4f %.4f %.4f|%.3f %.3f %.3f|%.3f %.3f %.3f|%.2f|", tw,
                  th, vp_.offsetX - shake_.x * vp_.scale, vp_.offsetY - shake_.y * vp_.scale,
                  vp_.scale, camera.position.x, camera.position.y, camera.position.z,
                  camera.rotation.x, camera.rotation.y, camera.rotation.z, camera.fieldOfView);
    key += buf;
    for (const Node* n : scenery) {
        Vec3 p = n->worldPosition(), sc = n->worldScale();
        std::snprintf(buf, sizeof buf, "%s %.3f %.3f %.3f %.3f %.3f|", n->sprite.c_str(), p.x, p.y,
                      p.z, sc.x, sc.z);
        key += buf;
    }
    for (const Node* n : cells) {
        Vec3 p = n->worldPosition(), sc = n->worldScale();
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f %.3f %.2f %.2f %.2f %.2f %.2f %.2f|",
                      p.x, p.y, p.z, sc.x, sc.z, n->size.x, n->size.y, n->color.r, n->color.g,
                      n->color.b, n->color.a);
        key += buf;
    }
    Viewport saved = vp_;
    vp_.offsetX -= shake_.x * vp_.scale;  // the background is drawn still and moved as a whole
    vp_.offsetY -= shake_.y * vp_.scale;
    // While recording, the background is kept as pixels (copied by the bands), else as a
    // texture (copied by SDL).
    bool ready = key == backgroundKey_ && (recording_ ? !backgroundPixels_.empty() : !!background_);
    if (!ready) {
        backgroundPixels_.clear();
        if (!background_ || backgroundW_ != tw || backgroundH_ != th) {
            if (background_) SDL_DestroyTexture(background_);
            // In the target's own format, so the copy each frame is a plain one.
            background_ = SDL_CreateTexture(sdl_, format_, SDL_TEXTUREACCESS_TARGET, tw, th);
            backgroundW_ = tw;
            backgroundH_ = th;
        }
        // Without render targets the background is simply drawn every frame.
        bool intoTexture = background_ && SDL_SetRenderTarget(sdl_, background_) == 0;
        if (!intoTexture) beforeSdlDraw();
        SDL_SetRenderDrawColor(sdl_, 18, 14, 30, 255);  // letterbox bars
        SDL_RenderClear(sdl_);
        // The sky shows only above the far edge of the ground; often the ground fills the view.
        float horizon = kCanvasHeight;
        if (!scenery.empty()) {
            auto far = projectToCanvas(camera, scenery.front()->worldPosition() + Vec3{0, 0, 34});
            horizon = far ? std::clamp(far->y + 60, 0.f, kCanvasHeight) : kCanvasHeight;
        }
        if (horizon > 0) drawSky(scenery, horizon);
        for (const Node* s : scenery) drawSceneryGround(*s, camera);
        for (const Node* c : cells) drawCell(*c, camera);
        if (!intoTexture) {
            vp_ = saved;
            return;
        }
        // The scenery reaches past the canvas; the bars are painted back over it so the
        // background can be copied over the whole target as it is.
        SDL_Rect still = canvasPixels(vp_.offsetX, vp_.offsetY, vp_.width(), vp_.height());
        SDL_Rect bars[4] = {{0, 0, still.x, th},
                            {still.x + still.w, 0, tw - still.x - still.w, th},
                            {0, 0, tw, still.y},
                            {0, still.y + still.h, tw, th - still.y - still.h}};
        SDL_BlendMode drawMode = SDL_BLENDMODE_BLEND;
        SDL_GetRenderDrawBlendMode(sdl_, &drawMode);
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl_, 18, 14, 30, 255);
        for (const SDL_Rect& b : bars)
            if (b.w > 0 && b.h > 0) SDL_RenderFillRect(sdl_, &b);
        SDL_SetRenderDrawBlendMode(sdl_, drawMode);
        if (recording_) {
            // Read back in the target's own format: the copy each frame is a plain one. The
            // texture is not needed again until the background changes.
            backgroundPixels_.resize(static_cast<size_t>(tw) * th);
            if (SDL_RenderReadPixels(sdl_, nullptr, target_->format->format,
                                     backgroundPixels_.data(), tw * 4) == 0) {
                SDL_DestroyTexture(background_);
                background_ = nullptr;
            } else {
                backgroundPixels_.clear();
            }
        }
        SDL_SetRenderTarget(sdl_, nullptr);
        if (background_) SDL_SetTextureBlendMode(background_, SDL_BLENDMODE_NONE);
        backgroundKey_ = key;
    }
    vp_ = saved;
    if (recording_ && !backgroundPixels_.empty()) {
        const int dx = static_cast<int>(std::lround(shake_.x * vp_.scale)),
                  dy = static_cast<int>(std::lround(shake_.y * vp_.scale));
        const PixelRect all{0, 0, target_->w, target_->h};
        PixelRect clip = all;
        if (dx != 0 || dy != 0) {
            // Shaken, the still background moves as a whole and the bars show beside it.
            list_.fill(all, SDL_MapRGBA(target_->format, 18, 14, 30, 255), all);
            SDL_Rect still =
                canvasPixels(vp_.offsetX - shake_.x * vp_.scale, vp_.offsetY - shake_.y * vp_.scale,
                             vp_.width(), vp_.height());
            clip = {still.x, still.y, still.w, still.h};
        }
        list_.copy(backgroundPixels_.data(), tw, th, tw, dx, dy, clip);
        return;
    }
    beforeSdlDraw();
    SDL_Rect dst{static_cast<int>(std::lround(shake_.x * vp_.scale)),
                 static_cast<int>(std::lround(shake_.y * vp_.scale)), tw, th};
    if (dst.x == 0 && dst.y == 0) {
        // The background holds the bars too and covers the whole target: no clearing first.
        SDL_RenderSetClipRect(sdl_, nullptr);
        SDL_RenderCopy(sdl_, background_, nullptr, &dst);
        SDL_RenderSetClipRect(sdl_, &frameClip_);
    } else {
        // Shaken, the still background moves as a whole and the bars show beside it.
        SDL_SetRenderDrawColor(sdl_, 18, 14, 30, 255);
        SDL_RenderClear(sdl_);
        SDL_Rect clip = canvasPixels(vp_.offsetX - shake_.x * vp_.scale,
                                     vp_.offsetY - shake_.y * vp_.scale, vp_.width(), vp_.height());
        SDL_RenderSetClipRect(sdl_, &clip);
        SDL_RenderCopy(sdl_, background_, nullptr, &dst);  // the rest stays in the still canvas
    }
}

void Renderer::addSceneryProps(const Node& n, std::vector<Billboard>& items) {
    int block = std::atoi(n.sprite.c_str() + 8);
    SceneryTheme th = sceneryTheme(block);
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    // Props along both sides and at the back; same places every frame.
    for (int i = 0; i < 12; ++i) {
        float side = i % 2 ? 1.f : -1.f;
        float z = -8 + static_cast<float>(i / 2) * 4.2f +
                  hash01(static_cast<uint64_t>(block * 31 + i)) * 1.5f;
        float x = side * (6.2f + hash01(static_cast<uint64_t>(block * 17 + i)) * 2.2f);
        const std::string& prop = th.props[static_cast<size_t>(i) % th.props.size()];
        float h = 2.2f + hash01(static_cast<uint64_t>(i * 7 + block)) * 1.2f;
        items.push_back(
            {Billboard::Kind::Prop, nullptr, 0, prop, c + Vec3{x * sc.x, 0, z * sc.z}, h});
    }
}

void Renderer::drawSceneryGround(const Node& n, const Camera& camera) {
    int block = std::atoi(n.sprite.c_str() + 8);
    SceneryTheme th = sceneryTheme(block);
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    // Far hills on the horizon, then the ground, the arena floor and the props.
    for (int i = 0; i < 2; ++i) {
        float z = 30 + static_cast<float>(i) * 8;
        for (int k = -3; k <= 3; ++k) {
            Vec3 base = c + Vec3{static_cast<float>(k) * 6.5f + static_cast<float>(i) * 3, 0, z};
            auto s = projectToCanvas(camera, base);
            if (!s) continue;
            float ppu = canvasPixelsPerUnit(camera, s->z);
            if (s->y + 2.6f * ppu < 0) continue;  // above the top of the view
            Color hill = lerp(th.groundDark, th.skyBottom, 0.35f + 0.25f * static_cast<float>(i));
            fillEllipse({s->x, s->y}, {5 * ppu, 2.6f * ppu}, hill, hill);
        }
    }
    if (Tex* g = groundTex(block)) {
        drawGroundQuad(*g, c + Vec3{0, -0.01f, 8}, Vec3{14 * sc.x, 0, 0}, Vec3{0, 0, 26 * sc.z},
                       camera, Color::white(), 6, 8, lerp(Color::white(), th.skyBottom, 0.5f));
    }
    // Arena floor: a darker rounded plate with a light rim under the board.
    Vec3 ax{4.4f * sc.x, 0, 0}, az{0, 0, 6.4f * sc.z};
    auto plate = [&](float grow, Color col) {
        Vec3 corners[4] = {c - ax * grow - az * grow, c + ax * grow - az * grow,
                           c + ax * grow + az * grow, c - ax * grow + az * grow};
        std::vector<SDL_Vertex> v;
        for (auto& w : corners) {
            auto s = projectToCanvas(camera, w);
            if (!s) return;
            v.push_back(vertex({s->x, s->y}, col));
        }
        std::vector<int> idx{0, 1, 2, 0, 2, 3};
        geometry(nullptr, v, &idx);
    };
    plate(1.04f, withAlpha(lighten(th.accent, 0.3f), 0.55f));
    plate(1.0f, withAlpha(darken(th.groundDark, 0.15f), 0.45f));
    // Middle line between the two armies.
    {
        auto a = projectToCanvas(camera, c + Vec3{-4.4f * sc.x, 0, 0}),
             b = projectToCanvas(camera, c + Vec3{4.4f * sc.x, 0, 0});
        if (a && b)
            fillRect({(a->x + b->x) / 2, (a->y + b->y) / 2}, {b->x - a->x, 6},
                     withAlpha(Color::white(), 0.5f));
    }
}

void Renderer::drawProp(const std::string& sprite, Vec3 feet, float height, const Camera& camera) {
    Tex* t = spriteTex(sprite);
    auto s = projectToCanvas(camera, feet);
    if (!t || !s) return;
    float px = height * canvasPixelsPerUnit(camera, s->z);
    drawTexture(*t, {s->x, s->y - px * (246.f / 256.f) + px / 2}, {px, px}, Color::white());
}

void Renderer::drawCell(const Node& n, const Camera& camera) {
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    Vec2 size = n.size.x > 0 ? n.size : Vec2{1.2f, 1.4f};
    Vec3 ax{size.x / 2 * sc.x, 0, 0}, az{0, 0, size.y / 2 * sc.z};
    Color tint = n.color;
    if (Tex* t = spriteTex("cell")) drawGroundQuad(*t, c, ax, az, camera, tint, 2);
}

void Renderer::drawCellHighlight(const Node& n, const Camera& camera) {
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    Vec2 size = n.size.x > 0 ? n.size : Vec2{1.2f, 1.4f};
    Vec3 ax{size.x / 2 * sc.x, 0, 0}, az{0, 0, size.y / 2 * sc.z};
    Node::Ptr hl = n.find("Highlight");
    if (hl && hl->activeSelf()) {
        float pulse = 0.75f + 0.25f * std::sin(static_cast<float>(time_) * 8);
        if (Tex* t = spriteTex("cell_highlight"))
            drawGroundQuad(*t, c + Vec3{0, 0.01f, 0}, ax * 1.08f, az * 1.08f, camera,
                           Color(1, 1, 1, pulse), 2);
    }
}

void Renderer::drawUnit(const Node& n, const Camera& camera) {
    SpriteInfo info = describeSprite(n.sprite);
    Vec3 feet = n.worldPosition();
    Vec3 sc = n.worldScale();
    float levelGrow =
        (info.kind == SpriteInfo::Kind::Monster || info.kind == SpriteInfo::Kind::Warrior)
            ? 0.88f + 0.024f * static_cast<float>(info.level)
            : 1.1f;
    // The painted figures leave room around them in their square pictures; at the board's
    // camera distance they need drawing larger than their node to read: a level-1 figure
    // about a cell wide, the slim archers a little taller than the round monsters.
    float artScale = 1.25f;
    if (info.kind == SpriteInfo::Kind::Monster) artScale = 1.6f;
    if (info.kind == SpriteInfo::Kind::Warrior) artScale = 1.95f;
    float height = (n.size.y > 0 ? n.size.y : kUnitHeight) * sc.y * levelGrow * artScale;
    // The two families stand on the board without the badge painted into their art (it is
    // drawn at their feet below) and never wider than their cell, whatever their level.
    const bool family =
        info.kind == SpriteInfo::Kind::Monster || info.kind == SpriteInfo::Kind::Warrior;
    const std::string& art = family ? boardSprite(n.sprite) : n.sprite;
    Tex* tex = spriteTex(art);
    if (family && tex && tex->content.w > 0) {
        float widthShare = static_cast<float>(tex->content.w) / static_cast<float>(tex->w);
        height = std::min(height, kCellFitWidth * std::fabs(sc.x) / widthShare);
    }
    float yaw = n.rotation.y * kPi / 180.f;
    Vec3 fwd{std::sin(yaw), 0, std::cos(yaw)};

    // Pose from the animation state.
    std::string state = "idle";
    float t = static_cast<float>(time_) + hash01(reinterpret_cast<uintptr_t>(&n)) * 3;
    float clipLen = 1;
    if (auto anim = n.getBehaviour<Animator>()) {
        state = anim->currentState();
        t = anim->playingState() == state ? anim->stateTime() : 0.f;
        if (auto it = anim->clips.find(state); it != anim->clips.end() && it->second.length > 0)
            clipLen = it->second.length;
        if (state == "idle") t += hash01(reinterpret_cast<uintptr_t>(&n)) * 3;
    }
    float lift = 0, sx = 1, sy = 1, tilt = 0, alpha = n.color.a, lunge = 0;
    Color tint = withAlpha(n.color, 1);
    if (state == "idle") {
        float w = std::sin(t * 2 * kPi * 0.8f);
        sy = 1 + 0.035f * w;
        sx = 1 - 0.025f * w;
    } else if (state == "move") {
        float w = std::sin(t * 2 * kPi * 2.2f);
        lift = std::fabs(w) * 0.12f * height;
        tilt = 7 * w;
    } else if (state == "attack") {
        float ph = std::fmod(t, clipLen) / clipLen;
        // Wind up, strike, recover.
        if (ph < 0.45f)
            lunge = -0.08f * smooth(ph / 0.45f);
        else if (ph < 0.6f)
            lunge = -0.08f + 0.36f * smooth((ph - 0.45f) / 0.15f);
        else
            lunge = 0.28f * (1 - smooth((ph - 0.6f) / 0.4f));
        bool ranged = info.kind == SpriteInfo::Kind::Warrior;
        if (ranged) lunge *= 0.35f;
        sy = 1 + (lunge > 0 ? -0.06f : 0.05f) * std::fabs(lunge) / 0.28f;
        sx = 1 + (lunge > 0 ? 0.08f : -0.03f) * std::fabs(lunge) / 0.28f;
    } else if (state == "death") {
        float fall = smooth(t / 0.45f);
        tilt = 80 * fall;
        sy = 1 - 0.25f * fall;
        alpha *= 1 - smooth((t - 0.5f) / 1.0f) * 0.85f;
        tint = lerp(tint, Color(0.55f, 0.55f, 0.6f, 1), fall);
    }
    Vec3 at = feet + fwd * (lunge * height);
    auto s = projectToCanvas(camera, at);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    float px = height * ppu;
    // Which way the unit looks on screen decides whether the picture is mirrored.
    bool flip = false;
    if (auto ahead = projectToCanvas(camera, feet + fwd)) {
        auto here = projectToCanvas(camera, feet);
        if (here) flip = ahead->x < here->x - 0.25f * ppu;
    }
    if (state == "death" && flip) tilt = -tilt;
    float w = px * sx, h = px * sy;
    Vec2 feetPx{s->x, s->y - lift};
    Vec2 center{feetPx.x, feetPx.y - h * kFeetRow + h / 2};
    Vec2 pivot = feetPx;  // lean around the feet
    Vec2 rc = rotateAround(center, pivot, flip ? tilt : -tilt);

    Node::Ptr outline = n.find("Outline");
    if (outline && outline->activeSelf()) {
        if (Tex* o = outlineTex(art)) {
            float pulse = 0.65f + 0.35f * std::sin(static_cast<float>(time_) * 7);
            drawTexture(*o, rc, {w, h}, Color(1, 1, 1, pulse * alpha), flip ? tilt : -tilt, flip);
        }
    }
    if (tex) {
        drawTexture(*tex, rc, {w, h}, withAlpha(tint, alpha), flip ? tilt : -tilt, flip);
    } else {
        fillEllipse(rc, {w * 0.35f, h * 0.4f}, withAlpha(tint, alpha),
                    withAlpha(darken(tint, 0.3f), alpha));
    }
    // Badges go over every figure once the figures are drawn: a tall figure in front must
    // not hide the level of the one behind it.
    if (family && state != "death") badges_.push_back({info.level, feetPx, ppu, alpha});

    // Health bar: screen aligned above the head, sized by distance.
    Node::Ptr hp = n.find("SprHP");
    if (hp && hp->activeSelf() && state != "death") {
        Node::Ptr prog = hp->find("SprProgressHP");
        float frac = prog ? std::clamp(prog->scale.x, 0.f, 1.f) : 1.f;
        Color bar = Color::hex(0x4ee44e);
        if (prog) {
            if (prog->sprite.find("red") != std::string::npos ||
                prog->sprite.find("Red") != std::string::npos)
                bar = Color::hex(0xf04848);
            else if (!isWhite(prog->color))
                bar = prog->color;
        }
        float bw = std::max(0.95f * ppu * std::max(sc.x, 1.f), 40.f),
              bh = std::max(0.16f * ppu, 10.f);
        if (bake_ && vp_.scale > 0) {  // cached bars: the same size steps as the figures
            bw = static_cast<float>(snapSize(bw * vp_.scale)) / vp_.scale;
            bh = static_cast<float>(snapSize(bh * vp_.scale)) / vp_.scale;
        }
        Vec2 bc{feetPx.x, feetPx.y - h * kFeetRow - bh * 1.2f};
        Color back = isWhite(hp->color) ? Color::hex(0x1a1026) : hp->color;
        std::vector<TileLayer> layers;  // the bar and its backing as one cached picture
        if (bake_) tileLayers_ = &layers;
        fillRoundRect(bc, {bw + 6, bh + 6}, (bh + 6) / 2, withAlpha(back, 0.85f * alpha),
                      withAlpha(back, 0.85f * alpha));
        if (frac > 0) {
            float fw = bw * frac;
            fillRoundRect({bc.x - bw / 2 + fw / 2, bc.y}, {fw, bh}, bh / 2,
                          withAlpha(lighten(bar, 0.35f), alpha),
                          withAlpha(darken(bar, 0.15f), alpha));
        }
        tileLayers_ = nullptr;
        drawTile(layers);
    }
}

const std::string& Renderer::boardSprite(const std::string& sprite) {
    auto it = boardSprites_.find(sprite);
    if (it == boardSprites_.end())
        it = boardSprites_.emplace(sprite, boardSpriteName(sprite)).first;
    return it->second;
}

// The level badge of a unit on the board: on the front left corner of its cell, a fixed share
// of the cell at every level, so badges never grow into each other or over the neighbours.
void Renderer::drawLevelBadge(int level, Vec2 feet, float ppu, float alpha) {
    float r = kBadgeRadius * ppu;
    if (bake_ && vp_.scale > 0)  // cached discs and numbers: the same size steps as figures
        r = static_cast<float>(snapSize(2 * r * vp_.scale)) / vp_.scale / 2;
    if (r * vp_.scale < 4) return;
    Vec2 c{feet.x - 0.4f * ppu, feet.y - 0.12f * ppu};
    Color tier = levelBadgeColor(level);
    Color ink = Color::hex(0x2a1a2e, alpha);
    fillEllipse({c.x, c.y + r * 0.12f}, {r * 1.14f, r * 1.14f}, Color(0, 0, 0, 0.35f * alpha),
                Color(0, 0, 0, 0.35f * alpha));
    fillEllipse(c, {r * 1.1f, r * 1.1f}, ink, ink);
    fillEllipse(c, {r, r}, withAlpha(lighten(tier, 0.45f), alpha),
                withAlpha(darken(tier, 0.15f), alpha));
    drawText(std::to_string(level), {c.x, c.y + r * 0.04f}, {r * 1.8f, r * 1.6f},
             r * (level >= 10 ? 1.1f : 1.3f), ink, TextAlign::Center, 0);
}

void Renderer::drawProjectile(const Node& n, const Camera& camera) {
    Vec3 p = n.worldPosition();
    Trail& tr = trails_[&n];
    if (tr.node.expired()) {
        tr.node = std::const_pointer_cast<Node>(n.shared_from_this());
        tr.points.clear();
    }
    tr.seen = frame_;
    if (tr.points.empty() || (tr.points.back() - p).sqrLength() > 1e-6f) tr.points.push_back(p);
    while (tr.points.size() > 12) tr.points.pop_front();
    Color head = withAlpha(n.color, 1);
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    float width = std::max(0.16f * ppu, 6.f);
    // Trail: a ribbon from the oldest point (thin, clear) to the head (wide, bright).
    std::vector<Vec2> pts;
    for (auto& q : tr.points)
        if (auto sq = projectToCanvas(camera, q)) pts.push_back({sq->x, sq->y});
    if (pts.size() >= 2) {
        // Triangles are costly one by one on the software renderer and the points of a
        // flight lie nearly on a line: points within half a target pixel of the straight
        // piece between their neighbours are left out (width and colour keep following
        // the point's place along the trail).
        std::vector<size_t> kept{0};
        float tol = 0.5f / std::max(vp_.scale, 1e-3f);
        for (size_t a = 0, j = 2; j <= pts.size(); ++j) {
            bool straight = j < pts.size();
            for (size_t m = a + 1; straight && m < j; ++m) {
                Vec2 d = pts[j] - pts[a], e = pts[m] - pts[a];
                float len = std::sqrt(d.x * d.x + d.y * d.y);
                float off = len > 1e-3f ? std::fabs(d.x * e.y - d.y * e.x) / len
                                        : std::sqrt(e.x * e.x + e.y * e.y);
                straight = off <= tol;
            }
            if (!straight) kept.push_back(a = j - 1);
        }
        std::vector<SDL_Vertex> v;
        std::vector<int> idx;
        for (size_t n = 0; n < kept.size(); ++n) {
            size_t i = kept[n];
            Vec2 d = n + 1 < kept.size() ? pts[kept[n + 1]] - pts[i] : pts[i] - pts[kept[n - 1]];
            float l = std::sqrt(d.x * d.x + d.y * d.y);
            Vec2 nrm = l > 1e-3f ? Vec2{-d.y / l, d.x / l} : Vec2{0, 1};
            float k = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
            float hw = width * 0.5f * k;
            Color c = lerp(withAlpha(lighten(head, 0.2f), 0), withAlpha(head, 0.85f), k);
            v.push_back(vertex(pts[i] + nrm * hw, c));
            v.push_back(vertex(pts[i] - nrm * hw, c));
            if (n > 0) {
                int b = static_cast<int>(n) * 2;
                for (int q : {b - 2, b - 1, b, b - 1, b + 1, b}) idx.push_back(q);
            }
        }
        geometry(nullptr, v, &idx);
    }
    if (Tex* dot = spriteTex("fx:dot"))
        drawTexture(*dot, {s->x, s->y}, {width * 3.2f, width * 3.2f}, withAlpha(head, 0.75f));
    fillCircle({s->x, s->y}, width * 0.55f, Color::white(), lighten(head, 0.5f));
}

void Renderer::drawEffect(const Node& n, const Camera& camera) {
    auto fx = n.getBehaviour<ParticleEffect>();
    if (!fx) return;
    float pr = fx->progress();
    Vec3 p = n.worldPosition();
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    Vec2 c{s->x, s->y};
    uint64_t seed = reinterpret_cast<uintptr_t>(&n) * 31u + static_cast<uint64_t>(fx->playCount);
    auto rnd = [&](int i, int k) {
        return hash01(seed + static_cast<uint64_t>(i) * 131u + static_cast<uint64_t>(k));
    };
    Color tint = fx->color;
    bool custom = !isWhite(tint);
    Tex* dot = spriteTex("fx:dot");
    Tex* star = spriteTex("fx:star");
    Tex* ring = spriteTex("fx:ring");
    Tex* coin = spriteTex("icon:coin");
    float fade = 1 - smooth((pr - 0.55f) / 0.45f);
    const std::string& kind = fx->kind;
    if (kind == "spawn" || kind == "merge" || kind == "skill") {
        Color base = custom ? tint
                            : (kind == "merge"   ? Color::hex(0xffd84a)
                               : kind == "skill" ? Color::hex(0x6cff9a)
                                                 : Color::hex(0x8ad8ff));
        float rr = (0.3f + 1.1f * smooth(pr)) * ppu;
        if (ring) drawTexture(*ring, c, {rr * 2, rr * 0.9f}, withAlpha(base, fade));
        if (kind == "merge" && pr < 0.35f && dot)
            drawTexture(*dot, {c.x, c.y - 0.6f * ppu}, Vec2{2.6f, 2.6f} * ppu * (1 - pr / 0.35f),
                        withAlpha(Color::white(), 0.9f * (1 - pr / 0.35f)));
        int count = kind == "merge" ? 14 : 10;
        for (int i = 0; i < count; ++i) {
            float a = rnd(i, 0) * 2 * kPi;
            float sp = 0.5f + rnd(i, 1);
            float rise = (kind == "merge" ? 0.9f : 1.6f) * pr * sp;
            float out = (kind == "merge" ? 1.3f : 0.55f) * smooth(pr) * sp;
            Vec2 q{c.x + std::cos(a) * out * ppu,
                   c.y + std::sin(a) * out * 0.45f * ppu - (rise + 0.3f) * ppu};
            float size = (0.18f + 0.14f * rnd(i, 2)) * ppu * (1 - 0.5f * pr);
            Tex* tx = (kind == "merge" || i % 3 == 0) ? star : dot;
            if (tx)
                drawTexture(*tx, q, {size * 2, size * 2}, withAlpha(lighten(base, 0.3f), fade),
                            pr * 180 * (rnd(i, 3) - 0.5f));
        }
    } else if (kind == "hit") {
        Color base = custom ? tint : Color::hex(0xfff2b0);
        float k = 1 - pr;
        if (star)
            drawTexture(*star, {c.x, c.y - 0.7f * ppu}, Vec2{1.1f, 1.1f} * ppu * (0.5f + pr),
                        withAlpha(base, k), pr * 90);
        for (int i = 0; i < 6; ++i) {
            float a = rnd(i, 0) * 2 * kPi, d = (0.2f + 0.7f * pr) * ppu;
            if (dot)
                drawTexture(*dot, {c.x + std::cos(a) * d, c.y - 0.7f * ppu + std::sin(a) * d},
                            Vec2{0.22f, 0.22f} * ppu, withAlpha(base, k));
        }
    } else if (kind == "blood") {
        Color base = custom ? tint : Color::hex(0xd0203a);
        for (int i = 0; i < 10; ++i) {
            float a = (rnd(i, 0) - 0.5f) * kPi * 1.2f - kPi / 2;
            float v0 = 1.4f + rnd(i, 1) * 1.4f;
            float tt = pr * 0.7f;
            float x = std::cos(a) * v0 * tt, y = std::sin(a) * v0 * tt + 4.5f * tt * tt;
            Vec2 q{c.x + x * ppu, c.y - 0.7f * ppu + y * ppu};
            float size = (0.1f + 0.08f * rnd(i, 2)) * ppu;
            fillCircle(q, size, withAlpha(lighten(base, 0.2f), fade), withAlpha(base, fade * 0.8f));
        }
    } else if (kind == "death") {
        Color base = custom ? tint : Color::hex(0xc8c0d8);
        for (int i = 0; i < 9; ++i) {
            float a = rnd(i, 0) * 2 * kPi;
            float d = (0.2f + 0.8f * smooth(pr)) * ppu * (0.5f + rnd(i, 1));
            Vec2 q{c.x + std::cos(a) * d,
                   c.y - 0.4f * ppu + std::sin(a) * d * 0.5f - pr * 0.8f * ppu};
            float size = (0.35f + 0.5f * pr) * ppu * (0.6f + 0.4f * rnd(i, 2));
            if (dot) drawTexture(*dot, q, {size * 2, size * 2}, withAlpha(base, 0.7f * (1 - pr)));
        }
    } else if (kind == "coin") {
        for (int i = 0; i < 8; ++i) {
            float a = (rnd(i, 0) - 0.5f) * kPi * 0.9f - kPi / 2;
            float v0 = 2.2f + rnd(i, 1) * 1.2f;
            float tt = pr * 0.9f;
            float x = std::cos(a) * v0 * tt, y = std::sin(a) * v0 * tt + 5 * tt * tt;
            Vec2 q{c.x + x * ppu, c.y - 0.5f * ppu + y * ppu};
            float size = 0.42f * ppu;
            float spin = std::fabs(std::cos((pr * 6 + rnd(i, 2)) * kPi));
            if (coin)
                drawTexture(*coin, q, {size * (0.3f + 0.7f * spin), size},
                            withAlpha(Color::white(), fade));
        }
    } else if (dot) {
        drawTexture(*dot, c, Vec2{1, 1} * ppu * (0.5f + pr),
                    withAlpha(custom ? tint : Color::white(), 1 - pr));
    }
}

void Renderer::drawDragon(const Node& n, const Camera& camera) {
    Vec3 p = n.worldPosition();
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    bool up = std::fmod(time_ * 4, 1.0) < 0.5;
    Tex* t = spriteTex(up ? "dragon" : "dragon_flap");
    if (!t) return;
    float h = (n.size.y > 0 ? n.size.y : 1.3f) * n.worldScale().y * ppu;
    float w = h * static_cast<float>(t->w) / static_cast<float>(t->h);
    float bob = std::sin(static_cast<float>(time_) * 3) * 0.06f * h;
    bool faceLeft = std::sin(n.rotation.y * kPi / 180.f) < 0;
    // A soft shadow on the ground below so it reads as flying.
    if (Tex* sh = spriteTex("fx:shadow"))
        if (auto g = projectToCanvas(camera, {p.x, 0, p.z}))
            drawTexture(*sh, {g->x, g->y}, {w * 0.6f, w * 0.15f}, Color(1, 1, 1, 0.6f));
    drawTexture(*t, {s->x, s->y + bob}, {w, h}, n.color, 0, faceLeft);
}

void Renderer::drawWorldText(const Node& n, const Camera& camera) {
    auto s = projectToCanvas(camera, n.worldPosition());
    if (!s) return;
    float size = n.fontSize * std::fabs(n.worldScale().x);
    if (size < 2) return;
    drawText(n.text, {s->x, s->y}, {0, 0}, size, n.textColor, TextAlign::Center, 0);
}

void Renderer::drawWorldVisual(const Node& n, const Camera& camera) {
    auto s = projectToCanvas(camera, n.worldPosition());
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    Vec3 sc = n.worldScale();
    Vec2 size{std::max(n.size.x, 0.f) * sc.x * ppu, std::max(n.size.y, 0.f) * sc.y * ppu};
    if (size.x <= 0 || size.y <= 0) return;
    Vec2 c{s->x, s->y};
    switch (n.visual) {
        case Visual::Rect:
            fillRect(c, size, n.color, n.rotation.z);
            break;
        case Visual::RoundRect:
            fillRoundRect(c, size, n.cornerRadius * ppu, n.color, n.color, n.rotation.z);
            break;
        case Visual::Circle:
            fillEllipse(c, size * 0.5f, n.color, n.color);
            break;
        case Visual::Sprite:
            if (Tex* t = spriteTex(n.sprite)) drawTexture(*t, c, size, n.color, n.rotation.z);
            break;
        case Visual::None:
            break;
    }
}

}  // namespace ma::render
