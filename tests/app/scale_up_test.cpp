#include "app/render/scale_up.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>

#include "app/render/renderer.h"
#include "app/render/sample_scene.h"
#include "app/render/screenshot.h"
#include "engine/engine.h"

namespace ma::render {
namespace {

TEST(PaintFactor, IsTheLargestWholeFactorLeavingAtLeastTheGamesOwnWindowSize) {
    struct Case {
        int w, h;
        bool fullSize;
        int factor;
    } cases[] = {
        {540, 960, false, 1},    // the game's own window
        {1080, 1920, false, 2},  // the reference size: a quarter of the pixels painted
        {1079, 1920, false, 1},  // a pixel short of twice the width
        {1080, 1919, false, 1},  // or of twice the height
        {1300, 2300, false, 2},  // not a whole multiple: rounded down
        {1620, 2880, false, 3}, {2160, 3840, false, 4},  // a 4K portrait screen
        {1920, 1080, false, 1},                          // landscape full screen: too low for twice
        {3840, 2160, false, 2},                          // landscape 4K
        {1080, 1920, true, 1},                           // forced to full size
        {2160, 3840, true, 1},  {100000, 100000, false, 8},  // no more than the scale-up does
        {0, 0, false, 1},       {-5, 1920, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paintFactor(c.w, c.h, c.fullSize), c.factor)
            << c.w << " x " << c.h << (c.fullSize ? " forced full size" : "");
}

// The scale-up as it is defined, one output byte at a time: the sample point's place in the
// input, its two neighbours along each axis (held at the edges) and their weights, which
// fall on whole steps of 1 / (2 factor), rounded half up.
uint32_t referencePixel(const std::vector<uint32_t>& in, int w, int h, int pitch, int x, int y,
                        int factor, ScaleFilter filter) {
    if (filter == ScaleFilter::Nearest)
        return in[static_cast<size_t>(y / factor) * pitch + static_cast<size_t>(x / factor)];
    const double sx = (x + 0.5) / factor - 0.5, sy = (y + 0.5) / factor - 0.5;
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const int fx = static_cast<int>(std::lround((sx - x0) * 2 * factor)),
              fy = static_cast<int>(std::lround((sy - y0) * 2 * factor));
    auto at = [&](int px, int py) {
        px = std::clamp(px, 0, w - 1);
        py = std::clamp(py, 0, h - 1);
        return in[static_cast<size_t>(py) * pitch + static_cast<size_t>(px)];
    };
    const int n = 2 * factor;
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        auto b = [&](int px, int py) { return static_cast<int>((at(px, py) >> c) & 0xffu); };
        const int sum = (n - fx) * (n - fy) * b(x0, y0) + fx * (n - fy) * b(x0 + 1, y0) +
                        (n - fx) * fy * b(x0, y0 + 1) + fx * fy * b(x0 + 1, y0 + 1);
        out |= static_cast<uint32_t>((sum + n * n / 2) / (n * n)) << c;
    }
    return out;
}

TEST(ScaleUp, EveryPixelIsTheDefinedSampleOfTheInput) {
    // Random pixels (every byte, so no channel is left out), odd sizes, padded rows and
    // targets cut short of a whole multiple; one thread and several must agree, and so must
    // every width of vector instructions (twice the size goes by 2, 4 and 8 output pixels:
    // widths 2 to 10 leave every remainder after each, 540 is the window's).
    struct Case {
        int w, h, factor, cutX, cutY;
    } cases[] = {
        {37, 23, 2, 0, 0},  {37, 23, 2, 1, 1}, {5, 3, 2, 1, 0},   {1, 1, 2, 0, 0},
        {2, 9, 2, 0, 1},    {29, 17, 3, 2, 1}, {19, 11, 4, 3, 3}, {13, 7, 1, 0, 0},
        {8, 5, 5, 4, 0},    {3, 4, 8, 7, 7},   {1, 6, 2, 1, 1},   {3, 2, 2, 0, 0},
        {4, 5, 2, 1, 0},    {6, 3, 2, 0, 1},   {7, 4, 2, 1, 1},   {9, 2, 2, 0, 0},
        {10, 3, 2, 1, 0},   {540, 7, 2, 0, 0}, {541, 6, 2, 1, 1}, {11, 97, 2, 0, 0},
        {13, 200, 2, 1, 1},  // bands of odd and of even rows on four threads
    };
    std::mt19937 random(7);
    for (const Case& c : cases)
        for (ScaleFilter filter : {ScaleFilter::Smooth, ScaleFilter::Nearest})
            for (int threads : {1, 4})
                for (int vectors : {32, 16, 0}) {
                    const int before = limitScaleUpVectors(vectors);
                    SCOPED_TRACE(::testing::Message()
                                 << c.w << " x " << c.h << " times " << c.factor << ", cut "
                                 << c.cutX << "/" << c.cutY
                                 << (filter == ScaleFilter::Smooth ? " smooth" : " nearest") << ", "
                                 << threads << " threads, vectors of " << vectors << " bytes");
                    const int inPitch = c.w + 3;
                    std::vector<uint32_t> in(static_cast<size_t>(inPitch) * c.h);
                    for (uint32_t& p : in) p = random();
                    const int ow = c.w * c.factor - c.cutX, oh = c.h * c.factor - c.cutY,
                              outPitch = ow + 5;
                    const uint32_t guard = 0xdeadbeef;
                    std::vector<uint32_t> out(static_cast<size_t>(outPitch) * oh, guard);
                    BandPool pool(threads);
                    scaleUp(pool, {in.data(), c.w, c.h, inPitch}, {out.data(), ow, oh, outPitch},
                            c.factor, filter);
                    limitScaleUpVectors(before);
                    int wrong = 0;
                    for (int y = 0; y < oh; ++y)
                        for (int x = 0; x < outPitch; ++x) {
                            const uint32_t got = out[static_cast<size_t>(y) * outPitch + x];
                            const uint32_t want =
                                x < ow
                                    ? referencePixel(in, c.w, c.h, inPitch, x, y, c.factor, filter)
                                    : guard;  // the row's padding is never written
                            if (got != want && ++wrong <= 3)
                                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex
                                              << got << " instead of " << want;
                        }
                    EXPECT_EQ(wrong, 0);
                }
}

TEST(ScaleUp, PartsWriteTheirPixelsOfTheWholeAndNothingElse) {
    // Rectangles starting and ending on odd and even columns and rows (within a pair of
    // output pixels or between two), at the edges, reaching past the target and empty;
    // what lies outside every one stays as it was.
    struct Case {
        int w, h, factor, cutX, cutY;
    } cases[] = {
        {37, 23, 2, 0, 0}, {37, 23, 2, 1, 1}, {1, 1, 2, 0, 0}, {2, 3, 2, 1, 0},
        {540, 9, 2, 0, 0}, {29, 17, 3, 2, 1}, {8, 5, 5, 4, 0},
    };
    std::mt19937 random(11);
    for (const Case& c : cases)
        for (ScaleFilter filter : {ScaleFilter::Smooth, ScaleFilter::Nearest})
            for (int vectors : {32, 16, 0}) {
                SCOPED_TRACE(::testing::Message()
                             << c.w << " x " << c.h << " times " << c.factor << ", cut " << c.cutX
                             << "/" << c.cutY
                             << (filter == ScaleFilter::Smooth ? " smooth" : " nearest")
                             << ", vectors of " << vectors << " bytes");
                std::vector<uint32_t> in(static_cast<size_t>(c.w) * c.h);
                for (uint32_t& p : in) p = random();
                const int ow = c.w * c.factor - c.cutX, oh = c.h * c.factor - c.cutY;
                std::vector<PixelRect> areas;
                auto pick = [&](int size) { return static_cast<int>(random() % (size + 2)) - 1; };
                for (int i = 0; i < 6; ++i) {
                    const int x0 = pick(ow), y0 = pick(oh);
                    areas.push_back({x0, y0,
                                     static_cast<int>(random() % (ow - std::max(x0, 0) + 3)),
                                     static_cast<int>(random() % (oh - std::max(y0, 0) + 3))});
                }
                areas.push_back({ow - 1, 0, 5, oh});  // the last column, and past it
                areas.push_back({0, oh - 1, ow, 1});  // the last row
                areas.push_back({3, 3, 0, 4});        // nothing
                // Overlapping parts are written twice, with the same pixels: the check
                // needs no order between them.
                const uint32_t guard = 0xdeadbeef;
                std::vector<uint32_t> out(static_cast<size_t>(ow) * oh, guard);
                const int before = limitScaleUpVectors(vectors);
                BandPool pool(1);
                scaleUpAreas(pool, {in.data(), c.w, c.h, c.w}, {out.data(), ow, oh, ow}, c.factor,
                             filter, areas);
                limitScaleUpVectors(before);
                int wrong = 0;
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x) {
                        bool inside = false;
                        for (const PixelRect& a : areas)
                            inside |= x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
                        const uint32_t want =
                            inside ? referencePixel(in, c.w, c.h, c.w, x, y, c.factor, filter)
                                   : guard;
                        const uint32_t got = out[static_cast<size_t>(y) * ow + x];
                        if (got != want && ++wrong <= 3)
                            ADD_FAILURE()
                                << "pixel " << x << ", " << y << (inside ? " inside" : " outside")
                                << ": " << std::hex << got << " instead of " << want;
                    }
                EXPECT_EQ(wrong, 0);
            }
}

TEST(ScaleUp, SmoothScalingKeepsAFlatPictureFlatAndRefusesWhatDoesNotFit) {
    std::vector<uint32_t> in(static_cast<size_t>(6) * 4, 0x80402010u);
    std::vector<uint32_t> out(static_cast<size_t>(12) * 8, 0);
    BandPool pool(1);
    scaleUp(pool, {in.data(), 6, 4, 6}, {out.data(), 12, 8, 12}, 2, ScaleFilter::Smooth);
    for (uint32_t p : out) ASSERT_EQ(p, 0x80402010u);
    // A target larger than twice the input, or a factor out of range: nothing is written.
    std::vector<uint32_t> big(static_cast<size_t>(13) * 8, 0);
    scaleUp(pool, {in.data(), 6, 4, 6}, {big.data(), 13, 8, 13}, 2, ScaleFilter::Smooth);
    scaleUp(pool, {in.data(), 6, 4, 6}, {big.data(), 13, 8, 13}, 0, ScaleFilter::Smooth);
    scaleUp(pool, {in.data(), 6, 4, 6}, {big.data(), 13, 8, 13}, 9, ScaleFilter::Nearest);
    for (uint32_t p : big) ASSERT_EQ(p, 0u);
}

// An offscreen surface and a renderer drawing into it, as a window's would.
struct Painted {
    SDL_Surface* surface;
    SDL_Renderer* sdl;
    std::unique_ptr<Renderer> renderer;
    Painted(int w, int h, uint32_t format)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
          sdl(SDL_CreateSoftwareRenderer(surface)),
          renderer(std::make_unique<Renderer>(sdl, format)) {
        renderer->setTargetSurface(surface);
    }
    ~Painted() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    Painted(const Painted&) = delete;
    Painted& operator=(const Painted&) = delete;
    PixelImage image() const {
        return {static_cast<uint32_t*>(surface->pixels), surface->w, surface->h,
                surface->pitch / 4};
    }
};

// The frame painted small and scaled up is, pixel for pixel, the reference scale-up of the
// same frame painted at the small size by a renderer of its own: over moving frames of a
// busy battle, still and shaken, into targets with and without alpha and of sizes that are
// not a whole multiple. And it looks like the frame painted at full size: a figure misplaced
// or the letterbox put wrongly would differ over whole blocks.
TEST(ScaledFrame, IsTheScaleUpOfTheFramePaintedAtTheSmallSize) {
    SDL_Init(0);
    struct Case {
        const char* what;
        uint32_t format;
        int w, h;
        Vec2 shake;
    } cases[] = {
        {"1080 x 1920 with alpha", SDL_PIXELFORMAT_RGBA32, 1080, 1920, {0, 0}},
        {"1080 x 1920 without alpha, shaken", SDL_PIXELFORMAT_RGB888, 1080, 1920, {24, -16}},
        {"not a whole multiple", SDL_PIXELFORMAT_RGBA32, 1101, 1931, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int factor = paintFactor(c.w, c.h);
        ASSERT_EQ(factor, 2);
        ScaledFrame scaled(factor, c.w, c.h, c.format);
        ASSERT_EQ(scaled.error(), "");
        const int sw = (c.w + 1) / 2, sh = (c.h + 1) / 2;
        Painted small(sw, sh, c.format), full(c.w, c.h, c.format);
        full.renderer->setExactFrames(true);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, c.format);
        std::vector<uint32_t> reference(static_cast<size_t>(c.w) * c.h);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 10, 8, true, true});
        const Camera cam = sampleCamera();
        BandPool pool(1);
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(frame);
            engine.tick(1 / 30.f);
            stepSampleScene(scene, engine.world(), 1 / 30.f);
            scaled.draw(engine.world(), cam, c.shake);
            ASSERT_TRUE(scaled.scaleOnto(target));
            small.renderer->drawFrame(engine.world(), cam, sw, sh, c.shake);
            SDL_RenderPresent(small.sdl);
            full.renderer->drawFrame(engine.world(), cam, c.w, c.h, c.shake);
            SDL_RenderPresent(full.sdl);
            scaleUp(pool, small.image(), {reference.data(), c.w, c.h, c.w}, 2, ScaleFilter::Smooth);
            const uint32_t spare = c.format == SDL_PIXELFORMAT_RGB888 ? 0x00ffffffu : 0xffffffffu;
            long differing = 0;
            for (int y = 0; y < c.h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(target->pixels) + y * target->pitch);
                for (int x = 0; x < c.w; ++x)
                    differing +=
                        ((row[x] ^ reference[static_cast<size_t>(y) * c.w + x]) & spare) != 0;
            }
            EXPECT_EQ(differing, 0);
            // Against full size, in 16 x 16 blocks of averaged colour: scaled up, edges are
            // softer, but every block shows what it shows at full size.
            const PixelImage big = full.image();
            const int block = 16;
            int blocksOff = 0, blocks = 0;
            for (int by = 0; by + block <= c.h; by += block)
                for (int bx = 0; bx + block <= c.w; bx += block, ++blocks) {
                    int d = 0;
                    for (int k = 0; k < 24; k += 8) {
                        long a = 0, b = 0;
                        for (int y = by; y < by + block; ++y)
                            for (int x = bx; x < bx + block; ++x) {
                                const auto* row = reinterpret_cast<const uint32_t*>(
                                    static_cast<const uint8_t*>(target->pixels) +
                                    y * target->pitch);
                                a += (row[x] >> k) & 0xffu;
                                b += (big.pixels[static_cast<size_t>(y) * big.pitch + x] >> k) &
                                     0xffu;
                            }
                        d += static_cast<int>(std::labs(a - b) / (block * block));
                    }
                    blocksOff += d > 96;
                }
            EXPECT_LT(blocksOff, blocks / 100) << blocksOff << " of " << blocks << " blocks";
        }
        SDL_FreeSurface(target);
    }
}

