#include "app/render/renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "app/render/art_files.h"
#include "app/render/blit.h"
#include "app/render/colors.h"
#include "app/render/fonts.h"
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

using Rgba8 = ArtPicture;

uint8_t u8(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}
SDL_Color sdlColor(Color c) {
    return {u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
}
float luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// The pixels read from a file are wanted only until a texture holds them: keeping them for
// the process as well would hold every picture twice (the texture is a full copy).
std::optional<Rgba8> loadPicture(const std::string& name) {
    return gameArt().load(name);
}

std::optional<Rgba8> loadOutline(const std::string& name) {
    return gameArt().load(outlineArtName(name));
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
    // One picture per call: the desktop loop loads the rest after its first frame, so the
    // window shows at once and every picture is ready before a stage needs it.
    if (preloadQueue_.empty() && preloadIndex_ == 0) {
        FontLibrary::instance().available();
        for (std::string& name : preloadedSpriteNames())
            preloadQueue_.push_back({std::move(name), false});
        for (std::string& name : preloadedOutlineNames())
            preloadQueue_.push_back({std::move(name), true});
        std::vector<std::string> files;
        for (const auto& [name, outline] : preloadQueue_)
            files.push_back(outline ? outlineArtName(name) : name);
        gameArt().prefetch(std::move(files));
    }
    if (preloadIndex_ >= preloadQueue_.size()) return false;
    // The files are read and decoded on a worker: a frame makes the texture of one picture
    // that is ready, and waits for none.
    const auto& [name, outline] = preloadQueue_[preloadIndex_];
    if (!gameArt().prefetched(outline ? outlineArtName(name) : name)) return true;
    ++preloadIndex_;
    if (outline)
        outlineTex(name);
    else
        spriteTex(name);
    return preloadIndex_ < preloadQueue_.size();
}

Renderer::Tex* Renderer::spriteTex(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second.texture ? &it->second : nullptr;
    Tex t;
    if (auto pic = loadPicture(name)) {
        t = makeTex(makeTexture(sdl_, pic->pixels.data(), pic->w, pic->h), pic->w, pic->h,
                    opaqueBounds(*pic));
        if (bake_ && t.texture) {
            // Every size a figure is shown at is resampled from this (a few MB for all).
            // Done on this thread alone: the drawing threads start with the first drawn
            // frame (started here, during the loading at start-up, later frames ran less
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
    if (auto pic = loadOutline(name)) {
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
    Rgba8 pic = gameArt().load(groundArtName(key)).value_or(placeholderPicture(256, 256));
    Tex t = makeTex(makeTexture(sdl_, pic.pixels.data(), pic.w, pic.h), pic.w, pic.h);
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

void Renderer::drawTexture(Tex& t, Vec2 c, Vec2 s, Color tint, float rotation, bool flip,
                           float fill) {
    if (s.x <= 0 || s.y <= 0 || tint.a <= 0) return;
    fill = std::clamp(fill, 0.f, 1.f);
    Copy copy;
    copy.color = sdlColor(tint);
    Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2});
    copy.dst = {tl.x, tl.y, s.x * fill * vp_.scale, s.y * vp_.scale};
    copy.src = {0, 0, std::max(1, static_cast<int>(std::lround(static_cast<float>(t.w) * fill))),
                t.h};
    if (flip && fill < 1) copy.src.x = t.w - copy.src.w;
    copy.flip = flip;
    if (bake_ && (rotation == 0 || fill == 1) && drawKept(t, copy, rotation)) return;
    // Blits are far cheaper than triangles on the software renderer; rotation and mirroring
    // are blits too.
    beforeSdlDraw();
    SDL_SetTextureColorMod(t.texture, copy.color.r, copy.color.g, copy.color.b);
    SDL_SetTextureAlphaMod(t.texture, copy.color.a);
    SDL_FPoint pivot{s.x / 2 * vp_.scale, s.y / 2 * vp_.scale};
    SDL_RenderCopyExF(sdl_, t.texture, &copy.src, &copy.dst, -rotation, &pivot,
                      flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
}

bool Renderer::drawKept(Tex& t, Copy& copy, float rotation) {
    SDL_Color& col = copy.color;
    col.a = snapAlpha(col.a);
    if (col.a == 0) return true;
    const SDL_FRect& dst = copy.dst;
    const SDL_Rect& src = copy.src;
    const bool flip = copy.flip;
    bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
    float cx = dst.x + dst.w / 2, cy = dst.y + dst.h / 2;
    int angle = static_cast<int>(std::lround(-rotation)) % 360;
    if (angle < 0) angle += 360;
    if (plain && angle == 0 && !flip && std::fabs(dst.w - static_cast<float>(src.w)) < 0.5f &&
        std::fabs(dst.h - static_cast<float>(src.h)) < 0.5f) {
        copyAsIs(t, src, cx, cy);  // already the size it is shown at (texts)
        return true;
    }
    KeptPart k;
    k.w = snapSize(dst.w);
    k.h = snapSize(dst.h);
    // Only the part of the picture that shows is kept: where it lies in the drawn box
    // (centre at 0), mirrored and turned about that centre.
    SDL_Rect content = t.content.w > 0 ? t.content : SDL_Rect{0, 0, t.w, t.h};
    k.ux0 = std::max(src.x, content.x);
    k.ux1 = std::min(src.x + src.w, content.x + content.w);
    k.uy0 = std::max(0, content.y);
    k.uy1 = std::min(t.h, content.y + content.h);
    if (k.ux1 <= k.ux0 || k.uy1 <= k.uy0) return true;  // nothing but clear pixels
    float kx = static_cast<float>(k.w) / static_cast<float>(src.w),
          ky = static_cast<float>(k.h) / static_cast<float>(t.h);
    k.l = static_cast<float>(k.ux0 - src.x) * kx - static_cast<float>(k.w) / 2;
    k.r = static_cast<float>(k.ux1 - src.x) * kx - static_cast<float>(k.w) / 2;
    if (flip) {
        float mirrored = -k.r;
        k.r = -k.l;
        k.l = mirrored;
    }
    k.top = static_cast<float>(k.uy0) * ky - static_cast<float>(k.h) / 2;
    k.bottom = static_cast<float>(k.uy1) * ky - static_cast<float>(k.h) / 2;
    // The upright picture at its drawn size, mirrored and tinted.
    k.fx0 = std::floor(k.l);
    k.fy0 = std::floor(k.top);
    k.fw = static_cast<int>(std::ceil(k.r) - k.fx0);
    k.fh = static_cast<int>(std::ceil(k.bottom) - k.fy0);
    if (k.fw <= 0 || k.fh <= 0 || k.fw > 4096 || k.fh > 4096) return true;
    BakeKey key{t.id,
                static_cast<int16_t>(src.x),
                static_cast<int16_t>(src.w),
                static_cast<int16_t>(k.w),
                static_cast<int16_t>(k.h),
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
                return true;
            }
    }
    // From a picture kept in memory, a turned copy is resampled from the picture itself, not
    // from an upright copy.
    Baked* b = t.memory && angle != 0 ? nullptr : keptUpright(t, copy, k, key);
    if ((b || t.memory) && angle != 0) {
        if (b) {
            b->x = k.fx0;
            b->y = k.fy0;
        }
        key.angle = static_cast<int16_t>(angle);
        bool tooLarge = false;
        b = keptTurned(t, copy, k, key, b, angle, tooLarge);
        if (tooLarge) return true;
    }
    if (!b) return false;
    b->x = k.fx0;
    b->y = k.fy0;
    copyBaked(*b, static_cast<int>(std::lround(cx + k.fx0)),
              static_cast<int>(std::lround(cy + k.fy0)));
    return true;
}

void Renderer::copyAsIs(Tex& t, const SDL_Rect& src, float cx, float cy) {
    SDL_Rect at{static_cast<int>(std::lround(cx - static_cast<float>(src.w) / 2)),
                static_cast<int>(std::lround(cy - static_cast<float>(src.h) / 2)), src.w, src.h};
    if (t.pixels && t.runs && src.x == 0 && src.w == t.w && recording()) {
        list_.picture(t.pixels->data(), t.w, t.h, t.runs, at.x, at.y, currentClip());
        return;
    }
    beforeSdlDraw();
    SDL_RenderCopy(sdl_, t.texture, &src, &at);
}

void Renderer::resampleKept(Tex& t, const Copy& copy, const KeptPart& k, uint32_t* out, int w,
                            int h, Vec2 q0, Vec2 qx, Vec2 qy) {
    // Output pixel centre (x, y) of a copy lies at q0 + x qx + y qy of the upright box: the
    // part that shows, scaled (and mirrored) into the box as SDL would copy it (its software
    // copy puts the box on whole pixels, cutting the fractions off).
    const float inX = std::trunc(k.l - k.fx0), inY = std::trunc(k.top - k.fy0);
    const float inW = std::max(1.f, std::trunc(k.r - k.l)),
                inH = std::max(1.f, std::trunc(k.bottom - k.top));
    const float partW = static_cast<float>(k.ux1 - k.ux0);
    const float du = partW / inW, dv = static_cast<float>(k.uy1 - k.uy0) / inH;
    const float mirror = copy.flip ? -1.f : 1.f;
    uint8_t tint[4];
    tintBytes(copy.color, tint);
    Vec2 o{q0.x - inX, q0.y - inY};
    ResampleMap map{copy.flip ? partW - o.x * du : o.x * du,
                    o.y * dv,
                    mirror * du * qx.x,
                    dv * qx.y,
                    mirror * du * qy.x,
                    dv * qy.y};
    render::resample(pool(), *t.memory, {k.ux0, k.uy0, k.ux1 - k.ux0, k.uy1 - k.uy0},
                     {out, w, h, w}, map, alphaShift_, tint);
}

Renderer::Baked* Renderer::keptUpright(Tex& t, const Copy& copy, const KeptPart& k,
                                       const BakeKey& key) {
    // From a picture kept in memory, copies are resampled on the drawing threads; else SDL
    // scales the picture into a texture once.
    if (t.memory)
        return bakedPixels(key, k.fw, k.fh, [&](uint32_t* out) {
            resampleKept(t, copy, k, out, k.fw, k.fh, {0.5f, 0.5f}, {1, 0}, {0, 1});
        });
    const SDL_Color col = copy.color;
    return baked(key, k.fw, k.fh, [&] {
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(t.texture, &mode);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(t.texture, col.r, col.g, col.b);
        SDL_SetTextureAlphaMod(t.texture, col.a);
        SDL_Rect part{k.ux0, k.uy0, k.ux1 - k.ux0, k.uy1 - k.uy0};
        SDL_FRect in{k.l - k.fx0, k.top - k.fy0, k.r - k.l, k.bottom - k.top};
        SDL_RenderCopyExF(sdl_, t.texture, &part, &in, 0, nullptr,
                          copy.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        SDL_SetTextureColorMod(t.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(t.texture, 255);
        SDL_SetTextureBlendMode(t.texture, mode);
    });
}

Renderer::Baked* Renderer::keptTurned(Tex& t, const Copy& copy, KeptPart& k, const BakeKey& key,
                                      Baked* upright, int angle, bool& tooLarge) {
    // Turned (clockwise on screen) about the centre of the drawn box. The software renderer's
    // own turning resamples through several surfaces and is slow; this turns the picture (or
    // its upright copy) once, sampling it in premultiplied alpha.
    float a = static_cast<float>(angle) * kPi / 180.f;
    float cs = std::cos(a), sn = std::sin(a);
    const float fx0 = k.fx0, fy0 = k.fy0;
    const int fw = k.fw, fh = k.fh;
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
    if (bw > 4096 || bh > 4096) {
        tooLarge = true;
        return nullptr;
    }
    if (!findBaked(key)) bakedPixelsThisFrame_ += int64_t{3} * bw * bh;  // slower
    Baked* b = nullptr;
    if (t.memory) {
        b = bakedPixels(key, bw, bh, [&](uint32_t* out) {
            // Each output pixel centre turned back into the upright box.
            float px = minX + 0.5f, py = minY + 0.5f;
            resampleKept(t, copy, k, out, bw, bh,
                         {px * cs + py * sn - fx0, -px * sn + py * cs - fy0}, {cs, -sn}, {sn, cs});
        });
    } else if (target_ && !upright->pixels.empty() && !findBaked(key)) {
        // Turned straight into the pixels the target gets: no texture in between.
        b = bakedPixels(key, bw, bh, [&](uint32_t* out) {
            turnPixels(upright->pixels.data(), fw, fh, fx0, fy0, out, bw, bh, minX, minY, cs, sn);
        });
    } else {
        b = baked(key, bw, bh, [&] {
            SDL_Texture* self = SDL_GetRenderTarget(sdl_);
            std::vector<uint32_t> in = upright->pixels, out(static_cast<size_t>(bw) * bh);
            if (in.empty()) {
                in.resize(static_cast<size_t>(fw) * fh);
                if (SDL_SetRenderTarget(sdl_, upright->texture) != 0 ||
                    SDL_RenderReadPixels(sdl_, nullptr, alphaFormat_, in.data(), fw * 4) != 0) {
                    SDL_SetRenderTarget(sdl_, self);
                    return;
                }
                SDL_SetRenderTarget(sdl_, self);
            }
            turnPixels(in.data(), fw, fh, fx0, fy0, out.data(), bw, bh, minX, minY, cs, sn);
            SDL_UpdateTexture(self, nullptr, out.data(), bw * 4);
        });
    }
    k.fx0 = minX;
    k.fy0 = minY;
    k.fw = bw;
    k.fh = bh;
    return b;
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
    walk_.walk(world, camera, {vp_.scale, bake_}, *this, scene_);
    drawBackground(scene_.backdrop, tw, th);
    drawItems(scene_.world);
    stats_.worldItems = scene_.worldNodes;
    if (fit.strip > 0) {
        // The interface may also use the strip below the canvas (the banner); the world
        // stays on the canvas.
        SDL_Rect withStrip = clip;
        withStrip.h = static_cast<int>(std::lround(fit.offsetY + fit.heightWithStrip())) - clip.y;
        SDL_RenderSetClipRect(sdl_, &withStrip);
    }
    drawItems(scene_.interface);
    stats_.uiNodes = scene_.interfaceNodes;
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

// Scene ------------------------------------------------------------------------------------

const PictureSize* Renderer::picture(const std::string& name) {
    Tex* t = spriteTex(name);
    if (!t) return nullptr;
    auto it = pictureSizes_.find(t->id);
    if (it == pictureSizes_.end())
        it = pictureSizes_.emplace(t->id, PictureSize{t->w, t->h, t->content.w}).first;
    return &it->second;
}

void Renderer::drawItems(const std::vector<DrawItem>& items) {
    for (const DrawItem& item : items) std::visit([this](const auto& i) { draw(i); }, item);
}

void Renderer::draw(const SpriteItem& s) {
    if (Tex* t = s.outline ? outlineTex(s.name) : spriteTex(s.name))
        drawTexture(*t, s.center, s.size, s.tint, s.rotation, s.flip, s.fill);
}

void Renderer::draw(const TextItem& t) {
    drawText(t.text, t.center, t.box, t.fontSize, t.color, t.align, t.rotation, t.wrap);
}

void Renderer::draw(const FillItem& f) {
    switch (f.shape) {
        case FillItem::Shape::Rect:
            fillRect(f.center, f.size, f.top, f.rotation);
            break;
        case FillItem::Shape::RoundRect:
            fillRoundRect(f.center, f.size, f.radius, f.top, f.bottom, f.rotation);
            break;
        case FillItem::Shape::Ellipse:
            fillEllipse(f.center, f.size, f.top, f.bottom);
            break;
    }
}

void Renderer::draw(const TileItem& tile) {
    // The layers are kept as one picture: one copy instead of four.
    std::vector<TileLayer> layers;
    if (bake_ && !tile.turned) tileLayers_ = &layers;
    for (const FillItem& f : tile.layers) draw(f);
    tileLayers_ = nullptr;
    drawTile(layers);
}

void Renderer::draw(const BarItem& b) {
    std::vector<TileLayer> layers;  // the bar and its backing as one kept picture
    if (bake_) tileLayers_ = &layers;
    fillRoundRect(b.center, {b.size.x + 6, b.size.y + 6}, (b.size.y + 6) / 2, b.back, b.back);
    if (b.share > 0) {
        float fw = b.size.x * b.share;
        fillRoundRect({b.center.x - b.size.x / 2 + fw / 2, b.center.y}, {fw, b.size.y},
                      b.size.y / 2, b.fillTop, b.fillBottom);
    }
    tileLayers_ = nullptr;
    drawTile(layers);
}

void Renderer::draw(const TrianglesItem& t) {
    SDL_Texture* texture = nullptr;
    if (t.texture == TrianglesItem::Texture::Sprite) {
        Tex* s = spriteTex(t.sprite);
        if (!s) return;
        texture = s->texture;
    } else if (t.texture == TrianglesItem::Texture::Ground) {
        texture = groundTex(t.groundBlock)->texture;
    }
    std::vector<SDL_Vertex> v;
    v.reserve(t.vertices.size());
    for (const Vertex& p : t.vertices) v.push_back(vertex(p.position, p.color, p.uv));
    geometry(texture, v, &t.indices);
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

void Renderer::drawBackground(const Backdrop& backdrop, int tw, int th) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d %d|%.4f %.4f %.4f|", tw, th,
                  vp_.offsetX - shake_.x * vp_.scale, vp_.offsetY - shake_.y * vp_.scale,
                  vp_.scale);
    std::string key = buf + backdrop.key;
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
        drawItems(backdrop.items);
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

}  // namespace ma::render
