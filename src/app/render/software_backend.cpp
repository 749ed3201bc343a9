#include "app/render/software_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "app/render/art_files.h"
#include "engine/log.h"

namespace ma::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// Alpha in 32 steps: fades stay smooth and share cached pictures.
uint8_t snapAlpha(uint8_t a) {
    return a >= 252 ? 255 : static_cast<uint8_t>((a + 4) / 8 * 8);
}

uint32_t packRgba(SDL_Color c) {
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 |
           static_cast<uint32_t>(c.b) << 8 | c.a;
}

// Cache keys of flat panels have source 0; of whole interface tiles, this; of the slices
// of health bars, this. None of them stands in for another size of itself.
constexpr uint32_t kTileSource = 0xffffffffu;
constexpr uint32_t kBarSource = 0xfffffffeu;

bool hasFamily(uint32_t source) {
    return source != 0 && source != kTileSource && source != kBarSource;
}

// New copies painted in one frame beyond this many pixels (a thirty-second of the frame)
// are put off while a near one can stand in. Resampling that many takes about a
// millisecond on one core: a battle's first second, when every figure strikes at new sizes
// at once, then costs a frame no more than that, whatever the machine has to spare. A
// fixed share of the frame, not of the threads: the same frames look the same anywhere.
int64_t bakeAllowance(int targetWidth, int targetHeight) {
    return std::max<int64_t>(32768, int64_t{targetWidth} * targetHeight / 32);
}

