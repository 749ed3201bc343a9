#include "app/render/texture_pages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ma::render {
namespace {

// Small pages on a software renderer, read back by copying a whole page onto a surface
// of its size without blending.
struct Pages {
    static constexpr int kSize = 128, kMaxPages = 6;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<TexturePages> pages;
    Pages() {
        SDL_Init(0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
        sdl = SDL_CreateSoftwareRenderer(surface);
        pages = std::make_unique<TexturePages>(sdl, kSize, kMaxPages);
    }
    ~Pages() {
        pages.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // The page's pixels, as RGBA bytes.
    std::vector<uint32_t> read(SDL_Texture* page) const {
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(page, &mode);
        SDL_SetTextureBlendMode(page, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(sdl, page, nullptr, nullptr);
        SDL_RenderPresent(sdl);
        SDL_SetTextureBlendMode(page, mode);
        std::vector<uint32_t> out(static_cast<size_t>(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(out.data() + static_cast<size_t>(y) * kSize,
                        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch,
                        kSize * 4);
        return out;
    }
};

// A picture whose every pixel says which picture and where.
std::vector<uint32_t> picture(int id, int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(id * 37 + 1) & 0xffu,
                           g = static_cast<uint32_t>(x * 5 + 3) & 0xffu,
                           b = static_cast<uint32_t>(y * 7 + 2) & 0xffu;
            p[static_cast<size_t>(y) * w + x] = r | g << 8 | b << 16 | 0xc0u << 24;  // RGBA bytes
        }
    return p;
}

// Pictures of many sizes, enough to fill more than one page: each reads back from its place
// as it was given, its edge pixels repeated one pixel round it, whatever was put after it;
// each page's white patch stays white.
TEST(TexturePages, EveryPictureReadsBackWithItsEdgeRepeatedRoundIt) {
    Pages t;
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{30, 20}, {7, 41}, {60, 12}, {1, 1},  {25, 25},
                          {40, 33}, {3, 9},  {50, 50}, {17, 4}, {126, 10}};
    struct Put {
        TexturePages::Place at;
        int id, w, h;
    };
    std::vector<Put> puts;
    for (int round = 0; round < 4; ++round)
        for (const Size& s : sizes) {
            const int id = static_cast<int>(puts.size());
            std::vector<uint32_t> pic = picture(id, s.w, s.h);
            auto at = t.pages->add(reinterpret_cast<const uint8_t*>(pic.data()), s.w * 4, s.w, s.h);
            ASSERT_TRUE(at.has_value()) << s.w << " x " << s.h;
            puts.push_back({*at, id, s.w, s.h});
        }
    EXPECT_GT(t.pages->pages(), 1) << "the pictures should need more than one page";
    EXPECT_EQ(t.pages->bytes(), int64_t{t.pages->pages()} * Pages::kSize * Pages::kSize * 4);
    std::vector<SDL_Texture*> seen;
    for (const Put& p : puts) {
        SCOPED_TRACE(p.id);
        std::vector<uint32_t> page = t.read(p.at.texture);
        std::vector<uint32_t> pic = picture(p.id, p.w, p.h);
        ASSERT_GE(p.at.x, 1);
        ASSERT_GE(p.at.y, 1);
        ASSERT_LE(p.at.x + p.w + 1, Pages::kSize);
        ASSERT_LE(p.at.y + p.h + 1, Pages::kSize);
        long wrong = 0;
        for (int y = -1; y <= p.h; ++y)
            for (int x = -1; x <= p.w; ++x) {
                const int sx = std::clamp(x, 0, p.w - 1), sy = std::clamp(y, 0, p.h - 1);
                wrong += page[static_cast<size_t>(p.at.y + y) * Pages::kSize + p.at.x + x] !=
                         pic[static_cast<size_t>(sy) * p.w + sx];
            }
        EXPECT_EQ(wrong, 0);
        if (std::find(seen.begin(), seen.end(), p.at.texture) == seen.end()) {
            seen.push_back(p.at.texture);
            const SDL_FPoint uv = t.pages->white();
            const int wx = static_cast<int>(uv.x * Pages::kSize),
                      wy = static_cast<int>(uv.y * Pages::kSize);
            for (int y = wy - 1; y <= wy; ++y)
                for (int x = wx - 1; x <= wx; ++x)
                    EXPECT_EQ(page[static_cast<size_t>(y) * Pages::kSize + x], 0xffffffffu);
        }
    }
}

// Texts come and go: a place let go is taken again by a picture of about its size, not by
// one that does not fit it or would waste most of it, and never while it is still held.
TEST(TexturePages, APlaceLetGoIsTakenAgainBySomethingOfItsSize) {
    Pages t;
    // Large enough for every size below.
    std::vector<uint32_t> pic = picture(1, 48, 24);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pic.data());
    const int pitch = 48 * 4;
    auto first = t.pages->add(bytes, pitch, 40, 20, true);
    auto second = t.pages->add(bytes, pitch, 40, 20, true);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->texture == second->texture && first->x == second->x &&
                 first->y == second->y)
        << "a held place is not given twice";
    t.pages->release(*first);
    struct Case {
        const char* what;
        int w, h;
        bool takesIt;
    } cases[] = {{"a text of the same size", 40, 20, true},
                 {"a slightly smaller one", 36, 18, true},
                 {"a wider one", 48, 20, false},
                 {"a taller one", 40, 24, false},
                 {"a much smaller one", 8, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto again = t.pages->add(bytes, pitch, c.w, c.h, true);
        ASSERT_TRUE(again.has_value());
        const bool same =
            again->texture == first->texture && again->x == first->x && again->y == first->y;
        EXPECT_EQ(same, c.takesIt);
        t.pages->release(*again);
    }
    // Pictures that are never let go do not take a place let go.
    auto kept = t.pages->add(bytes, pitch, 40, 20);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->texture == first->texture && kept->x == first->x && kept->y == first->y);
}

// What cannot go into a page is refused, and the caller gives it a texture of its own: a
// picture as large as a page (whose corner holds the white patch), an empty one, and any
// once the pages allowed are full.
TEST(TexturePages, WhatDoesNotFitIsRefused) {
    Pages t;
    std::vector<uint32_t> pic = picture(1, Pages::kSize, Pages::kSize);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pic.data());
    const int pitch = Pages::kSize * 4;
    EXPECT_FALSE(t.pages->add(bytes, pitch, Pages::kSize, 2));
    EXPECT_FALSE(t.pages->add(bytes, pitch, Pages::kSize - 2, Pages::kSize - 2));
    EXPECT_FALSE(t.pages->add(bytes, pitch, 1, 0));
    EXPECT_LE(t.pages->pages(), 1) << "refused pictures leave at most the page tried";
    // Each of these fills most of a page.
    int added = 0;
    while (t.pages->add(bytes, pitch, Pages::kSize - 8, Pages::kSize - 8) &&
           added <= Pages::kMaxPages)
        ++added;
    EXPECT_EQ(added, Pages::kMaxPages);
    EXPECT_EQ(t.pages->pages(), Pages::kMaxPages);
    EXPECT_FALSE(t.pages->add(bytes, pitch, 8, 8, true)) << "the last page's room is too small";
    EXPECT_TRUE(t.pages->add(bytes, pitch, 2, 2, true)) << "a small text still fits beside";
}

}  // namespace
}  // namespace ma::render