// A target that gets only what changed, and a window that shows only the parts written,
// show every frame exactly as its full scale-up: over a moving battle, shaken now and then
// by different amounts (a shaken frame moves all of it), a frame that changes nothing,
// odd target sizes, another filter and another target.
TEST(ScaledFrame, WhatItWritesAndShowsAnewKeepsEveryFrameTheFullScaleUp) {
    SDL_Init(0);
    struct Case {
        const char* what;
        uint32_t format;
        int w, h;
    } cases[] = {
        {"1080 x 1920", SDL_PIXELFORMAT_RGB888, 1080, 1920},
        {"not a whole multiple", SDL_PIXELFORMAT_RGBA32, 1101, 1931},
    };
    // Per frame: the game time it moves on (0: the same frame again), the shake, the filter.
    struct Frame {
        float dt;
        Vec2 shake;
        ScaleFilter filter;
    } frames[] = {
        {1 / 60.f, {0, 0}, ScaleFilter::Smooth},  {1 / 60.f, {0, 0}, ScaleFilter::Smooth},
        {0, {0, 0}, ScaleFilter::Smooth},         {1 / 60.f, {7, -3}, ScaleFilter::Smooth},
        {1 / 60.f, {-5, 2}, ScaleFilter::Smooth}, {1 / 60.f, {0, 0}, ScaleFilter::Smooth},
        {1 / 20.f, {0, 0}, ScaleFilter::Smooth},  {1 / 60.f, {0, 0}, ScaleFilter::Nearest},
        {1 / 60.f, {0, 0}, ScaleFilter::Nearest}, {1 / 60.f, {0, 0}, ScaleFilter::Smooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScaledFrame scaled(2, c.w, c.h, c.format);
        ASSERT_EQ(scaled.error(), "");
        // Every picture at its own size at once, so that a frame drawn again is the same.
        scaled.renderer().setExactFrames(true);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, c.format);
        const PixelImage out{static_cast<uint32_t*>(target->pixels), c.w, c.h, target->pitch / 4};
        // What a display that is sent only the written parts shows.
        std::vector<uint32_t> shown(static_cast<size_t>(c.w) * c.h, 0x5a5a5a5au);
        std::vector<uint32_t> reference(shown.size());
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 10, 8, true, true});
        const Camera cam = sampleCamera();
        BandPool pool(1);
        long partly = 0;  // frames that wrote some of the target but not all
        for (size_t f = 0; f < std::size(frames); ++f) {
            SCOPED_TRACE(::testing::Message() << "frame " << f);
            const Frame& fr = frames[f];
            if (fr.dt > 0) {
                engine.tick(fr.dt);
                stepSampleScene(scene, engine.world(), fr.dt);
            }
            scaled.draw(engine.world(), cam, fr.shake);
            ASSERT_TRUE(scaled.scaleOnto(target, fr.filter));
            long area = 0;
            for (const SDL_Rect& r : scaled.written()) {
                ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= c.w &&
                            r.y + r.h <= c.h)
                    << r.x << ", " << r.y << " " << r.w << " x " << r.h;
                area += static_cast<long>(r.w) * r.h;
                for (int y = r.y; y < r.y + r.h; ++y)
                    std::memcpy(&shown[static_cast<size_t>(y) * c.w + r.x],
                                out.pixels + static_cast<size_t>(y) * out.pitch + r.x,
                                static_cast<size_t>(r.w) * 4);
            }
            SDL_Surface* p = scaled.painted();
            scaleUp(pool, {static_cast<uint32_t*>(p->pixels), p->w, p->h, p->pitch / 4},
                    {reference.data(), c.w, c.h, c.w}, 2, fr.filter);
            long wrongOnTarget = 0, wrongShown = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const uint32_t want = reference[static_cast<size_t>(y) * c.w + x];
                    wrongOnTarget += out.pixels[static_cast<size_t>(y) * out.pitch + x] != want;
                    wrongShown += shown[static_cast<size_t>(y) * c.w + x] != want;
                }
            EXPECT_EQ(wrongOnTarget, 0);
            EXPECT_EQ(wrongShown, 0);
            if (f == 0 || frames[f - 1].filter != fr.filter) {  // a new target or filter
                EXPECT_EQ(area, static_cast<long>(c.w) * c.h);
            }
            if (fr.dt == 0) {
                EXPECT_EQ(area, 0) << "nothing changed, nothing written";
            }
            partly += area > 0 && area < static_cast<long>(c.w) * c.h;
        }
        EXPECT_GT(partly, 0) << "every frame wrote all of the target";
        // Forgotten, or another target: all of it, whatever changed.
        scaled.forget();
        ASSERT_TRUE(scaled.scaleOnto(target));
        ASSERT_EQ(scaled.written().size(), 1u);
        EXPECT_EQ(scaled.written()[0].w * scaled.written()[0].h, c.w * c.h);
        SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, c.format);
        ASSERT_TRUE(scaled.scaleOnto(other));
        ASSERT_EQ(scaled.written().size(), 1u);
        EXPECT_EQ(
            std::memcmp(other->pixels, target->pixels, static_cast<size_t>(target->pitch) * c.h),
            0);
        SDL_FreeSurface(other);
        SDL_FreeSurface(target);
    }
}

