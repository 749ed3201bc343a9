#include "app/render/blit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace ma::render {
namespace {

// A 32-bit surface filled from a seed: every channel, alpha included, from a small
// generator, with `alpha` forcing the source's alpha (or -1 for a mix of every level).
SDL_Surface* makeSurface(uint32_t format, int w, int h, uint32_t seed, int alpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t r = next(), g = next(), b = next(), a = next();
            if (alpha >= 0) a = static_cast<uint8_t>(alpha);
            // Whole runs of clear and opaque pixels too, as the pictures have.
            if (alpha < 0 && (x / 5 + y) % 7 == 0) a = 0;
            if (alpha < 0 && (x / 12 + y) % 5 == 1) a = 255;
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, r, g, b, a);
        }
    return s;
}

int alphaShiftOf(uint32_t format) {
    int bpp = 0;
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    SDL_PixelFormatEnumToMasks(format, &bpp, &rm, &gm, &bm, &am);
    int shift = 0;
    while (!((am >> shift) & 1u)) ++shift;
    return shift;
}

PixelImage imageOf(SDL_Surface* s) {
    return {static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
}

// Our blended copy against SDL's own blended blit of the same pictures: every pixel of the
// destination within one level per channel, those outside the copy untouched; the copy by
// runs (clear, opaque, blended) gives exactly what the plain one does.
TEST(Blit, BlendsLikeSdlsBlendedBlit) {
    struct Case {
        const char* what;
        int alpha;  // the source's alpha, -1 for a mix
        int x, y;   // where the source's top left lands
        SDL_Rect clip;
    } cases[] = {
        {"opaque", 255, 3, 2, {0, 0, 40, 30}},
        {"clear", 0, 3, 2, {0, 0, 40, 30}},
        {"half alpha", 128, 3, 2, {0, 0, 40, 30}},
        {"every alpha", -1, 5, 4, {0, 0, 40, 30}},
        {"past the top left", -1, -7, -5, {0, 0, 40, 30}},
        {"past the bottom right", -1, 29, 22, {0, 0, 40, 30}},
        {"inside a clip rectangle", -1, 1, 1, {6, 5, 17, 13}},
        {"wholly clipped away", -1, 1, 1, {30, 25, 0, 0}},
    };
    for (uint32_t format : {static_cast<uint32_t>(SDL_PIXELFORMAT_ARGB8888),
                            static_cast<uint32_t>(SDL_PIXELFORMAT_ABGR8888),
                            static_cast<uint32_t>(SDL_PIXELFORMAT_RGBA8888)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + ", " + c.what);
            SDL_Surface* src = makeSurface(format, 23, 19, 7, c.alpha);
            SDL_Surface* ours = makeSurface(format, 40, 30, 99, -1);
            SDL_Surface* theirs = makeSurface(format, 40, 30, 99, -1);
            SDL_Surface* before = makeSurface(format, 40, 30, 99, -1);
            SDL_Surface* byRuns = makeSurface(format, 40, 30, 99, -1);
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
            SDL_SetClipRect(theirs, &c.clip);
            SDL_Rect at{c.x, c.y, src->w, src->h};
            SDL_BlitSurface(src, nullptr, theirs, &at);
            blendImage(static_cast<const uint32_t*>(src->pixels), src->w, src->h, src->pitch / 4,
                       imageOf(ours), c.x, c.y, {c.clip.x, c.clip.y, c.clip.w, c.clip.h},
                       alphaShiftOf(format));
            const auto* srcPixels = static_cast<const uint32_t*>(src->pixels);
            ASSERT_EQ(src->pitch, src->w * 4);
            PixelRuns runs = findRuns(srcPixels, src->w, src->h, alphaShiftOf(format));
            blendRuns(srcPixels, src->w, src->h, runs, imageOf(byRuns), c.x, c.y,
                      {c.clip.x, c.clip.y, c.clip.w, c.clip.h}, alphaShiftOf(format));
            int worst = 0, changed = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    uint32_t a = imageOf(ours).pixels[y * imageOf(ours).pitch + x],
                             b = imageOf(theirs).pixels[y * imageOf(theirs).pitch + x],
                             o = imageOf(before).pixels[y * imageOf(before).pitch + x],
                             r = imageOf(byRuns).pixels[y * imageOf(byRuns).pitch + x];
                    EXPECT_EQ(r, a) << "by runs at " << x << "," << y;
                    changed += a != o;
                    for (int k = 0; k < 32; k += 8)
                        worst = std::max(worst, std::abs(static_cast<int>((a >> k) & 0xffu) -
                                                         static_cast<int>((b >> k) & 0xffu)));
                    bool inside = x >= std::max(c.x, c.clip.x) &&
                                  x < std::min(c.x + src->w, c.clip.x + c.clip.w) &&
                                  y >= std::max(c.y, c.clip.y) &&
                                  y < std::min(c.y + src->h, c.clip.y + c.clip.h);
                    if (!inside || c.alpha == 0) {
                        EXPECT_EQ(a, o) << x << "," << y;
                    }
                }
            EXPECT_LE(worst, 1);
            if (c.alpha != 0 && c.clip.w > 0) {
                EXPECT_GT(changed, 50) << "the copy shows";
            }
            for (SDL_Surface* s : {src, ours, theirs, before, byRuns}) SDL_FreeSurface(s);
        }
    }
}

// Opaque source pixels are copied exactly and clear ones leave the destination exactly as
// it was, whatever the row length (the four-at-a-time part and the rest).
TEST(Blit, OpaqueCopiesAndClearLeavesExactly) {
    for (int n : {1, 3, 4, 5, 8, 13}) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> src(n), dst(n), want(n);
        for (int i = 0; i < n; ++i) {
            uint32_t rgb = 0x00123456u + static_cast<uint32_t>(i) * 0x00010203u;
            bool opaque = i % 2 == 0;
            src[i] = rgb | (opaque ? 0xff000000u : 0u);
            dst[i] = 0x80a0b0c0u + static_cast<uint32_t>(i);
            want[i] = opaque ? src[i] : dst[i];
        }
        blendRow(src.data(), dst.data(), n, 24);
        EXPECT_EQ(dst, want);
    }
}

}  // namespace
}  // namespace ma::render