// Lays the `lw` x `lh` layer `in` with its top left at (lx, ly) over `out` (`w` x `h`),
// "over" in straight alpha, alpha at byte `ai`: a picture laid together from layers so
// looks as laying the layers one after another did.
void layOver(const uint32_t* in, int lw, int lh, int lx, int ly, uint32_t* out, int w, int h,
             int ai) {
    for (int y = std::max(0, -ly); y < lh && y + ly < h; ++y)
        for (int x = std::max(0, -lx); x < lw && x + lx < w; ++x) {
            uint32_t sv = in[static_cast<size_t>(y) * lw + x];
            uint32_t sa = (sv >> (ai * 8)) & 0xffu;
            if (sa == 0) continue;
            uint32_t& dv = out[static_cast<size_t>(y + ly) * w + (x + lx)];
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

// Cached pictures for one target may take this many bytes (six times the frame's own
// pixels, at least 12 MB); beyond that the least recently drawn are let go. A busy battle
// draws copies worth under four frames (7.6 MB at 540 x 960, 28 MB at 1080 x 1920), so
// what it shows stays; more only held copies of sizes no longer shown, the largest part of
// the memory in a long play.
int64_t bakeBudget(int targetWidth, int targetHeight) {
    return std::max<int64_t>(12 << 20, int64_t{6} * 4 * targetWidth * targetHeight);
}

}  // namespace

SoftwareBackend::SoftwareBackend(SDL_Renderer* renderer, uint32_t targetFormat)
    : SdlBackend(renderer, targetFormat) {}

SoftwareBackend::~SoftwareBackend() {
    for (auto& [k, b] : baked_)
        if (b.texture) SDL_DestroyTexture(b.texture);
}

bool SoftwareBackend::canDraw(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
           SDL_RenderTargetSupported(renderer);
}

void SoftwareBackend::setTargetSurface(SDL_Surface* surface) {
    target_ = nullptr;
    int bpp = 0;
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    if (!surface || !surface->format || surface->format->BytesPerPixel != 4 ||
        !SDL_PixelFormatEnumToMasks(alphaFormat_, &bpp, &rm, &gm, &bm, &am))
        return;
    // The same channel order; a target without alpha keeps whatever its spare byte gets.
    const SDL_PixelFormat* f = surface->format;
    if (f->Rmask == rm && f->Gmask == gm && f->Bmask == bm && (f->Amask == 0 || f->Amask == am))
        target_ = surface;
}

void SoftwareBackend::setDrawThreads(int threads) {
    drawThreads_ = std::max(threads, 0);
    pool_.reset();
}

PixelRect SoftwareBackend::currentClip() const {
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

void SoftwareBackend::flushList() {
    finishPending();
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

// Frame ------------------------------------------------------------------------------------

void SoftwareBackend::beginFrame(const FrameTarget& target) {
    SdlBackend::beginFrame(target);
    bakedPixelsThisFrame_ = 0;
    recording_ = false;
    if (target_ && !SDL_GetRenderTarget(sdl_)) {
        float sx = 1, sy = 1;
        SDL_RenderGetScale(sdl_, &sx, &sy);
        SDL_Rect view{};
        SDL_RenderGetViewport(sdl_, &view);
        recording_ = sx == 1 && sy == 1 && view.x == 0 && view.y == 0;
        if (recording_) pool().expect();  // awake by the time the frame is drawn
        const SDL_PixelFormat* f = target_->format;
        list_.setLayout({f->Rshift, f->Gshift, f->Bshift, f->Amask ? f->Ashift : -1}, alphaShift_);
    }
}

void SoftwareBackend::finishDrawing() {
    flushList();
    recording_ = false;
}

void SoftwareBackend::countFrame() {
    trimBaked();
    stats_.bakedTextures = static_cast<int>(baked_.size());
    stats_.bakedBytes = bakedBytes_;
}

// Items ------------------------------------------------------------------------------------

void SoftwareBackend::spritePainted(const std::string& name, Tex& t, const Rgba8& pic) {
    // Every size a figure is shown at is resampled from this. Only the part that is not
    // clear is kept (about two thirds of the pixels, the figures' margins being wide): the
    // copies never sample beyond it, and what lies outside reads as clear all the same.
    // Done on this thread alone: the drawing threads start with the first drawn frame
    // (started here, during the loading at start-up, later frames ran less evenly on a
    // machine with many cores).
    BandPool alone(1);
    const SDL_Rect c = t.content.w > 0 ? t.content : SDL_Rect{0, 0, pic.w, pic.h};
    std::vector<uint32_t> straight(static_cast<size_t>(c.w) * c.h);
    const uint8_t* from = pic.pixels.data() + (static_cast<size_t>(c.y) * pic.w + c.x) * 4;
    if (SDL_ConvertPixels(c.w, c.h, SDL_PIXELFORMAT_RGBA32, from, pic.w * 4, alphaFormat_,
                          straight.data(), c.w * 4) == 0) {
        auto& mem = spriteMemory_[name] =
            premultiply(alone, straight.data(), c.w, c.h, c.w, alphaShift_);
        mem.x = c.x;
        mem.y = c.y;
        t.memory = &mem;
        // Every copy is resampled from the memory: the texture, a second whole copy of the
        // picture (the largest part of the memory in play), is made again only for what SDL
        // must copy itself (textured triangles, a turned part of a picture).
        SDL_DestroyTexture(t.texture);
        t.texture = nullptr;
        textureless_[t.id] = name;
    }
}

void SoftwareBackend::needTexture(Tex& t) {
    if (t.texture) return;
    auto it = textureless_.find(t.id);
    if (it == textureless_.end()) return;
    // The same file as at first (or the same placeholder): the same pixels as before.
    if (auto pic = gameArt().load(it->second)) t.texture = ownTexture(*pic);
    if (!t.texture)
        log::error("The picture \"" + it->second + "\" could not be made a texture again (" +
                   SDL_GetError() + "); SDL's copies of it are left out.");
    textureless_.erase(it);
}

void SoftwareBackend::draw(const TileItem& tile) {
    // The layers are kept as one picture: one copy instead of four.
    std::vector<TileLayer> layers;
    if (!tile.turned) tileLayers_ = &layers;
    SdlBackend::draw(tile);
    tileLayers_ = nullptr;
    drawTile(layers);
}

void SoftwareBackend::draw(const BarItem& b) {
    if (recording()) {
        // A bar's width changes with its figure's distance and its share with every hit:
        // kept whole, nearly every hit would paint a new picture.
        std::vector<PanelSpec> panels;
        barPanels_ = &panels;
        SdlBackend::draw(b);
        barPanels_ = nullptr;
        if (drawBarSlices(panels)) return;
    }
    std::vector<TileLayer> layers;  // the bar and its backing as one kept picture
    tileLayers_ = &layers;
    SdlBackend::draw(b);
    tileLayers_ = nullptr;
    drawTile(layers);
}

void SoftwareBackend::geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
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
    SdlBackend::geometry(tex, v, indices);
}

void SoftwareBackend::fillTargetRect(const SDL_FRect& r, SDL_Color k) {
    if (!recording()) return SdlBackend::fillTargetRect(r, k);
    // On whole pixels as SDL's own fill puts it: cut to integers, at least one.
    list_.blendFill({static_cast<int>(r.x), static_cast<int>(r.y),
                     std::max(static_cast<int>(r.w), 1), std::max(static_cast<int>(r.h), 1)},
                    k.r, k.g, k.b, k.a, currentClip());
}

bool SoftwareBackend::drawPanel(Tex& disc, int x0, int y0, int pw, int ph, int rt, SDL_Color k) {
    if (barPanels_) {
        barPanels_->push_back({&disc, x0, y0, pw, ph, rt, k});
        return true;
    }
    // A panel of this size, radius and colour is painted once and then copied.
    BakeKey key{0,
                0,
                0,
                static_cast<int16_t>(pw),
                static_cast<int16_t>(ph),
                static_cast<int16_t>(rt),
                false,
                packRgba(k)};
    Baked* p = baked(key, pw, ph, [&] { paintPanel(disc, 0, 0, pw, ph, rt, k); });
    if (p && tileLayers_) {
        tileLayers_->push_back({p, key, x0, y0});
        return true;
    }
    if (p) {
        copyBaked(*p, x0, y0);
        return true;
    }
    return false;
}

bool SoftwareBackend::drawCopy(Tex& t, Copy& copy, float rotation, float fill) {
    return (rotation == 0 || fill == 1) && drawKept(t, copy, rotation);
}

// The backdrop -----------------------------------------------------------------------------

bool SoftwareBackend::backgroundReady(const std::string& key) const {
    // While recording, the background is kept as pixels (copied by the bands), else as a
    // texture (copied by SDL).
    return key == backgroundKey_ && (recording_ ? !backgroundPixels_.empty() : !!background_);
}

void SoftwareBackend::backgroundPainted(int tw, int th) {
    if (!recording_) return;
    // Read back in the target's own format: the copy each frame is a plain one. The texture
    // is not needed again until the background changes.
    backgroundPixels_.resize(static_cast<size_t>(tw) * th);
    if (SDL_RenderReadPixels(sdl_, nullptr, target_->format->format, backgroundPixels_.data(),
                             tw * 4) == 0) {
        SDL_DestroyTexture(background_);
        background_ = nullptr;
    } else {
        backgroundPixels_.clear();
    }
}

bool SoftwareBackend::copyBackground(int tw, int th) {
    if (!recording_ || backgroundPixels_.empty()) return false;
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
    return true;
}

// Kept pictures ----------------------------------------------------------------------------

size_t SoftwareBackend::BakeKeyHash::operator()(const BakeKey& k) const {
    uint64_t a = static_cast<uint64_t>(k.source) << 32 | k.rgba;
    uint64_t b = static_cast<uint64_t>(static_cast<uint16_t>(k.srcX)) << 48 |
                 static_cast<uint64_t>(static_cast<uint16_t>(k.srcW)) << 32 |
                 static_cast<uint64_t>(static_cast<uint16_t>(k.w)) << 16 |
                 static_cast<uint16_t>(k.h);
    uint64_t c = static_cast<uint64_t>(static_cast<uint16_t>(k.angle)) << 1 | (k.flip ? 1 : 0);
    return static_cast<size_t>(a * 0x9e3779b97f4a7c15ULL ^ (b + 0x632be59bd9b4e019ULL) * 31 ^
                               c * 0xc2b2ae3d27d4eb4fULL);
}

SoftwareBackend::Baked* SoftwareBackend::findBaked(const BakeKey& key) {
    auto it = baked_.find(key);
    if (it == baked_.end()) return nullptr;
    it->second.lastUsed = frame_;
    bakedLru_.splice(bakedLru_.begin(), bakedLru_, it->second.lru);
    return &it->second;
}

SoftwareBackend::BakeKey SoftwareBackend::familyOf(const BakeKey& key) {
    BakeKey f = key;
    f.w = f.h = f.angle = 0;
    return f;
}

SoftwareBackend::Baked* SoftwareBackend::standIn(const BakeKey& key) {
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

SoftwareBackend::Baked SoftwareBackend::startBaked(int w, int h) {
    ++stats_.bakedThisFrame;
    bakedPixelsThisFrame_ += int64_t{w} * h;
    Baked b;
    b.w = w;
    b.h = h;
    b.lastUsed = frame_;
    return b;
}

SoftwareBackend::Baked* SoftwareBackend::baked(const BakeKey& key, int w, int h,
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

SoftwareBackend::Baked* SoftwareBackend::bakedPixels(const BakeKey& key, int w, int h,
                                                     const std::function<void(uint32_t*)>& paint) {
    if (Baked* found = findBaked(key)) return usable(found) ? found : nullptr;
    Baked b = startBaked(w, h);
    b.pixels.resize(static_cast<size_t>(w) * h);
    paint(b.pixels.data());
    b.runs = findRuns(b.pixels.data(), w, h, alphaShift_);
    bakedBytes_ += bytesOf(b);
    return keepBaked(key, std::move(b));
}

SoftwareBackend::Baked* SoftwareBackend::keepBaked(const BakeKey& key, Baked&& b) {
    bakedLru_.push_front(key);
    b.lru = bakedLru_.begin();
    if (hasFamily(key.source)) families_[familyOf(key)].push_back(key);
    auto& slot = baked_[key] = std::move(b);
    return usable(&slot) ? &slot : nullptr;
}

int64_t SoftwareBackend::bytesOf(const Baked& b) {
    int64_t one = int64_t{4} * b.w * b.h;
    int64_t runs = static_cast<int64_t>(b.runs.rowStart.size() * sizeof(uint32_t) +
                                        b.runs.runs.size() * sizeof(PixelRuns::Run));
    return (b.texture ? one : 0) + (b.pixels.empty() ? 0 : one + runs);
}

SDL_Texture* SoftwareBackend::textureOf(Baked& b) {
    finishPending();
    if (b.texture || b.pixels.empty()) return b.texture;
    b.texture = SDL_CreateTexture(sdl_, alphaFormat_, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
    if (!b.texture) return nullptr;
    SDL_UpdateTexture(b.texture, nullptr, b.pixels.data(), b.w * 4);
    SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
    bakedBytes_ += int64_t{4} * b.w * b.h;
    return b.texture;
}

bool SoftwareBackend::blendOntoTarget(const Baked& b, int x, int y) {
    if (recording()) {
        list_.picture(b.pixels.data(), b.w, b.h, &b.runs, x, y, currentClip());
        return true;
    }
    if (!target_ || SDL_GetRenderTarget(sdl_)) return false;
    finishPending();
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

void SoftwareBackend::copyBaked(Baked& b, int x, int y) {
    if (!b.pixels.empty() && blendOntoTarget(b, x, y)) return;
    beforeSdlDraw();
    if (SDL_Texture* t = textureOf(b)) {
        SDL_Rect dst{x, y, b.w, b.h};
        SDL_RenderCopy(sdl_, t, nullptr, &dst);
    }
}

void SoftwareBackend::trimBaked() {
    int64_t budget = bakeBudget(targetW_, targetH_);
    // What this frame drew stays even over the budget: dropping it would only repaint it.
    while (bakedBytes_ > budget && !bakedLru_.empty()) {
        auto it = baked_.find(bakedLru_.back());
        if (it != baked_.end()) {
            if (it->second.lastUsed == frame_) break;
            bakedBytes_ -= bytesOf(it->second);
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            if (hasFamily(it->first.source)) {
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

void SoftwareBackend::drawTile(const std::vector<TileLayer>& layers) {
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
    finishPending();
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
            layOver(in, lw, lh, l.x - x0, l.y - y0, out, w, h, ai);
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

bool SoftwareBackend::drawBarSlices(const std::vector<PanelSpec>& panels) {
    if (panels.empty()) return true;
    // A panel's columns are its left corners, a flat middle column and its right corners;
    // those are the columns of a panel just one middle column wide, kept as a picture.
    struct Layer {
        const PanelSpec* panel;
        const Baked* narrow;
    };
    std::vector<Layer> layers;
    int x0 = panels[0].x, y0 = panels[0].y, x1 = x0, y1 = y0;
    for (const PanelSpec& p : panels) {
        const int nw = 2 * p.radius + 1;
        BakeKey key{0,
                    0,
                    0,
                    static_cast<int16_t>(nw),
                    static_cast<int16_t>(p.h),
                    static_cast<int16_t>(p.radius),
                    false,
                    packRgba(p.color)};
        const Baked* narrow =
            baked(key, nw, p.h, [&] { paintPanel(*p.disc, 0, 0, nw, p.h, p.radius, p.color); });
        if (!narrow || narrow->pixels.empty()) return false;
        layers.push_back({&p, narrow});
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.w);
        y1 = std::max(y1, p.y + p.h);
    }
    const int w = x1 - x0, h = y1 - y0, n = static_cast<int>(layers.size());
    // Which column of its narrow panel each layer shows in column x of the bar (-1: none).
    auto column = [&](const Layer& l, int x) {
        const PanelSpec& p = *l.panel;
        const int u = x + x0 - p.x;
        if (u < 0 || u >= p.w) return -1;
        if (u < p.radius) return u;
        if (u >= p.w - p.radius) return p.radius + 1 + u - (p.w - p.radius);
        return p.radius;
    };
    auto flat = [&](int x) {
        for (const Layer& l : layers) {
            const int c = column(l, x);
            if (c >= 0 && c != l.panel->radius) return false;
        }
        return true;
    };
    auto same = [&](int a, int b) {
        for (const Layer& l : layers)
            if (column(l, a) != column(l, b)) return false;
        return true;
    };
    // What a slice's pixels depend on: the layers' heights, places, corners and colours,
    // and the columns it shows of each.
    uint64_t style = 14695981039346656037ull;
    auto mix = [](uint64_t& hash, uint32_t v) { hash = (hash ^ v) * 1099511628211ull; };
    mix(style, static_cast<uint32_t>(h));
    for (const Layer& l : layers) {
        mix(style, static_cast<uint32_t>(l.panel->y - y0));
        mix(style,
            static_cast<uint32_t>(l.panel->h) << 16 | static_cast<uint16_t>(l.panel->radius));
        mix(style, packRgba(l.panel->color));
    }
    const int ai = alphaShift_ / 8;
    const PixelRect clip = currentClip();
    // A flat stretch is laid from a strip of its one column this wide, as often as needed
    // (one width for all, so a stretch of another length needs no strip of its own).
    constexpr int kStrip = 64;
    std::vector<int> columns;
    for (int xa = 0; xa < w;) {
        const bool repeated = flat(xa);
        int xb = xa + 1;
        while (xb < w && (repeated ? flat(xb) && same(xa, xb) : !flat(xb))) ++xb;
        const int sw = repeated ? kStrip : xb - xa;
        uint64_t hash = style;
        mix(hash, static_cast<uint32_t>(sw));
        columns.clear();
        for (int x = xa; x < xa + sw; ++x)
            for (const Layer& l : layers) {
                columns.push_back(column(l, repeated ? xa : x));
                mix(hash, static_cast<uint32_t>(columns.back()));
            }
        BakeKey key{kBarSource,
                    static_cast<int16_t>(hash >> 48),
                    static_cast<int16_t>(hash >> 32),
                    static_cast<int16_t>(sw),
                    static_cast<int16_t>(h),
                    static_cast<int16_t>(n),
                    repeated,
                    static_cast<uint32_t>(hash)};
        Baked* slice = bakedPixels(key, sw, h, [&](uint32_t* out) {
            std::fill_n(out, static_cast<size_t>(sw) * h, 0u);
            std::vector<uint32_t> layer;
            for (int i = 0; i < n; ++i) {
                const PanelSpec& p = *layers[static_cast<size_t>(i)].panel;
                const Baked& narrow = *layers[static_cast<size_t>(i)].narrow;
                layer.assign(static_cast<size_t>(sw) * p.h, 0u);
                for (int x = 0; x < sw; ++x) {
                    const int c = columns[static_cast<size_t>(x * n + i)];
                    if (c < 0) continue;
                    for (int y = 0; y < p.h; ++y)
                        layer[static_cast<size_t>(y) * sw + x] =
                            narrow.pixels[static_cast<size_t>(y) * narrow.w + c];
                }
                layOver(layer.data(), sw, p.h, 0, p.y - y0, out, sw, h, ai);
            }
        });
        for (int x = xa; slice && x < xb; x += sw) {
            // Only this stretch's columns: the strip's last copy may reach past it.
            PixelRect part{x0 + x, y0, std::min(sw, xb - x), h};
            const int left = std::max(part.x, clip.x), top = std::max(part.y, clip.y);
            const int right = std::min(part.x + part.w, clip.x + clip.w),
                      bottom = std::min(part.y + part.h, clip.y + clip.h);
            if (right <= left || bottom <= top) continue;
            list_.picture(slice->pixels.data(), sw, h, &slice->runs, x0 + x, y0,
                          {left, top, right - left, bottom - top});
        }
        xa = xb;
    }
    return true;
}

bool SoftwareBackend::drawKept(Tex& t, Copy& copy, float rotation) {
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
    if (!exactFrames_ && bakedPixelsThisFrame_ > bakeAllowance(targetW_, targetH_)) {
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

void SoftwareBackend::copyAsIs(Tex& t, const SDL_Rect& src, float cx, float cy) {
    SDL_Rect at{static_cast<int>(std::lround(cx - static_cast<float>(src.w) / 2)),
                static_cast<int>(std::lround(cy - static_cast<float>(src.h) / 2)), src.w, src.h};
    if (t.pixels && t.runs && src.x == 0 && src.w == t.w && recording()) {
        list_.picture(t.pixels->data(), t.w, t.h, t.runs, at.x, at.y, currentClip());
        return;
    }
    needTexture(t);
    beforeSdlDraw();
    SDL_RenderCopy(sdl_, t.texture, &src, &at);
}

ResampleJob SoftwareBackend::resampleKept(const Tex& t, const Copy& copy, const KeptPart& k,
                                          Vec2 q0, Vec2 qx, Vec2 qy) const {
    // Output pixel centre (x, y) of a copy lies at q0 + x qx + y qy of the upright box: the
    // part that shows, scaled (and mirrored) into the box as SDL would copy it (its software
    // copy puts the box on whole pixels, cutting the fractions off).
    const float inX = std::trunc(k.l - k.fx0), inY = std::trunc(k.top - k.fy0);
    const float inW = std::max(1.f, std::trunc(k.r - k.l)),
                inH = std::max(1.f, std::trunc(k.bottom - k.top));
    const float partW = static_cast<float>(k.ux1 - k.ux0);
    const float du = partW / inW, dv = static_cast<float>(k.uy1 - k.uy0) / inH;
    const float mirror = copy.flip ? -1.f : 1.f;
    ResampleJob job;
    tintBytes(copy.color, job.tint);
    Vec2 o{q0.x - inX, q0.y - inY};
    job.map = {copy.flip ? partW - o.x * du : o.x * du,
               o.y * dv,
               mirror * du * qx.x,
               dv * qx.y,
               mirror * du * qy.x,
               dv * qy.y};
    job.in = t.memory;
    job.part = {k.ux0, k.uy0, k.ux1 - k.ux0, k.uy1 - k.uy0};
    return job;
}

SoftwareBackend::Baked* SoftwareBackend::bakedResampled(const BakeKey& key, int w, int h,
                                                        ResampleJob job) {
    if (Baked* found = findBaked(key)) return usable(found) ? found : nullptr;
    Baked b = startBaked(w, h);
    b.pixels.resize(static_cast<size_t>(w) * h);
    Baked* slot = keepBaked(key, std::move(b));
    if (!slot) return nullptr;
    job.out = {slot->pixels.data(), w, h, w};
    pending_.push_back({job, slot});
    bakedBytes_ += bytesOf(*slot);
    // Written into the frame's list, the pixels are not read before the list is drawn: the
    // new copies of a frame are resampled then, together. Anything else needs them now.
    if (!recording()) finishPending();
    return slot;
}

void SoftwareBackend::finishPending() {
    if (pending_.empty()) return;
    std::vector<ResampleJob> jobs;
    jobs.reserve(pending_.size());
    for (const Pending& p : pending_) jobs.push_back(p.job);
    resampleAll(pool(), jobs, alphaShift_);
    for (const Pending& p : pending_) {
        Baked& b = *p.baked;
        b.runs = findRuns(b.pixels.data(), b.w, b.h, alphaShift_);
        bakedBytes_ += static_cast<int64_t>(b.runs.rowStart.size() * sizeof(uint32_t) +
                                            b.runs.runs.size() * sizeof(PixelRuns::Run));
    }
    pending_.clear();
}

SoftwareBackend::Baked* SoftwareBackend::keptUpright(Tex& t, const Copy& copy, const KeptPart& k,
                                                     const BakeKey& key) {
    // From a picture kept in memory, copies are resampled on the drawing threads; else SDL
    // scales the picture into a texture once.
    if (t.memory)
        return bakedResampled(key, k.fw, k.fh,
                              resampleKept(t, copy, k, {0.5f, 0.5f}, {1, 0}, {0, 1}));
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

SoftwareBackend::Baked* SoftwareBackend::keptTurned(Tex& t, const Copy& copy, KeptPart& k,
                                                    const BakeKey& key, Baked* upright, int angle,
                                                    bool& tooLarge) {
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
        // Each output pixel centre turned back into the upright box.
        float px = minX + 0.5f, py = minY + 0.5f;
        b = bakedResampled(
            key, bw, bh,
            resampleKept(t, copy, k, {px * cs + py * sn - fx0, -px * sn + py * cs - fy0}, {cs, -sn},
                         {sn, cs}));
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

void SoftwareBackend::tintBytes(SDL_Color tint, uint8_t out[4]) const {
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

void SoftwareBackend::turnPixels(const uint32_t* in, int iw, int ih, float ix0, float iy0,
                                 uint32_t* out, int ow, int oh, float ox0, float oy0, float cs,
                                 float sn) {
    // Output pixel centres are turned back about the shared centre into the upright copy.
    float px = ox0 + 0.5f, py = oy0 + 0.5f;
    const uint8_t white[4] = {255, 255, 255, 255};
    resamplePixels(pool(), in, iw, ih, iw, {out, ow, oh, ow},
                   {px * cs + py * sn - ix0, -px * sn + py * cs - iy0, cs, -sn, sn, cs},
                   alphaShift_, white);
}

BandPool& SoftwareBackend::pool() {
    if (!pool_)
        pool_ = std::make_unique<BandPool>(drawThreads_ > 0 ? drawThreads_
                                                            : BandPool::defaultThreads());
    return *pool_;
}

}  // namespace ma::render
