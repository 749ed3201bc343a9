#include "app/render/texture_pages.h"

#include <algorithm>
#include <cstring>

namespace ma::render {

namespace {
constexpr int kWhite = 4;  // the white patch's side, at each page's top left
}  // namespace

TexturePages::TexturePages(SDL_Renderer* renderer, int pageSize, int maxPages)
    : sdl_(renderer), maxPages_(maxPages) {
    size_ = pageSize;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl_, &info) == 0) {
        if (info.max_texture_width > 0) size_ = std::min(size_, info.max_texture_width);
        if (info.max_texture_height > 0) size_ = std::min(size_, info.max_texture_height);
    }
    // The format SDL picks for a texture of an RGBA picture on this renderer.
    if (SDL_Surface* one = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32)) {
        if (SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, one)) {
            SDL_QueryTexture(t, &format_, nullptr, nullptr, nullptr);
            SDL_DestroyTexture(t);
        }
        SDL_FreeSurface(one);
    }
}

TexturePages::~TexturePages() {
    for (Page& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
}

bool TexturePages::newPage() {
    if (static_cast<int>(pages_.size()) >= maxPages_) return false;
    Page p;
    p.texture = SDL_CreateTexture(sdl_, format_, SDL_TEXTUREACCESS_STATIC, size_, size_);
    if (!p.texture) return false;
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeLinear);
    std::vector<uint32_t> white(kWhite * kWhite, 0xffffffffu);  // white in any 32-bit layout
    SDL_Rect at{0, 0, kWhite, kWhite};
    SDL_UpdateTexture(p.texture, &at, white.data(), kWhite * 4);
    p.skyline = {{0, kWhite, kWhite}, {kWhite, 0, size_ - kWhite}};
    pages_.push_back(p);
    return true;
}

std::optional<TexturePages::Slot> TexturePages::pack(int w, int h) {
    if (w > size_ || h > size_) return std::nullopt;
    // The first page with room; else a new page, if it fits there.
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
        if (auto slot = packOn(i, w, h)) return slot;
    if (!newPage()) return std::nullopt;
    return packOn(static_cast<int>(pages_.size()) - 1, w, h);
}

std::optional<TexturePages::Slot> TexturePages::packOn(int page, int w, int h) {
    // Bottom-left on the page's skyline (the lowest free row across each column span): the
    // spot whose top lands highest.
    std::vector<Span>& sky = pages_[static_cast<size_t>(page)].skyline;
    int bestY = size_, bestX = -1;
    for (size_t k = 0; k < sky.size(); ++k) {
        const int x = sky[k].x;
        if (x + w > size_) break;
        int y = 0;
        for (size_t j = k; j < sky.size() && sky[j].x < x + w; ++j) y = std::max(y, sky[j].y);
        if (y + h <= size_ && y < bestY) {
            bestY = y;
            bestX = x;
        }
    }
    if (bestX < 0) return std::nullopt;
    // The spans under the new picture become one at its bottom edge.
    std::vector<Span> next;
    for (const Span& sp : sky) {
        const int end = sp.x + sp.w;
        if (end <= bestX || sp.x >= bestX + w) {
            next.push_back(sp);
            continue;
        }
        if (sp.x < bestX) next.push_back({sp.x, sp.y, bestX - sp.x});
        if (sp.x <= bestX) next.push_back({bestX, bestY + h, w});
        if (end > bestX + w) next.push_back({bestX + w, sp.y, end - bestX - w});
    }
    sky = std::move(next);
    return Slot{page, bestX, bestY, w, h, false};
}

std::optional<TexturePages::Place> TexturePages::add(const uint8_t* rgba, int pitch, int w, int h,
                                                     bool reusable) {
    if (w <= 0 || h <= 0) return std::nullopt;
    const int sw = w + 2, sh = h + 2;  // with the repeated edge round it
    std::optional<Slot> slot;
    int index = -1;
    if (reusable) {
        // Texts come and go: a let-go place of about this size is taken again, and new
        // places are rounded up so that they can be.
        for (size_t i = 0; i < slots_.size() && !slot; ++i) {
            Slot& s = slots_[i];
            if (s.free && s.w >= sw && s.h >= sh && s.h <= sh + 8 && s.w <= sw * 2 + 16) {
                s.free = false;
                slot = s;
                index = static_cast<int>(i);
            }
        }
        if (!slot) {
            slot = pack((sw + 7) / 8 * 8, (sh + 3) / 4 * 4);
            if (slot) {
                index = static_cast<int>(slots_.size());
                slots_.push_back(*slot);
            }
        }
    } else {
        slot = pack(sw, sh);
    }
    if (!slot) return std::nullopt;
    // The picture with its edge repeated, then in the page's format.
    scratch_.resize(static_cast<size_t>(sw) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* row = rgba + static_cast<size_t>(std::clamp(y - 1, 0, h - 1)) * pitch;
        uint8_t* out = scratch_.data() + static_cast<size_t>(y) * sw * 4;
        std::memcpy(out, row, 4);
        std::memcpy(out + 4, row, static_cast<size_t>(w) * 4);
        std::memcpy(out + static_cast<size_t>(w + 1) * 4, row + static_cast<size_t>(w - 1) * 4, 4);
    }
    const uint8_t* pixels = scratch_.data();
    if (format_ != SDL_PIXELFORMAT_RGBA32) {
        converted_.resize(scratch_.size());
        SDL_ConvertPixels(sw, sh, SDL_PIXELFORMAT_RGBA32, scratch_.data(), sw * 4, format_,
                          converted_.data(), sw * 4);
        pixels = converted_.data();
    }
    SDL_Texture* page = pages_[static_cast<size_t>(slot->page)].texture;
    SDL_Rect at{slot->x, slot->y, sw, sh};
    if (SDL_UpdateTexture(page, &at, pixels, sw * 4) != 0) {
        if (index >= 0) slots_[static_cast<size_t>(index)].free = true;
        return std::nullopt;
    }
    return Place{page, slot->x + 1, slot->y + 1, index};
}

void TexturePages::release(const Place& place) {
    if (place.slot >= 0 && place.slot < static_cast<int>(slots_.size()))
        slots_[static_cast<size_t>(place.slot)].free = true;
}

SDL_FPoint TexturePages::white() const {
    const float middle = static_cast<float>(kWhite) / 2 / static_cast<float>(size_);
    return {middle, middle};
}

int64_t TexturePages::bytes() const {
    return static_cast<int64_t>(pages_.size()) * size_ * size_ * 4;
}

}  // namespace ma::render
