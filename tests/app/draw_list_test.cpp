#include "app/render/draw_list.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/render/band_pool.h"

namespace ma::render {
namespace {

// A surface of random pixels (alpha included) from a seed.
SDL_Surface* noise(uint32_t format, int w, int h, uint32_t seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    uint32_t state = seed * 2654435761u + 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                state ^ (state >> 13);
        }
    return s;
}

PixelImage imageOf(SDL_Surface* s) {
    return {static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
}

ChannelLayout layoutOf(const SDL_PixelFormat* f) {
    return {f->Rshift, f->Gshift, f->Bshift, f->Amask ? f->Ashift : -1};
}

// The channels that carry something: a format without alpha has a spare byte SDL may
// leave or clear.
uint32_t significant(const SDL_PixelFormat* f) {
    return f->Amask ? 0xffffffffu : (f->Rmask | f->Gmask | f->Bmask);
}

// Rectangle fills and shaded triangles drawn by the list against SDL's software renderer
// drawing the same things onto the same pixels: equal to the bit, clipped or not, in a
// target with alpha and in one without.
TEST(DrawList, FillsAndTrianglesMatchTheSoftwareRenderer) {
    struct Tri {
        int x[3], y[3];
        SDL_Color c[3];
    };
    const SDL_Color red{230, 40, 30, 200}, clear{10, 200, 90, 0}, blue{20, 60, 250, 255},
        glass{250, 250, 250, 77};
    struct Case {
        const char* what;
        SDL_Rect clip;
        std::vector<SDL_Rect> fills;
        std::vector<SDL_Color> fillColours;
        std::vector<Tri> triangles;
    } cases[] = {
        {"half-clear fill", {0, 0, 64, 48}, {{5, 4, 30, 20}}, {red}, {}},
        {"opaque, clear and faint fills",
         {0, 0, 64, 48},
         {{0, 0, 64, 48}, {10, 10, 5, 5}, {-8, 30, 20, 40}},
         {blue, clear, glass},
         {}},
        {"fill cut by the clip", {12, 9, 30, 20}, {{0, 0, 64, 48}}, {red}, {}},
        {"flat triangle, clockwise",
         {0, 0, 64, 48},
         {},
         {},
         {{{3, 60, 20}, {2, 10, 45}, {red, red, red}}}},
        {"flat triangle, the other way",
         {0, 0, 64, 48},
         {},
         {},
         {{{3, 20, 60}, {2, 45, 10}, {glass, glass, glass}}}},
        {"shaded triangle",
         {0, 0, 64, 48},
         {},
         {},
         {{{1, 62, 30}, {1, 5, 46}, {red, blue, glass}}}},
        // Two halves of a quad share an edge: each pixel on it belongs to one only.
        {"quad of two triangles",
         {0, 0, 64, 48},
         {},
         {},
         {{{8, 50, 50}, {8, 8, 40}, {glass, glass, glass}},
          {{8, 50, 8}, {8, 40, 40}, {glass, glass, glass}}}},
        {"triangle past the edges and the clip",
         {7, 5, 40, 30},
         {},
         {},
         {{{-30, 90, 20}, {-10, 12, 70}, {blue, red, red}}}},
        {"thin sliver", {0, 0, 64, 48}, {}, {}, {{{0, 63, 0}, {0, 47, 1}, {red, red, blue}}}},
        {"no area", {0, 0, 64, 48}, {}, {}, {{{4, 20, 36}, {4, 20, 36}, {red, red, red}}}},
    };
    for (uint32_t format : {static_cast<uint32_t>(SDL_PIXELFORMAT_RGBA32),
                            static_cast<uint32_t>(SDL_PIXELFORMAT_RGB888)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + ", " + c.what);
            SDL_Surface* theirs = noise(format, 64, 48, 5);
            SDL_Surface* ours = noise(format, 64, 48, 5);
            SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(theirs);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
            SDL_RenderSetClipRect(sdl, &c.clip);
            DrawList list;
            // Triangles blend in the layout with alpha that SDL uses for its own step.
            const bool spare = !theirs->format->Amask;
            list.setLayout(layoutOf(theirs->format), spare ? 24 : theirs->format->Ashift);
            const PixelRect clip{c.clip.x, c.clip.y, c.clip.w, c.clip.h};
            for (size_t i = 0; i < c.fills.size(); ++i) {
                SDL_Color k = c.fillColours[i];
                SDL_SetRenderDrawColor(sdl, k.r, k.g, k.b, k.a);
                SDL_RenderFillRect(sdl, &c.fills[i]);
                const SDL_Rect& r = c.fills[i];
                list.blendFill({r.x, r.y, r.w, r.h}, k.r, k.g, k.b, k.a, clip);
            }
            for (const Tri& t : c.triangles) {
                SDL_Vertex v[3];
                TriangleCorner corners[3];
                for (int k = 0; k < 3; ++k) {
                    v[k] = {
                        {static_cast<float>(t.x[k]), static_cast<float>(t.y[k])}, t.c[k], {0, 0}};
                    corners[k] = {t.x[k], t.y[k], t.c[k].r, t.c[k].g, t.c[k].b, t.c[k].a};
                }
                SDL_RenderGeometry(sdl, nullptr, v, 3, nullptr, 0);
                list.triangle(corners, clip);
            }
            SDL_RenderFlush(sdl);
            list.draw(imageOf(ours), 0, 48);
            const uint32_t mask = significant(theirs->format);
            int differing = 0;
            for (int i = 0; i < 64 * 48; ++i)
                differing += ((imageOf(ours).pixels[i] ^ imageOf(theirs).pixels[i]) & mask) != 0;
            EXPECT_EQ(differing, 0);
            SDL_DestroyRenderer(sdl);
            SDL_FreeSurface(theirs);
            SDL_FreeSurface(ours);
        }
    }
}

// A list of every kind of item, several of them across the band edges, drawn in bands of
// many heights, in any order of bands and on several threads, gives the picture drawn in
// one go, to the bit.
TEST(DrawList, BandsOfAnyHeightGiveTheSamePicture) {
    const int W = 96, H = 80;
    SDL_Surface* pic = noise(SDL_PIXELFORMAT_RGBA32, 30, 41, 3);
    auto* picPixels = static_cast<uint32_t*>(pic->pixels);
    for (int i = 0; i < 30 * 41; ++i)  // clear and opaque stretches as real pictures have
        if (i % 7 < 2)
            picPixels[i] &= 0x00ffffffu;
        else if (i % 7 > 4)
            picPixels[i] |= 0xff000000u;
    PixelRuns runs = findRuns(picPixels, 30, 41, 24);
    SDL_Surface* back = noise(SDL_PIXELFORMAT_RGBA32, W, H, 11);
    DrawList list;
    list.setLayout({0, 8, 16, 24}, 24);
    const PixelRect all{0, 0, W, H};
    list.copy(static_cast<const uint32_t*>(back->pixels), W, H, W, 3, -2, {0, 0, W - 5, H});
    list.fill({60, 10, 30, 50}, 0xff203040u, all);
    list.picture(picPixels, 30, 41, &runs, 20, 15, all);
    list.picture(picPixels, 30, 41, &runs, 70, 50, {0, 0, 80, 75});  // past the right and foot
    list.blendFill({5, 30, 80, 9}, 200, 100, 50, 140, all);
    TriangleCorner shaded[3] = {
        {2, 3, 250, 0, 0, 255}, {90, 40, 0, 250, 0, 90}, {30, 78, 0, 0, 250, 160}};
    list.triangle(shaded, {4, 4, 88, 72});
    list.picture(picPixels, 30, 41, &runs, -10, -12, all);  // past the top left

    auto drawn = [&](auto drawInto) {
        SDL_Surface* s = noise(SDL_PIXELFORMAT_RGBA32, W, H, 77);
        drawInto(imageOf(s));
        std::vector<uint32_t> out(static_cast<uint32_t*>(s->pixels),
                                  static_cast<uint32_t*>(s->pixels) + W * H);
        SDL_FreeSurface(s);
        return out;
    };
    const std::vector<uint32_t> whole = drawn([&](PixelImage img) { list.draw(img, 0, H); });
    const std::vector<uint32_t> untouched = drawn([](PixelImage) {});
    EXPECT_NE(whole, untouched);
    for (int rows : {1, 7, 16, 33, 79}) {
        SCOPED_TRACE(rows);
        EXPECT_EQ(drawn([&](PixelImage img) {
                      for (int y = 0; y < H; y += rows) list.draw(img, y, y + rows);
                  }),
                  whole);
        EXPECT_EQ(drawn([&](PixelImage img) {  // the last band first
                      for (int y = (H - 1) / rows * rows; y >= 0; y -= rows)
                          list.draw(img, y, y + rows);
                  }),
                  whole);
    }
    struct Job {
        const DrawList* list;
        PixelImage img;
        int rows;
    };
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        BandPool pool(threads);
        EXPECT_EQ(drawn([&](PixelImage img) {
                      Job job{&list, img, 6};
                      pool.run((H + 5) / 6,
                               [](void* c, int i) {
                                   auto& j = *static_cast<Job*>(c);
                                   j.list->draw(j.img, i * j.rows, (i + 1) * j.rows);
                               },
                               &job);
                  }),
                  whole);
    }
    SDL_FreeSurface(pic);
    SDL_FreeSurface(back);
}