TEST(ScaledFrame, ServesOnlyTheTargetItWasMadeFor) {
    SDL_Init(0);
    ScaledFrame scaled(2, 1080, 1920, SDL_PIXELFORMAT_RGBA32);
    ASSERT_EQ(scaled.error(), "");
    EXPECT_EQ(scaled.painted()->w, 540);
    EXPECT_EQ(scaled.painted()->h, 960);
    EXPECT_TRUE(scaled.serves(2, 1080, 1920, SDL_PIXELFORMAT_RGBA32));
    EXPECT_FALSE(scaled.serves(3, 1080, 1920, SDL_PIXELFORMAT_RGBA32));
    EXPECT_FALSE(scaled.serves(2, 1082, 1920, SDL_PIXELFORMAT_RGBA32));
    EXPECT_FALSE(scaled.serves(2, 1080, 1920, SDL_PIXELFORMAT_RGB888));
    // Another size or format of target is refused, not written past.
    SDL_Surface* wrong = SDL_CreateRGBSurfaceWithFormat(0, 1000, 1920, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(wrong, nullptr, 0x12345678u);
    World empty;
    scaled.draw(empty, Camera{});
    EXPECT_FALSE(scaled.scaleOnto(wrong));
    EXPECT_EQ(*static_cast<uint32_t*>(wrong->pixels), 0x12345678u);
    EXPECT_FALSE(scaled.scaleOnto(nullptr));
    SDL_FreeSurface(wrong);
}

// Stills (the driver's screenshots, the gallery) stay painted at full size, whatever a
// window of their size would paint: the picture is the one a full-size frame draws.
TEST(ScaledFrame, StillsArePaintedAtFullSize) {
    Engine engine;
    buildSampleScene(engine.world(), {1, 6, 4, true, true});
    engine.tick(1 / 60.f);
    auto file = (std::filesystem::temp_directory_path() /
                 ("ma_scale_up_still-" + std::to_string(getpid()) + ".png"))
                    .string();
    // The stills' renderer numbers the nodes it draws as it first sees them (figures breathe
    // by it), so it is made afresh for this picture, as the fresh one it is compared with:
    // a still of another size first makes the next one start anew.
    int w = 540, h = 960;
    std::string err;
    ASSERT_TRUE(renderScreenshot(engine.world(), sampleCamera(), file, w, h, err)) << err;
    w = 1080;
    h = 1920;
    ASSERT_TRUE(renderScreenshot(engine.world(), sampleCamera(), file, w, h, err)) << err;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    std::filesystem::remove(file);
    Painted full(1080, 1920, SDL_PIXELFORMAT_RGBA32);
    full.renderer->setExactFrames(true);
    Camera cam = sampleCamera();
    cam.screenWidth = kCanvasWidth;
    cam.screenHeight = kCanvasHeight;
    full.renderer->drawFrame(engine.world(), cam, 1080, 1920);
    SDL_RenderPresent(full.sdl);
    ASSERT_EQ(shot->w, 1080);
    ASSERT_EQ(shot->h, 1920);
    long differing = 0;
    for (int y = 0; y < 1920; ++y)
        differing +=
            std::memcmp(static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch,
                        static_cast<const uint8_t*>(full.surface->pixels) + y * full.surface->pitch,
                        1080 * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differing";

    SDL_FreeSurface(shot);
}

}  // namespace
}  // namespace ma::render
