#include "app/render/sdl_backend.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/render/colors.h"
#include "app/render/fonts.h"
#include "app/render/projection.h"
#include "app/render/unit_art.h"
#include "engine/log.h"

namespace ma::render {

namespace {
// The round picture that rounded corners and ellipses are cut from.
constexpr const char* kDisc = "fx:disc";
// The side of a shared texture: the game's pictures, cropped to what shows, fit in two, and
// the texts shown at a time in the room left. More pages than that (16 MB each) are not
// made: what does not fit gets a texture of its own, as before.
constexpr int kPageSize = 2048, kMaxPages = 3;

uint8_t u8(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}
}  // namespace

SDL_Color sdlColor(Color c) {
    return {u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
}

SDL_Rect canvasPixels(float x, float y, float w, float h) {
    const int x0 = static_cast<int>(std::lround(x)), y0 = static_cast<int>(std::lround(y));
    return {x0, y0, static_cast<int>(std::lround(x + w)) - x0,
            static_cast<int>(std::lround(y + h)) - y0};
}

namespace {

constexpr float kPi = 3.14159265358979f;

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
}  // namespace

SdlBackend::SdlBackend(SDL_Renderer* renderer, uint32_t targetFormat) : sdl_(renderer) {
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
    whiteFills_ = SDL_GetRendererInfo(sdl_, &info) == 0 && info.name &&
                  std::strcmp(info.name, "software") != 0;
}

void SdlBackend::keepTexturesApart() {
    apart_ = true;
    whiteFills_ = false;
}

TexturePages* SdlBackend::pages() {
    // A backend keeping pictures at their drawn size copies them itself, each from a texture
    // of its own.
    if (!pages_ && !apart_ && !keepsPictures())
        pages_ = std::make_unique<TexturePages>(sdl_, kPageSize, kMaxPages);
    return pages_.get();
}

void SdlBackend::freeTex(Tex& t) {
    if (t.shared) {
        if (pages_) pages_->release(t.place);
    } else if (t.texture) {
        SDL_DestroyTexture(t.texture);
    }
    t.texture = nullptr;
}

SdlBackend::~SdlBackend() {
    for (auto& [k, t] : sprites_) freeTex(t);
    for (auto& [k, t] : outlines_) freeTex(t);
    for (auto& [k, t] : texts_) freeTex(t.tex);
    for (auto& [k, t] : grounds_) freeTex(t);
    for (auto& [k, t] : ownTextures_)
        if (t) SDL_DestroyTexture(t);
    if (background_) SDL_DestroyTexture(background_);
}

namespace {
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

// What of a picture a shared texture holds: its part that is not clear and a pixel round it,
// all that a copy ever draws (see cropToContent).
SDL_Rect heldPart(SDL_Rect content, int w, int h) {
    const int x0 = std::max(0, content.x - 1), y0 = std::max(0, content.y - 1);
    const int x1 = std::min(w, content.x + content.w + 1),
              y1 = std::min(h, content.y + content.h + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

SdlBackend::Tex SdlBackend::pictureTex(const Rgba8& pic, SDL_Rect content, SDL_Rect held) {
    if (TexturePages* shared = pages()) {
        const uint8_t* at = pic.pixels.data() + (static_cast<size_t>(held.y) * pic.w + held.x) * 4;
        if (auto place = shared->add(at, pic.w * 4, held.w, held.h))
            return sharedTex(*place, pic.w, pic.h, content, held);
    }
    return makeTex(makeTexture(sdl_, pic.pixels.data(), pic.w, pic.h), pic.w, pic.h, content);
}

SDL_Texture* SdlBackend::ownTexture(const Rgba8& pic) {
    return makeTexture(sdl_, pic.pixels.data(), pic.w, pic.h);
}

SdlBackend::Tex* SdlBackend::spriteTex(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return drawable(it->second) ? &it->second : nullptr;
    Tex t;
    if (auto pic = loadPicture(name)) {
        SDL_Rect content = opaqueBounds(*pic);
        t = pictureTex(*pic, content, heldPart(content, pic->w, pic->h));
        if (t.texture && !t.shared) spritePainted(name, t, *pic);
    } else if (!warnedSprites_[name]) {
        warnedSprites_[name] = true;
        log::debug("No picture for sprite \"" + name + "\"; drawing its colour instead.");
    }
    auto& slot = sprites_[name] = t;
    return drawable(slot) ? &slot : nullptr;
}

SDL_Texture* SdlBackend::sprite(const std::string& name) {
    Tex* t = spriteTex(name);
    if (t && !t->shared) needTexture(*t);
    if (!t || !t->shared) return t ? t->texture : nullptr;
    auto it = ownTextures_.find(name);
    if (it != ownTextures_.end()) return it->second;
    SDL_Texture* own = nullptr;
    if (auto pic = loadPicture(name)) own = makeTexture(sdl_, pic->pixels.data(), pic->w, pic->h);
    return ownTextures_[name] = own;
}

SdlBackend::Tex* SdlBackend::outlineTex(const std::string& name) {
    auto it = outlines_.find(name);
    if (it != outlines_.end()) return it->second.texture ? &it->second : nullptr;
    Tex t;
    if (auto pic = loadOutline(name)) {
        SDL_Rect content = opaqueBounds(*pic);
        t = pictureTex(*pic, content, heldPart(content, pic->w, pic->h));
    }
    auto& slot = outlines_[name] = t;
    return slot.texture ? &slot : nullptr;
}

SdlBackend::Tex* SdlBackend::groundTex(int block) {
    int key = ((block % sceneryThemeCount()) + sceneryThemeCount()) % sceneryThemeCount();
    auto it = grounds_.find(key);
    if (it != grounds_.end()) return &it->second;
    Rgba8 pic = gameArt().load(groundArtName(key)).value_or(placeholderPicture(256, 256));
    Tex t = makeTex(makeTexture(sdl_, pic.pixels.data(), pic.w, pic.h), pic.w, pic.h);
    if (t.texture)
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);  // opaque: no blending cost
    return &(grounds_[key] = t);
}

SdlBackend::Tex* SdlBackend::textTex(const std::string& text, int px, Color color, bool outline,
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
            if (keepsTextPixels() && result->format->format == alphaFormat_ &&
                !SDL_MUSTLOCK(result)) {
                entry.pixels.resize(static_cast<size_t>(result->w) * result->h);
                for (int y = 0; y < result->h; ++y)
                    std::memcpy(entry.pixels.data() + static_cast<size_t>(y) * result->w,
                                static_cast<const uint8_t*>(result->pixels) + y * result->pitch,
                                static_cast<size_t>(result->w) * 4);
                entry.runs = findRuns(entry.pixels.data(), result->w, result->h, alphaShift_);
            }
            TexturePages* pages = keepsTextPixels() ? nullptr : this->pages();
            if (pages)
                if (SDL_Surface* rgba =
                        SDL_ConvertSurfaceFormat(result, SDL_PIXELFORMAT_RGBA32, 0)) {
                    if (auto place = pages->add(static_cast<const uint8_t*>(rgba->pixels),
                                                rgba->pitch, rgba->w, rgba->h, true))
                        entry.tex =
                            sharedTex(*place, rgba->w, rgba->h, {}, {0, 0, rgba->w, rgba->h});
                    SDL_FreeSurface(rgba);
                }
            if (!entry.tex.texture) {
                entry.tex =
                    makeTex(SDL_CreateTextureFromSurface(sdl_, result), result->w, result->h);
                if (entry.tex.texture) {
                    SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(entry.tex.texture, SDL_ScaleModeLinear);
                }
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

SDL_Vertex SdlBackend::vertex(Vec2 canvas, Color c, Vec2 uv) const {
    Vec2 t = vp_.toTarget(canvas);
    return SDL_Vertex{SDL_FPoint{t.x, t.y}, sdlColor(c), SDL_FPoint{uv.x, uv.y}};
}

void SdlBackend::geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v,
                          const std::vector<int>* indices) {
    if (v.empty()) return;
    beforeSdlDraw();
    const SDL_Vertex* vertices = v.data();
    if (!tex && fillsFromWhite()) {
        // Flat triangles from the white patch of the shared texture drawn from last: they
        // join its batch instead of ending it.
        tex = lastPage_;
        const SDL_FPoint uv = pages_->white();
        whiteVertices_.assign(v.begin(), v.end());
        for (SDL_Vertex& p : whiteVertices_) p.tex_coord = uv;
        vertices = whiteVertices_.data();
    }
    SDL_RenderGeometry(sdl_, tex, vertices, static_cast<int>(v.size()),
                       indices ? indices->data() : nullptr,
                       indices ? static_cast<int>(indices->size()) : 0);
}

bool SdlBackend::fillsFromWhite() const {
    if (!whiteFills_ || !lastPage_ || SDL_GetRenderTarget(sdl_)) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(sdl_, &mode);
    return mode == SDL_BLENDMODE_BLEND;  // what the shared textures blend with
}

void SdlBackend::whiteRect(const SDL_FRect& r, SDL_Color k) {
    const SDL_FPoint uv = pages_->white();
    const SDL_Vertex v[4] = {{{r.x, r.y}, k, uv},
                             {{r.x + r.w, r.y}, k, uv},
                             {{r.x + r.w, r.y + r.h}, k, uv},
                             {{r.x, r.y + r.h}, k, uv}};
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, lastPage_, v, 4, kQuad, 6);
}

void SdlBackend::fillRect(Vec2 c, Vec2 s, Color col, float rotation) {
    if (rotation == 0) {
        SDL_Color k = sdlColor(col);
        Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2});
        Vec2 br = vp_.toTarget({c.x + s.x / 2, c.y + s.y / 2});
        // Whole pixels from the rounded edges: cutting the corner and the size to integers
        // separately could leave the last column of a rect that reaches the canvas's edge
        // unpainted in a letterboxed window, a line of the scene showing through a backdrop.
        float x0 = std::round(tl.x), y0 = std::round(tl.y);
        fillTargetRect({x0, y0, std::round(br.x) - x0, std::round(br.y) - y0}, k);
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

void SdlBackend::fillRoundRect(Vec2 c, Vec2 s, float r, Color top, Color bottom, float rotation) {
    r = std::clamp(r, 0.f, std::min(s.x, s.y) / 2);
    Tex* disc = rotation == 0 ? spriteTex(kDisc) : nullptr;
    if (disc) {
        const Panel p = panelPixels(c, s, r, top, bottom);
        if (p.x1 <= p.x0 || p.y1 <= p.y0) return;
        const int w = p.x1 - p.x0, h = p.y1 - p.y0;
        if (drawPanel(*disc, p.x0, p.y0, w, h, p.rt, p.color)) return;
        paintPanel(*disc, p.x0, p.y0, w, h, p.rt, p.color);
        return;
    }
    if (r < 0.5f) {
        if (top == bottom) return fillRect(c, s, top, rotation);
    }
    fillRoundRectGeometry(c, s, r, top, bottom, rotation);
}

SdlBackend::Panel SdlBackend::panelPixels(Vec2 c, Vec2 s, float r, Color top, Color bottom) const {
    Vec2 tl = vp_.toTarget({c.x - s.x / 2, c.y - s.y / 2}),
         br = vp_.toTarget({c.x + s.x / 2, c.y + s.y / 2});
    Panel p;
    p.x0 = static_cast<int>(std::lround(tl.x));
    p.y0 = static_cast<int>(std::lround(tl.y));
    p.x1 = static_cast<int>(std::lround(br.x));
    p.y1 = static_cast<int>(std::lround(br.y));
    p.rt = std::min(static_cast<int>(std::lround(r * vp_.scale)),
                    std::min((p.x1 - p.x0) / 2, (p.y1 - p.y0) / 2));
    p.color = sdlColor(lerp(top, bottom, 0.5f));
    return p;
}

void SdlBackend::paintPanel(Tex& disc, int x0, int y0, int w, int h, int rt, SDL_Color k) {
    // Nine pieces on whole pixels: three filled bands and four quarter discs for the
    // corners. Blits and fills only, with smooth corners, and no seams.
    int x1 = x0 + w, y1 = y0 + h;
    needTexture(disc);
    beforeSdlDraw();
    if (disc.shared) lastPage_ = disc.texture;
    const bool white = fillsFromWhite();
    SDL_SetRenderDrawColor(sdl_, k.r, k.g, k.b, k.a);
    SDL_Rect bands[3] = {{x0 + rt, y0, w - 2 * rt, h},
                         {x0, y0 + rt, rt, h - 2 * rt},
                         {x1 - rt, y0 + rt, rt, h - 2 * rt}};
    for (auto& band : bands) {
        // The rows an opaque layer above paints over are left out (see draw(TileItem)).
        SDL_Rect parts[2] = {band, {}};
        if (coveredTo_ > coveredFrom_) {
            parts[0].h = std::clamp(coveredFrom_ - band.y, 0, band.h);
            const int below = std::clamp(coveredTo_, band.y, band.y + band.h);
            parts[1] = {band.x, below, band.w, band.y + band.h - below};
        }
        for (const SDL_Rect& b : parts)
            if (b.w > 0 && b.h > 0) {
                if (white)
                    whiteRect({static_cast<float>(b.x), static_cast<float>(b.y),
                               static_cast<float>(b.w), static_cast<float>(b.h)},
                              k);
                else
                    SDL_RenderFillRect(sdl_, &b);
            }
    }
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
        int pieces = 4;
        if (h == 2 * rt && disc.h == 2 * hh && !keepsPictures()) {
            // A pill (a health bar): its round ends are the disc's halves, each one copy of
            // the same pixels as its two quarters; the many small bars of a battle then cost
            // the graphics card two copies fewer each. (A backend keeping pictures paints
            // its panels once, as they always were.)
            src[0] = {0, 0, hw, disc.h};
            src[1] = {hw, 0, hw, disc.h};
            dst[0].h = dst[1].h = h;
            pieces = 2;
        }
        for (int i = 0; i < pieces; ++i) {
            if (!disc.shared) {
                SDL_RenderCopy(sdl_, disc.texture, &src[i], &dst[i]);
                continue;
            }
            // From the shared texture: only the part of the disc it holds.
            Copy part;
            part.src = src[i];
            part.dst = {static_cast<float>(dst[i].x), static_cast<float>(dst[i].y),
                        static_cast<float>(dst[i].w), static_cast<float>(dst[i].h)};
            SDL_FPoint pivot{};
            if (!cropCopy(disc.held, part, pivot)) continue;
            part.src.x += disc.ox;
            part.src.y += disc.oy;
            SDL_RenderCopyF(sdl_, disc.texture, &part.src, &part.dst);
        }
        SDL_SetTextureColorMod(disc.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(disc.texture, 255);
        SDL_SetTextureBlendMode(disc.texture, mode);
    }
}

void SdlBackend::fillTargetRect(const SDL_FRect& r, SDL_Color k) {
    beforeSdlDraw();
    if (fillsFromWhite()) return whiteRect(r, k);
    SDL_SetRenderDrawColor(sdl_, k.r, k.g, k.b, k.a);
    SDL_RenderFillRectF(sdl_, &r);
}

void SdlBackend::fillRoundRectGeometry(Vec2 c, Vec2 s, float r, Color top, Color bottom,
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

void SdlBackend::fillEllipse(Vec2 c, Vec2 rr, Color inner, Color outer) {
    if (Tex* disc = spriteTex(kDisc)) {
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

bool SdlBackend::cropToContent(const Tex& t, Copy& copy, SDL_FPoint& pivot) {
    return cropCopy({t.content.x - 1, t.content.y - 1, t.content.w + 2, t.content.h + 2}, copy,
                    pivot);
}

bool SdlBackend::cropCopy(SDL_Rect keep, Copy& copy, SDL_FPoint& pivot) {
    const SDL_Rect& src = copy.src;
    const int x0 = std::max(src.x, keep.x), x1 = std::min(src.x + src.w, keep.x + keep.w);
    const int y0 = std::max(src.y, keep.y), y1 = std::min(src.y + src.h, keep.y + keep.h);
    if (x1 <= x0 || y1 <= y0) return false;
    const float kx = copy.dst.w / static_cast<float>(src.w),
                ky = copy.dst.h / static_cast<float>(src.h);
    // Mirrored, the source's right edge lands on the box's left.
    const float left = static_cast<float>(copy.flip ? src.x + src.w - x1 : x0 - src.x) * kx,
                top = static_cast<float>(y0 - src.y) * ky;
    copy.dst = {copy.dst.x + left, copy.dst.y + top, static_cast<float>(x1 - x0) * kx,
                static_cast<float>(y1 - y0) * ky};
    copy.src = {x0, y0, x1 - x0, y1 - y0};
    pivot.x -= left;
    pivot.y -= top;
    return true;
}

void SdlBackend::drawTexture(Tex& t, Vec2 c, Vec2 s, Color tint, float rotation, bool flip,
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
    if (drawCopy(t, copy, rotation, fill)) return;
    // Blits are far cheaper than triangles on the software renderer; rotation and mirroring
    // are blits too.
    SDL_FPoint pivot{s.x / 2 * vp_.scale, s.y / 2 * vp_.scale};
    // Only the part that is not clear, and a texel round it for the filtering: the painted
    // figures leave wide clear margins, which cost the graphics card (or llvmpipe) as much
    // to fill as the figure.
    if (t.content.w > 0 && !cropToContent(t, copy, pivot)) return;
    copyPicture(t, copy, rotation, pivot);
}

void SdlBackend::copyPicture(Tex& t, Copy copy, float rotation, SDL_FPoint pivot) {
    needTexture(t);
    if (t.shared) {
        if (!cropCopy(t.held, copy, pivot)) return;
        copy.src.x += t.ox;
        copy.src.y += t.oy;
        lastPage_ = t.texture;
    }
    beforeSdlDraw();
    SDL_SetTextureColorMod(t.texture, copy.color.r, copy.color.g, copy.color.b);
    SDL_SetTextureAlphaMod(t.texture, copy.color.a);
    SDL_RenderCopyExF(sdl_, t.texture, &copy.src, &copy.dst, -rotation, &pivot,
                      copy.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
}

void SdlBackend::preload(const std::string& name, bool outline) {
    if (outline)
        outlineTex(name);
    else
        spriteTex(name);
}

void SdlBackend::beginFrame(const FrameTarget& target) {
    ++frame_;
    stats_ = {};
    const Viewport& fit = target.fit;
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(sdl_, nullptr);
    fit_ = fit;
    vp_ = fit;
    targetW_ = target.width;
    targetH_ = target.height;
    shake_ = target.shake;
    vp_.offsetX += shake_.x * fit.scale;
    vp_.offsetY += shake_.y * fit.scale;
    frameClip_ = canvasPixels(fit.offsetX, fit.offsetY, fit.width(), fit.height());
    SDL_RenderSetClipRect(sdl_, &frameClip_);
}

void SdlBackend::drawScene(const Scene& scene) {
    chooseStillItems(scene);
    drawBackground(scene, targetW_, targetH_);
    drawItems(scene.world, &keptWorld_);
    stats_.worldItems = scene.worldNodes;
    if (fit_.strip > 0) {
        // The interface may also use the strip below the canvas (the banner); the world
        // stays on the canvas.
        SDL_Rect withStrip = frameClip_;
        withStrip.h =
            static_cast<int>(std::lround(fit_.offsetY + fit_.heightWithStrip())) - frameClip_.y;
        SDL_RenderSetClipRect(sdl_, &withStrip);
    }
    drawItems(scene.interface, &keptInterface_);
    stats_.uiNodes = scene.interfaceNodes;
    finishDrawing();
    SDL_RenderSetClipRect(sdl_, nullptr);
    // Texts not drawn for a while (old coin counts, timers) are let go.
    if (texts_.size() > 300) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.lastUsed > 120) {
                freeTex(it->second.tex);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    stats_.textTextures = static_cast<int>(texts_.size());
    countFrame();
}

// Scene ------------------------------------------------------------------------------------

const PictureSize* SdlBackend::picture(const std::string& name) {
    Tex* t = spriteTex(name);
    if (!t) return nullptr;
    auto it = pictureSizes_.find(t->id);
    if (it == pictureSizes_.end())
        it = pictureSizes_.emplace(t->id, PictureSize{t->w, t->h, t->content.w}).first;
    return &it->second;
}

void SdlBackend::drawItems(const std::vector<DrawItem>& items, const std::vector<uint8_t>* kept) {
    for (size_t i = 0; i < items.size(); ++i)
        if (!kept || i >= kept->size() || !(*kept)[i])
            std::visit([this](const auto& item) { draw(item); }, items[i]);
}

namespace {

// What an item looks like, as a number: two items with the same number draw the same.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void add(float v) { bytes(&v, sizeof v); }
    void add(Vec2 v) {
        add(v.x);
        add(v.y);
    }
    void add(Color c) {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
    void add(uint64_t v) { bytes(&v, sizeof v); }
    void add(const FillItem& f) {
        add(static_cast<uint64_t>(f.shape));
        add(f.center);
        add(f.size);
        add(f.radius);
        add(f.top);
        add(f.bottom);
        add(f.rotation);
    }
};

uint64_t lookOf(const SpriteItem& s) {
    Hasher h;
    h.bytes(s.name.data(), s.name.size());
    h.add(static_cast<uint64_t>(s.name.size()));
    h.add(s.center);
    h.add(s.size);
    h.add(s.tint);
    h.add(s.rotation);
    h.add(s.fill);
    h.add(static_cast<uint64_t>(s.flip) | static_cast<uint64_t>(s.outline) << 1);
    return h.h;
}

uint64_t lookOf(const TileItem& t) {
    Hasher h;
    h.add(static_cast<uint64_t>(t.turned));
    for (const FillItem& f : t.layers) h.add(f);
    return h.h | 1;  // never 0, which stands for "not still"
}

// Where an item may land on the canvas, from its centre and half its size; turned, anywhere
// within the circle round its centre.
struct Extent {
    float x0, y0, x1, y1;
};
Extent around(Vec2 c, Vec2 half, float rotation, float reach = 0) {
    half = {std::fabs(half.x), std::fabs(half.y)};
    if (rotation != 0) {
        const float r = std::hypot(half.x, half.y) + reach;
        half = {r, r};
    }
    return {c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y};
}
Extent join(Extent a, Extent b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Extent extentOf(const SpriteItem& s) {
    return around(s.center, s.size * 0.5f, s.rotation);
}
Extent extentOf(const FillItem& f) {
    return around(f.center, f.shape == FillItem::Shape::Ellipse ? f.size : f.size * 0.5f,
                  f.rotation);
}
Extent extentOf(const TileItem& t) {
    if (t.layers.empty()) return {0, 0, 0, 0};
    Extent e = extentOf(t.layers.front());
    for (const FillItem& f : t.layers) e = join(e, extentOf(f));
    return e;
}
Extent extentOf(const BarItem& b) {
    return around(b.center, (b.size + Vec2{6, 6}) * 0.5f, 0);
}
Extent extentOf(const TrianglesItem& t) {
    if (t.vertices.empty()) return {0, 0, 0, 0};
    Extent e{t.vertices[0].position.x, t.vertices[0].position.y, t.vertices[0].position.x,
             t.vertices[0].position.y};
    for (const Vertex& v : t.vertices)
        e = join(e, {v.position.x, v.position.y, v.position.x, v.position.y});
    return e;
}
Extent extentOf(const TextItem& t) {
    // A text is shrunk into its box (its height up to 1.15 times the box's); without a box,
    // a generous guess from its letters, lines and size (rim and shadow included).
    size_t letters = 0, lines = 1;
    for (char c : t.text) {
        letters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        lines += c == '\n';
    }
    const float size = std::fabs(t.fontSize);
    float w = t.box.x > 0 ? t.box.x : (static_cast<float>(letters) + 2) * size * 1.5f;
    float h = t.box.y > 0 ? t.box.y * 1.15f
              : t.wrap    ? kCanvasHeight * 4
                          : (static_cast<float>(lines) * 2 + 1) * size;
    return around(t.center, {w / 2, h / 2}, t.rotation, t.box.x > 0 ? t.box.x / 2 : 0);
}
}  // namespace

void SdlBackend::chooseStillItems(const Scene& scene) {
    keptWorld_.assign(scene.world.size(), 0);
    keptInterface_.assign(scene.interface.size(), 0);
    keptKey_.clear();
    sameForNext_.clear();
    // A backend keeping pictures keeps its backdrop its own way.
    if (!keepStill_ || keepsPictures()) {
        sameFor_.clear();
        return;
    }
    // A still item joins the kept backdrop once it has looked the same for three quarters
    // of a second: what changes more often (a pulse, a blink, a health bar in a fight) stays
    // in the frame instead of having the backdrop painted anew each time it changes and
    // each time it is kept again.
    // When the backdrop itself is painted anew (the first frame, the camera or the board
    // changed), every still item is kept at once: what then changes leaves it again with
    // one more painting, instead of every still item waiting.
    static constexpr int kSameFrames = 45;
    const bool fresh = backdropKey(scene.backdrop, targetW_, targetH_) != paintedBackdrop_;
    auto steady = [this, fresh](uint64_t look) {
        auto it = sameFor_.find(look);
        int frames = (it == sameFor_.end() ? 0 : it->second) + 1;
        if (fresh) frames = std::max(frames, kSameFrames);
        sameForNext_[look] = frames;
        return frames >= kSameFrames;
    };
    // Rounding to whole pixels and filtering reach a pixel or two past an item's box.
    const float margin = 2 / std::max(vp_.scale, 1e-3f) + 1;
    drawnInFrame_.clear();
    auto place = [&](const Extent& e) {
        return Box{e.x0 - margin, e.y0 - margin, e.x1 + margin, e.y1 + margin};
    };
    auto covered = [this](const Box& b) {
        for (const Box& d : drawnInFrame_)
            if (b.x0 < d.x1 && d.x0 < b.x1 && b.y0 < d.y1 && d.y0 < b.y1) return true;
        return false;
    };
    // Shaken, the kept backdrop moves as a whole, cut to the still canvas: an item kept in
    // it must lie on the canvas by more than the shake, or the frame would cut it elsewhere.
    // The desktop's shake moves the picture by up to 18 x 11 canvas pixels; a frame shaken
    // further keeps nothing.
    constexpr Vec2 kShakeRoom{20, 12};
    const bool calm = std::fabs(shake_.x) <= kShakeRoom.x && std::fabs(shake_.y) <= kShakeRoom.y;
    // The interface may also draw on the strip below the canvas: a panel kept must lie on
    // the canvas. Scenery wholly off the canvas shows in neither.
    auto inside = [&](const Extent& e, bool interface) {
        const bool on = e.x0 >= kShakeRoom.x && e.y0 >= kShakeRoom.y &&
                        e.x1 <= kCanvasWidth - kShakeRoom.x && e.y1 <= kCanvasHeight - kShakeRoom.y;
        const bool off = e.x1 <= -kShakeRoom.x || e.y1 <= -kShakeRoom.y ||
                         e.x0 >= kCanvasWidth + kShakeRoom.x ||
                         e.y0 >= kCanvasHeight + kShakeRoom.y;
        return on || (off && !interface);  // never cut at the canvas's edge, shaken or not
    };
    // A picture lands where it is not clear (see drawTexture): props and figures have wide
    // clear margins.
    auto extent = [this](const DrawItem& item) {
        const auto* s = std::get_if<SpriteItem>(&item);
        Tex* t = s ? (s->outline ? outlineTex(s->name) : spriteTex(s->name)) : nullptr;
        if (!t || t->content.w <= 0 || t->w <= 0 || t->h <= 0)
            return std::visit([](const auto& it) { return extentOf(it); }, item);
        const float kx = s->size.x / static_cast<float>(t->w),
                    ky = s->size.y / static_cast<float>(t->h);
        float x0 = static_cast<float>(t->content.x - 1) * kx,
              x1 = static_cast<float>(t->content.x + t->content.w + 1) * kx;
        if (s->flip) {
            const float left = s->size.x - x1;
            x1 = s->size.x - x0;
            x0 = left;
        }
        const float y0 = static_cast<float>(t->content.y - 1) * ky,
                    y1 = static_cast<float>(t->content.y + t->content.h + 1) * ky;
        const Vec2 c = s->center - s->size * 0.5f;  // the box's top left
        Extent e{c.x + std::min(x0, x1), c.y + std::min(y0, y1), c.x + std::max(x0, x1),
                 c.y + std::max(y0, y1)};
        if (s->rotation == 0) return e;
        // Turned round its centre: within the circle through its farthest corner.
        const float dx = std::max(std::fabs(e.x0 - s->center.x), std::fabs(e.x1 - s->center.x)),
                    dy = std::max(std::fabs(e.y0 - s->center.y), std::fabs(e.y1 - s->center.y));
        return around(s->center, {dx, dy}, s->rotation);
    };
    Hasher kept;
    // An item may be kept only where nothing drawn before it in the frame may land: the
    // backdrop is under all of the frame, so the order of every pixel's items stays.
    auto choose = [&](const std::vector<DrawItem>& items, std::vector<uint8_t>& keptHere,
                      bool interface) {
        for (size_t i = 0; i < items.size(); ++i) {
            const DrawItem& item = items[i];
            const Extent e = extent(item);
            const Box b = place(e);
            uint64_t look = 0;
            if (const auto* s = std::get_if<SpriteItem>(&item); s && s->still && !interface)
                look = lookOf(*s);
            if (const auto* t = std::get_if<TileItem>(&item); t && interface) look = lookOf(*t);
            if (look && steady(look) && calm && inside(e, interface) && !covered(b)) {
                keptHere[i] = 1;
                kept.add(look);
                ++stats_.keptItems;
            } else {
                drawnInFrame_.push_back(b);
            }
        }
    };
    choose(scene.world, keptWorld_, false);
    kept.add(uint64_t{0});  // the world's from the interface's
    choose(scene.interface, keptInterface_, true);
    std::swap(sameFor_, sameForNext_);
    if (stats_.keptItems == 0) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, "|kept %d %016llx", stats_.keptItems,
                  static_cast<unsigned long long>(kept.h));
    keptKey_ = buf;
}

void SdlBackend::draw(const SpriteItem& s) {
    if (Tex* t = s.outline ? outlineTex(s.name) : spriteTex(s.name))
        drawTexture(*t, s.center, s.size, s.tint, s.rotation, s.flip, s.fill);
}

void SdlBackend::draw(const TextItem& t) {
    drawText(t.text, t.center, t.box, t.fontSize, t.color, t.align, t.rotation, t.wrap);
}

void SdlBackend::draw(const FillItem& f) {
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

void SdlBackend::draw(const TileItem& tile) {
    // A tile's layers lie mostly one over another: the shadow under the base, the base
    // under the face. Where an opaque layer above covers whole rows of one below it, from
    // edge to edge, the one below is not filled there (it would be painted over to the
    // same pixels): on the graphics card a frame's buttons then cost about half as much.
    // A backend keeping pictures keeps the tile as one anyway.
    const bool skipCovered = !tile.turned && !keepsPictures();
    for (size_t i = 0; i < tile.layers.size(); ++i) {
        if (skipCovered) coveredRows(tile.layers, i);
        draw(tile.layers[i]);
        coveredFrom_ = coveredTo_ = 0;
    }
}

void SdlBackend::coveredRows(const std::vector<FillItem>& layers, size_t i) {
    auto flatPanel = [](const FillItem& f) {
        return f.shape == FillItem::Shape::RoundRect && f.rotation == 0;
    };
    auto panelOf = [this](const FillItem& f) {  // as fillRoundRect puts it
        return panelPixels(f.center, f.size,
                           std::clamp(f.radius, 0.f, std::min(f.size.x, f.size.y) / 2), f.top,
                           f.bottom);
    };
    const FillItem& below = layers[i];
    if (!flatPanel(below) || !spriteTex(kDisc)) return;
    const Panel l = panelOf(below);
    for (size_t j = i + 1; j < layers.size(); ++j) {
        if (!flatPanel(layers[j])) continue;
        const Panel u = panelOf(layers[j]);
        // Its rows from edge to edge: between its top and bottom corners.
        if (u.color.a != 255 || u.x0 > l.x0 || u.x1 < l.x1 || u.x1 <= u.x0) continue;
        const int from = u.y0 + u.rt, to = u.y1 - u.rt;
        if (to - from > coveredTo_ - coveredFrom_) {
            coveredFrom_ = from;
            coveredTo_ = to;
        }
    }
}

void SdlBackend::draw(const BarItem& b) {
    fillRoundRect(b.center, {b.size.x + 6, b.size.y + 6}, (b.size.y + 6) / 2, b.back, b.back);
    if (b.share > 0) {
        float fw = b.size.x * b.share;
        fillRoundRect({b.center.x - b.size.x / 2 + fw / 2, b.center.y}, {fw, b.size.y},
                      b.size.y / 2, b.fillTop, b.fillBottom);
    }
}

void SdlBackend::draw(const TrianglesItem& t) {
    SDL_Texture* texture = nullptr;
    const Tex* shared = nullptr;  // when the texture coordinates go into a shared texture
    if (t.texture == TrianglesItem::Texture::Sprite) {
        Tex* s = spriteTex(t.sprite);
        if (!s) return;
        needTexture(*s);
        texture = s->texture;
        // The texture coordinates span the whole picture: from the shared texture only when
        // it holds all of it.
        if (s->shared && s->held.w == s->w && s->held.h == s->h)
            shared = s;
        else if (s->shared)
            texture = sprite(t.sprite);
    } else if (t.texture == TrianglesItem::Texture::Ground) {
        texture = groundTex(t.groundBlock)->texture;
    }
    std::vector<SDL_Vertex> v;
    v.reserve(t.vertices.size());
    for (const Vertex& p : t.vertices) v.push_back(vertex(p.position, p.color, p.uv));
    if (shared) {
        const float page = static_cast<float>(pages_->pageSize());
        for (SDL_Vertex& p : v)
            p.tex_coord = {(static_cast<float>(shared->ox) + p.tex_coord.x * shared->w) / page,
                           (static_cast<float>(shared->oy) + p.tex_coord.y * shared->h) / page};
        lastPage_ = texture;
    }
    geometry(texture, v, &t.indices);
}

void SdlBackend::drawText(const std::string& text, Vec2 c, Vec2 box, float fontSize, Color color,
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

std::string SdlBackend::backdropKey(const Backdrop& backdrop, int tw, int th) const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d %d|%.4f %.4f %.4f|", tw, th,
                  vp_.offsetX - shake_.x * vp_.scale, vp_.offsetY - shake_.y * vp_.scale,
                  vp_.scale);
    return buf + backdrop.key;
}

bool SdlBackend::backgroundReady(const std::string& key) const {
    return key == backgroundKey_ && background_;
}

void SdlBackend::drawBackground(const Scene& scene, int tw, int th) {
    const Backdrop& backdrop = scene.backdrop;
    const std::string base = backdropKey(backdrop, tw, th);
    std::string key = base + keptKey_;
    Viewport saved = vp_;
    vp_.offsetX -= shake_.x * vp_.scale;  // the background is drawn still and moved as a whole
    vp_.offsetY -= shake_.y * vp_.scale;
    if (!backgroundReady(key)) {
        backgroundRepainting();
        if (!background_ || backgroundW_ != tw || backgroundH_ != th) {
            if (background_) SDL_DestroyTexture(background_);
            // In the target's own format, so the copy each frame is a plain one.
            background_ = SDL_CreateTexture(sdl_, format_, SDL_TEXTUREACCESS_TARGET, tw, th);
            // Copied at its own size on whole pixels: filtering would change nothing, and
            // costs llvmpipe half as much again as the plain copy.
            if (background_) SDL_SetTextureScaleMode(background_, SDL_ScaleModeNearest);
            backgroundW_ = tw;
            backgroundH_ = th;
        }
        // Without render targets the background is simply drawn every frame.
        bool intoTexture = background_ && SDL_SetRenderTarget(sdl_, background_) == 0;
        if (!intoTexture) beforeSdlDraw();
        stats_.backdropPainted = true;
        SDL_SetRenderDrawColor(sdl_, 18, 14, 30, 255);  // letterbox bars
        SDL_RenderClear(sdl_);
        drawItems(backdrop.items);
        if (!intoTexture) {
            // Nothing is kept: the frame draws its still items itself.
            std::fill(keptWorld_.begin(), keptWorld_.end(), 0);
            std::fill(keptInterface_.begin(), keptInterface_.end(), 0);
            stats_.keptItems = 0;
            vp_ = saved;
            return;
        }
        SDL_Rect still = canvasPixels(vp_.offsetX, vp_.offsetY, vp_.width(), vp_.height());
        // The kept items of the world clipped as the frame clips the world: a copy cut at
        // the edge samples its picture as in the frame.
        SDL_RenderSetClipRect(sdl_, &still);
        for (size_t i = 0; i < scene.world.size(); ++i)
            if (keptWorld_[i]) std::visit([this](const auto& it) { draw(it); }, scene.world[i]);
        SDL_RenderSetClipRect(sdl_, nullptr);
        // The scenery reaches past the canvas; the bars are painted back over it so the
        // background can be copied over the whole target as it is.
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
        // The kept panels of the interface over the bars, on the canvas as in the frame.
        SDL_RenderSetClipRect(sdl_, &still);
        for (size_t i = 0; i < scene.interface.size(); ++i)
            if (keptInterface_[i])
                std::visit([this](const auto& it) { draw(it); }, scene.interface[i]);
        SDL_RenderSetClipRect(sdl_, nullptr);
        backgroundPainted(tw, th);
        SDL_SetRenderTarget(sdl_, nullptr);
        if (background_) SDL_SetTextureBlendMode(background_, SDL_BLENDMODE_NONE);
        backgroundKey_ = key;
        paintedBackdrop_ = base;
    }
    vp_ = saved;
    if (copyBackground(tw, th)) return;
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