// Every piece of every job is done exactly once, and the job is over when run returns:
// many jobs of different sizes in a row, with and without warning, on pools of every size.
TEST(BandPool, DoesEveryPieceOnceBeforeReturning) {
    for (int threads : {0, 1, 2, 4, 9}) {
        SCOPED_TRACE(threads);
        BandPool pool(threads);
        EXPECT_EQ(pool.threads(), std::max(threads, 1));
        struct Count {
            std::vector<std::atomic<int>> hits;
            std::atomic<int> late{0};
            std::atomic<bool> over{false};
            explicit Count(int n) : hits(static_cast<size_t>(n)) {}
        };
        for (int job = 0; job < 400; ++job) {
            const int pieces = job % 37;  // none, one and many
            Count count(std::max(pieces, 1));
            if (job % 5 == 0) pool.expect();
            pool.run(
                pieces,
                [](void* c, int i) {
                    auto& k = *static_cast<Count*>(c);
                    k.hits[static_cast<size_t>(i)].fetch_add(1);
                    if (k.over.load()) k.late.fetch_add(1);
                },
                &count);
            count.over = true;
            for (int i = 0; i < pieces; ++i)
                ASSERT_EQ(count.hits[static_cast<size_t>(i)].load(), 1)
                    << "job " << job << " piece " << i;
            if (pieces == 0) {
                EXPECT_EQ(count.hits[0].load(), 0);
            }
            EXPECT_EQ(count.late.load(), 0);
            if (job % 50 == 0)  // let the threads fall asleep now and then
                std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
    }
}

// A pool let go right after a job (a renderer closed after one frame) stops all its threads:
// one that woke for the job must not fall asleep again on the stop, hanging the destruction.
// A hang here shows as the test timing out.
TEST(BandPool, StopsAtOnceAfterAJob) {
    for (int round = 0; round < 300; ++round) {
        BandPool pool(2 + round % 3);
        std::atomic<int> done{0};
        pool.run(
            1 + round % 4, [](void* c, int) { static_cast<std::atomic<int>*>(c)->fetch_add(1); },
            &done);
        ASSERT_EQ(done.load(), 1 + round % 4) << "round " << round;
    }
}

// With one thread everything runs on the caller, in order: the fallback of a one-core
// machine.
TEST(BandPool, OneThreadRunsOnTheCallerInOrder) {
    BandPool pool(1);
    struct Seen {
        std::thread::id caller;
        std::vector<int> order;
        bool elsewhere = false;
    } seen{std::this_thread::get_id(), {}, false};
    pool.run(
        5,
        [](void* c, int i) {
            auto& s = *static_cast<Seen*>(c);
            s.order.push_back(i);
            s.elsewhere = s.elsewhere || std::this_thread::get_id() != s.caller;
        },
        &seen);
    EXPECT_EQ(seen.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(seen.elsewhere);
}

}  // namespace
}  // namespace ma::render
