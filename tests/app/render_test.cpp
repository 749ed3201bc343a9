#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/render/art_files.h"
#include "app/render/renderer.h"
#include "app/render/sample_scene.h"
#include "app/render/screenshot.h"
#include "app/render/sdl_backend.h"
#include "app/render/unit_art.h"
#include "core/data_files.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui_hit_test.h"
#include "make_assets/paint.h"

namespace ma::render {
namespace {

// An offscreen software target the tests draw into and read back.
struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<Renderer> renderer;
    Target(int w, int h) {
        SDL_Init(0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<Renderer>(sdl);
    }
    ~Target() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    static SDL_Color emptyColor() {
        static SDL_Color c = [] {
            World empty;
            Target t(8, 8);
            t.renderer->drawFrame(empty, Camera{}, 8, 8);
            return t.pixel(4, 4);
        }();
        return c;
    }
    SDL_Color pixel(int x, int y) const {
        const uint8_t* p =
            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels that differ from what an empty world leaves (the letterbox colour).
    int paintedPixels() const {
        SDL_Color bg = emptyColor();
        int n = 0;
        for (int y = 0; y < surface->h; y += 2)
            for (int x = 0; x < surface->w; x += 2) {
                SDL_Color c = pixel(x, y);
                n += std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 24;
            }
        return n * 4;
    }
};

TEST(Renderer, DrawsTheSampleBattleWithInterfaceAndWorld) {
    Engine engine;
    auto scene = buildSampleScene(engine.world(), {0, 8, 4, true, true});
    for (int f = 0; f < 10; ++f) {
        engine.tick(1 / 60.f);
        stepSampleScene(scene, engine.world(), 1 / 60.f);
    }
    Target t(540, 960);
    Camera cam = sampleCamera();
    t.renderer->drawFrame(engine.world(), cam, 540, 960);
    EXPECT_GT(t.paintedPixels(), 540 * 960 * 9 / 10) << "scenery should cover the canvas";
    EXPECT_GT(t.renderer->lastStats().uiNodes, 20);
    // 30 cells, 17 units and the hero, projectiles, effects, props.
    EXPECT_GT(t.renderer->lastStats().worldItems, 50);
    EXPECT_GT(t.renderer->lastStats().textTextures, 5);
}

TEST(Renderer, InterfaceRectHonoursColourPositionAndFill) {
    Engine engine;
    auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
    auto bar = canvas->addChild(Node::createUi("Bar", {800, 200}, {0, 0}));
    bar->visual = Visual::Rect;
    bar->color = Color(1, 0, 0, 1);
    bar->fill = 0.5f;
    Target t(540, 960);
    t.renderer->drawFrame(engine.world(), Camera{}, 540, 960);
    // The bar spans canvas x 140..940 and y 860..1060; half filled means x 140..540.
    SDL_Color left = t.pixel(170, 480), right = t.pixel(400, 480), above = t.pixel(170, 400);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.g, 0);
    EXPECT_NE(right.r, 255) << "the unfilled half stays empty";
    EXPECT_NE(above.r, 255);
}

TEST(Renderer, LetterboxKeepsBarsOutsideTheCanvas) {
    Engine engine;
    auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
    auto full = canvas->addChild(Node::createUi("Full", {1080, 1920}));
    full->visual = Visual::Rect;
    full->color = Color(0, 1, 0, 1);
    Target t(1000, 1000);
    t.renderer->drawFrame(engine.world(), Camera{}, 1000, 1000);
    Viewport v = Viewport::fit(1000, 1000);
    int inside = static_cast<int>(v.offsetX + v.width() / 2);
    EXPECT_EQ(t.pixel(inside, 500).g, 255);
    EXPECT_NE(t.pixel(static_cast<int>(v.offsetX) - 5, 500).g, 255) << "left bar";
    EXPECT_NE(t.pixel(static_cast<int>(v.offsetX + v.width()) + 5, 500).g, 255) << "right bar";
}

TEST(Renderer, EmptyWorldAndUnknownSpritesDrawWithoutFailing) {
    Engine engine;
    auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
    auto odd = canvas->addChild(Node::createUi("Odd", {200, 200}));
    odd->visual = Visual::Sprite;
    odd->sprite = "no-such-picture";
    odd->color = Color(0, 0, 1, 1);
    auto unit = engine.world().spawn(Node::create("Ghost"));
    unit->sprite = "unit:m99";
    Target t(270, 480);
    t.renderer->drawFrame(engine.world(), Camera{}, 270, 480);
    EXPECT_EQ(t.renderer->sprite("no-such-picture"), nullptr);
    // The unknown sprite still shows its colour so the layout stays visible.
    EXPECT_GT(t.pixel(135, 240).b, 200);
}

// The pictures are files: one replaced in a data folder of its own is what the renderer draws,
// and one that cannot be read is drawn as the grey placeholder, with no failure.
TEST(Renderer, DrawsThePictureFilesOfItsArtFolder) {
    namespace fs = std::filesystem;
    const fs::path art = fs::temp_directory_path() / ("ma-render-art-" + std::to_string(getpid()));
    fs::remove_all(art);
    fs::copy(data_files::path("art"), art, fs::copy_options::recursive);
    SDL_Surface* blue = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(blue);
    SDL_FillRect(blue, nullptr, SDL_MapRGBA(blue->format, 20, 40, 230, 255));
    ASSERT_EQ(IMG_SavePNG(blue, (art / "icon_coin.png").c_str()), 0);
    SDL_FreeSurface(blue);
    std::ofstream(art / "icon_gem.png") << "not a picture";
    log::setStderrEnabled(false);
    useArtFolder(art.string());
    struct Case {
        const char* sprite;
        SDL_Color want;
    };
    // Over black: the half-covered grey placeholder shows as a dark grey.
    const Case cases[] = {{"icon:coin", {20, 40, 230, 255}}, {"icon:gem", {64, 64, 64, 255}}};
    for (const Case& c : cases) {
        Engine engine;
        auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        auto back = canvas->addChild(Node::createUi("Back", {1080, 1920}));
        back->visual = Visual::Rect;
        back->color = Color::hex(0x000000);
        auto pic = canvas->addChild(Node::createUi("Pic", {400, 400}));
        pic->visual = Visual::Sprite;
        pic->sprite = c.sprite;
        Target t(270, 480);
        t.renderer->drawFrame(engine.world(), Camera{}, 270, 480);
        SDL_Color got = t.pixel(135, 240);
        EXPECT_NEAR(got.r, c.want.r, 3) << c.sprite;
        EXPECT_NEAR(got.g, c.want.g, 3) << c.sprite;
        EXPECT_NEAR(got.b, c.want.b, 3) << c.sprite;
    }
    useArtFolder(data_files::path("art"));
    log::setStderrEnabled(true);
    fs::remove_all(art);
    {
        // The game's own file again for the renderers that follow.
        Engine engine;
        auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        auto pic = canvas->addChild(Node::createUi("Pic", {400, 400}));
        pic->visual = Visual::Sprite;
        pic->sprite = "icon:coin";
        Target t(270, 480);
        t.renderer->drawFrame(engine.world(), Camera{}, 270, 480);
        SDL_Color got = t.pixel(135, 240);
        EXPECT_GT(got.r, got.b + 60) << "the gold coin, not the blue test picture";
    }
}

// The late board stays readable: a figure of any level, with its level badge, stays inside
// its own cell's slot (cells are 1.31 apart) and never reaches over a neighbour.
TEST(Renderer, FiguresAndTheirBadgesFitTheirCellAtEveryLevel) {
    Camera cam;
    cam.position = Vec3{0, 15.f, -14.f};  // the home screen's placement
    cam.rotation = Vec3{47.646f, 0, 0};
    cam.fieldOfView = 60;
    cam.screenWidth = 1080;
    cam.screenHeight = 1920;
    const int W = 540, H = 960;
    Viewport v = Viewport::fit(W, H);
    for (char family : {'m', 's'}) {
        for (int level = 1; level <= 11; ++level) {
            for (int cell : {2, 12}) {
                SCOPED_TRACE(std::string(1, family) + std::to_string(level) + " on cell " +
                             std::to_string(cell));
                Engine engine;
                Target empty(W, H), drawn(W, H);
                empty.renderer->drawFrame(engine.world(), cam, W, H);
                Vec3 at = sampleCellPosition(cell, false);
                auto unit = engine.world().spawn(Node::create("Unit"));
                unit->visual = Visual::Sprite;
                unit->sprite = "unit:" + std::string(1, family) + std::to_string(level);
                unit->size = Vec2(1.1f, 1.1f);
                unit->position = at;
                drawn.renderer->drawFrame(engine.world(), cam, W, H);
                int x0 = W, x1 = -1;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        SDL_Color a = empty.pixel(x, y), b = drawn.pixel(x, y);
                        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) {
                            x0 = std::min(x0, x);
                            x1 = std::max(x1, x);
                        }
                    }
                ASSERT_GE(x1, x0) << "the figure is drawn";
                auto left = cam.worldToScreen(at - Vec3{1.31f / 2, 0, 0});
                auto right = cam.worldToScreen(at + Vec3{1.31f / 2, 0, 0});
                ASSERT_TRUE(left && right);
                const float slotLeft = v.toTarget({left->x, left->y}).x;
                const float slotRight = v.toTarget({right->x, right->y}).x;
                EXPECT_GE(static_cast<float>(x0), slotLeft - 1) << "reaches the left neighbour";
                EXPECT_LE(static_cast<float>(x1), slotRight + 1) << "reaches the right neighbour";
            }
        }
    }
}

// Pictures drawn at another size, turned, mirrored or tinted are kept ready at that size on
// the software renderer; what ends up on screen must match SDL's own copy of the picture.
TEST(Renderer, CachedPicturesLookLikeSdlsOwnCopy) {
    struct Case {
        const char* what;
        float rotation;  // canvas degrees, counter-clockwise
        bool mirrored;
        Color tint;
    } cases[] = {
        {"scaled", 0, false, Color::white()},
        {"mirrored", 0, true, Color::white()},
        {"tinted and faded", 0, false, Color(1, 0.5f, 0.25f, 0.6f)},
        {"turned", 30, false, Color::white()},
        {"turned and mirrored", -45, true, Color::white()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        auto icon = canvas->addChild(Node::createUi("Icon", {430, 430}, {-60, 40}));
        icon->visual = Visual::Sprite;
        icon->sprite = "unit:m5";
        icon->rotation.z = c.rotation;
        icon->rotation.y = c.mirrored ? 180.f : 0.f;
        icon->color = c.tint;
        Target t(540, 960);
        t.renderer->drawFrame(engine.world(), Camera{}, 540, 960);
        std::vector<SDL_Color> drawn;
        for (int y = 0; y < 960; y += 3)
            for (int x = 0; x < 540; x += 3) drawn.push_back(t.pixel(x, y));
        // The same frame without the icon, then SDL copies the picture itself on top.
        icon->setActive(false);
        t.renderer->drawFrame(engine.world(), Camera{}, 540, 960);
        SDL_Texture* tex = t.renderer->sprite("unit:m5");
        ASSERT_NE(tex, nullptr);
        SDL_Color k{static_cast<uint8_t>(c.tint.r * 255), static_cast<uint8_t>(c.tint.g * 255),
                    static_cast<uint8_t>(c.tint.b * 255), static_cast<uint8_t>(c.tint.a * 255)};
        SDL_SetTextureColorMod(tex, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(tex, k.a);
        SDL_FRect at{270 - 30 - 107.5f, 480 + 20 - 107.5f, 215, 215};
        SDL_RenderCopyExF(t.sdl, tex, nullptr, &at, -c.rotation, nullptr,
                          c.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        SDL_RenderPresent(t.sdl);
        long diff = 0, shown = 0;
        size_t i = 0;
        SDL_Color bg = t.pixel(5, 480);
        for (int y = 0; y < 960; y += 3)
            for (int x = 0; x < 540; x += 3, ++i) {
                SDL_Color a = drawn[i], b = t.pixel(x, y);
                diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                shown += std::abs(b.r - bg.r) + std::abs(b.g - bg.g) + std::abs(b.b - bg.b) > 60;
            }
        ASSERT_GT(shown, 500) << "the reference shows the picture";
        // Small resampling and rounding differences only (about 1-3 levels per shown pixel):
        // a picture in the wrong place, mirrored or turned the wrong way, or untinted
        // differs by tens.
        EXPECT_LT(static_cast<double>(diff) / static_cast<double>(shown), 8.0);
    }
}

// The targets two ways of laying the same frames are compared in: still and shaken (the
// pictures at the canvas edges clipped, letterboxed), with and without an alpha channel.
struct TargetCase {
    const char* what;
    uint32_t format;
    int w, h;
    Vec2 shake;
};

// A software renderer drawing into a surface of its own; with `direct`, cached pictures
// are laid straight onto the surface; `threads` as Renderer::setDrawThreads.
struct SurfaceSide {
    SDL_Surface* surface;
    SDL_Renderer* sdl;
    std::unique_ptr<Renderer> renderer;
    SurfaceSide(const TargetCase& c, bool direct, int threads = 0)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, c.format)),
          sdl(SDL_CreateSoftwareRenderer(surface)),
          renderer(std::make_unique<Renderer>(sdl, c.format)) {
        if (direct) renderer->setTargetSurface(surface);
        if (threads > 0) renderer->setDrawThreads(threads);
    }
    ~SurfaceSide() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    SurfaceSide(const SurfaceSide&) = delete;
    SurfaceSide& operator=(const SurfaceSide&) = delete;
    const uint32_t* row(int y) const {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                 y * surface->pitch);
    }
};

// How two frames of the same size differ: pixel by pixel (the largest difference of a
// channel, and how many pixels differ by more than `beyond` levels; the colour channels, or
// all four bytes when `channelBits` is 32), and in blocks of 8 x 8 pixels with
// each channel averaged, where the edges of resampled pictures even out (the mean of the
// blocks' differences, and how many blocks differ by more than 90).
struct FrameDifference {
    int worst = 0;
    long differing = 0;
    double blockMean = 0;
    int blocksBeyond90 = 0;
};
FrameDifference frameDifference(const std::function<const uint32_t*(int)>& rowA,
                                const std::function<const uint32_t*(int)>& rowB, int w, int h,
                                int channelBits = 24, int beyond = 0) {
    FrameDifference f;
    for (int y = 0; y < h; ++y) {
        const uint32_t *a = rowA(y), *b = rowB(y);
        for (int x = 0; x < w; ++x) {
            int d = 0;
            for (int k = 0; k < channelBits; k += 8)
                d = std::max(d, std::abs(static_cast<int>((a[x] >> k) & 0xffu) -
                                         static_cast<int>((b[x] >> k) & 0xffu)));
            f.worst = std::max(f.worst, d);
            f.differing += d > beyond;
        }
    }
    const int block = 8, bw = w / block, bh = h / block;
    double sum = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            int d = 0;
            for (int k = 0; k < 24; k += 8) {
                int a = 0, b = 0;
                for (int y = by * block; y < (by + 1) * block; ++y) {
                    const uint32_t *ra = rowA(y), *rb = rowB(y);
                    for (int x = bx * block; x < (bx + 1) * block; ++x) {
                        a += static_cast<int>((ra[x] >> k) & 0xffu);
                        b += static_cast<int>((rb[x] >> k) & 0xffu);
                    }
                }
                d += std::abs(a - b) / (block * block);
            }
            sum += d;
            f.blocksBeyond90 += d > 90;
        }
    f.blockMean = sum / (bw * bh);
    return f;
}

// Two sides' frames, each pixel differing by more than one level counted (a target's spare
// byte, where it has no alpha, left out).
FrameDifference difference(const SurfaceSide& one, const SurfaceSide& other, const TargetCase& c) {
    return frameDifference([&](int y) { return one.row(y); }, [&](int y) { return other.row(y); },
                           c.w, c.h, c.format == SDL_PIXELFORMAT_RGB888 ? 24 : 32, 1);
}

// Cached pictures laid straight onto the target surface (the software renderer's fast path)
// against the same frames drawn by SDL's own blended copies: a busy battle over several
// frames (moving figures, effects, the interface), still and shaken, into targets with and
// without an alpha channel.
TEST(Renderer, DirectCopiesLookLikeSdlsBlendedCopies) {
    const TargetCase cases[] = {
        {"RGBA target", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}},
        {"RGBA target, shaken", SDL_PIXELFORMAT_RGBA32, 700, 960, {30, -20}},
        {"target without alpha", SDL_PIXELFORMAT_RGB888, 540, 960, {0, 0}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSide direct(c, true), viaSdl(c, false);
        // Every copy at its own size on both sides: the two sides paint their bars in
        // different pieces, so a frame's allowance of new copies runs out at different
        // figures, and a near size standing in on one side only is not what is compared.
        direct.renderer->setExactFrames(true);
        viaSdl.renderer->setExactFrames(true);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 8, 6, true, true});
        Camera cam = sampleCamera();
        int64_t directBytes = 0, sdlBytes = 0;
        for (int frame = 0; frame < 6; ++frame) {
            engine.tick(1 / 30.f);
            stepSampleScene(scene, engine.world(), 1 / 30.f);
            for (SurfaceSide* s : {&direct, &viaSdl}) {
                s->renderer->drawFrame(engine.world(), cam, c.w, c.h, c.shake);
                SDL_RenderPresent(s->sdl);
            }
            directBytes = direct.renderer->lastStats().bakedBytes;
            sdlBytes = viaSdl.renderer->lastStats().bakedBytes;
            SCOPED_TRACE(frame);
            const FrameDifference d = difference(direct, viaSdl, c);
            // SDL's blend on other CPUs may round a level differently; a picture missing,
            // misplaced or clipped wrongly differs by far more, over many pixels.
            EXPECT_LE(d.worst, 4);
            EXPECT_LT(d.differing, c.w * c.h / 1000);
        }
        // The direct side keeps pixels instead of SDL textures: no more memory than SDL's.
        EXPECT_GT(directBytes, 0);
        EXPECT_LE(directBytes, sdlBytes + sdlBytes / 10);
    }
}

// The renderer picks the software backend for SDL's software renderer; the graphics card's
// backend (SDL's own copies, no kept pictures) draws the same battle on it when asked. The
// two frames differ only where kept pictures were resampled at stepped sizes and laid on
// whole pixels, and by the fades' alpha steps: a figure missing, misplaced, untinted or
// drawn with the wrong picture differs over far more.
TEST(Renderer, BothBackendsDrawTheSameBattle) {
    const TargetCase cases[] = {
        {"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}},
        {"reference size", SDL_PIXELFORMAT_RGBA32, 1080, 1920, {0, 0}},
        {"letterboxed and shaken", SDL_PIXELFORMAT_RGB888, 700, 960, {30, -20}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSide kept(c, true), card(c, false);
        card.renderer->useSdlCopies();
        EXPECT_TRUE(kept.renderer->software());
        EXPECT_FALSE(card.renderer->software());
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 8, 6, true, true});
        Camera cam = sampleCamera();
        for (int frame = 0; frame < 4; ++frame) {
            engine.tick(1 / 30.f);
            stepSampleScene(scene, engine.world(), 1 / 30.f);
            for (SurfaceSide* s : {&kept, &card}) {
                s->renderer->drawFrame(engine.world(), cam, c.w, c.h, c.shake);
                SDL_RenderPresent(s->sdl);
            }
        }
        EXPECT_GT(kept.renderer->lastStats().bakedTextures, 0);
        EXPECT_EQ(card.renderer->lastStats().bakedTextures, 0);
        EXPECT_EQ(kept.renderer->lastStats().worldItems, card.renderer->lastStats().worldItems);
        // Compared in blocks of 8 x 8 pixels, each channel averaged: the edges of resampled
        // pictures and the alpha steps of fades even out, a figure of its own does not.
        const FrameDifference diff = frameDifference([&](int y) { return kept.row(y); },
                                                     [&](int y) { return card.row(y); }, c.w, c.h);
        const int blocks = (c.w / 8) * (c.h / 8);
        // Measured: a mean of 3-4 and 2-8 blocks beyond 90 at these sizes; one figure left
        // out makes 30-170 such blocks.
        EXPECT_LT(diff.blockMean, 6.0);
        EXPECT_LT(diff.blocksBeyond90, blocks / 1000);
    }
}

// The software backend keeps a figure only premultiplied in memory, and makes its texture
// again from the file when SDL must copy the picture itself: shown at its own size, or turned
// and only partly filled. That copy must show what the graphics card's backend (a texture
// kept from the start) shows: a texture left out, or made from other pixels, differs over
// the whole figure.
TEST(Renderer, PicturesSdlCopiesOnTheSoftwareBackendLookAsTheCardBackendsCopies) {
    struct Case {
        const char* what;
        float size;      // canvas pixels; the canvas is drawn at half size
        float rotation;  // canvas degrees, counter-clockwise
        float fill;
    } cases[] = {
        {"at its own size", 512, 0, 1},
        {"turned and partly filled", 430, 30, 0.6f},
    };
    const TargetCase target{"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSide kept(target, true), card(target, false);
        card.renderer->useSdlCopies();
        Engine engine;
        auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        auto icon = canvas->addChild(Node::createUi("Icon", {c.size, c.size}, {-60, 40}));
        icon->visual = Visual::Sprite;
        icon->sprite = "unit:m5";
        icon->rotation.z = c.rotation;
        icon->fill = c.fill;
        for (SurfaceSide* s : {&kept, &card}) {
            s->renderer->drawFrame(engine.world(), Camera{}, target.w, target.h);
            SDL_RenderPresent(s->sdl);
        }
        const FrameDifference diff =
            frameDifference([&](int y) { return kept.row(y); }, [&](int y) { return card.row(y); },
                            target.w, target.h);
        EXPECT_EQ(diff.worst, 0);
        // And the figure is there to compare: the icon's box differs from the empty canvas.
        icon->setActive(false);
        kept.renderer->drawFrame(engine.world(), Camera{}, target.w, target.h);
        SDL_RenderPresent(kept.sdl);
        const FrameDifference shown =
            frameDifference([&](int y) { return kept.row(y); }, [&](int y) { return card.row(y); },
                            target.w, target.h);
        EXPECT_GT(shown.differing, 5000);
    }
}

// The graphics card's backend holds its pictures and texts in a few shared textures, and on
// a renderer that batches draws its flat fills from their white patch: the same battle over
// several frames (figures turning, fading, mirrored, texts, panels, bars), still and shaken,
// drawn on the software renderer those ways and with a texture per picture and SDL's fills.
// A picture taken from the wrong place of a shared texture, cut short or bleeding into its
// neighbour differs by far more than a level, over many pixels.
TEST(Renderer, SharedTexturesDrawWhatATextureEachDraws) {
    const TargetCase targets[] = {
        {"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}},
        {"letterboxed and shaken, no alpha", SDL_PIXELFORMAT_RGB888, 700, 960, {30, -20}},
    };
    struct Way {
        const char* what;
        Renderer::Textures textures;
    } ways[] = {{"shared textures", Renderer::Textures::Shared},
                {"shared textures and fills", Renderer::Textures::SharedWithFills}};
    for (const TargetCase& c : targets)
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(c.what) + ", " + way.what);
            SurfaceSide shared(c, false), apart(c, false);
            shared.renderer->useSdlCopies(way.textures);
            apart.renderer->useSdlCopies(Renderer::Textures::Apart);
            Engine engine;
            auto scene = buildSampleScene(engine.world(), {1, 10, 8, true, true});
            Camera cam = sampleCamera();
            for (int frame = 0; frame < 4; ++frame) {
                SCOPED_TRACE(frame);
                engine.tick(1 / 30.f);
                stepSampleScene(scene, engine.world(), 1 / 30.f);
                for (SurfaceSide* s : {&shared, &apart}) {
                    s->renderer->drawFrame(engine.world(), cam, c.w, c.h,
                                           frame % 2 ? c.shake : Vec2{});
                    SDL_RenderPresent(s->sdl);
                }
                const FrameDifference diff =
                    frameDifference([&](int y) { return shared.row(y); },
                                    [&](int y) { return apart.row(y); }, c.w, c.h);
                // Measured: the same to the bit into an RGBA target; into one without alpha
                // texts come from a texture in the pictures' format instead of the target's,
                // which SDL's blend rounds by up to 2 levels at their edges (about 1 % of
                // the pixels). Flat fills from the white patch round as SDL's fills do.
                EXPECT_LE(diff.worst, 2);
                EXPECT_LT(diff.differing, c.w * c.h / 50);
            }
        }
}

// The graphics card's backend keeps the scenery's props and the interface's panels drawn
// with the backdrop when it paints that anew and once they have stayed the same for a
// while, where nothing drawn before
// them in the frame may cover them. A frame must show what drawing every item shows, to
// the bit: a busy battle with a banner strip below the canvas (a panel on it, and one just
// above it that shaking pushes onto it), still and shaken by whole pixels, into targets with
// and without alpha; a panel that changes leaves the kept backdrop, which is painted anew
// then and when the panel is kept again, and not while nothing changes; a panel under an
// interface picture that moves over it is drawn in the frame.
TEST(Renderer, KeptStillItemsShowWhatDrawingEveryItemShows) {
    struct Case {
        TargetCase target;
        bool tooFar;  // shaken further than kept items leave room for: nothing kept then
    } cases[] = {
        {{"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}}, false},
        // Half the size of the canvas and the banner: the shake moves by whole pixels.
        {{"letterboxed and shaken, no alpha", SDL_PIXELFORMAT_RGB888, 700, 1040, {16, -10}}, false},
        {{"shaken further than the desktop shakes", SDL_PIXELFORMAT_RGBA32, 700, 1040, {30, -20}},
         true},
    };
    for (const Case& test : cases) {
        const TargetCase& c = test.target;
        SCOPED_TRACE(c.what);
        SurfaceSide kept(c, false), every(c, false);
        kept.renderer->useSdlCopies();
        every.renderer->useSdlCopies();
        every.renderer->keepStillItems(false);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {1, 10, 8, true, true});
        auto banner = engine.world().spawn(Node::createUi("Banner", {1080, 160}, {0, 1040}), true);
        banner->tag = kBelowCanvasTag;
        auto onBanner = banner->addChild(Node::createUi("Offer", {600, 120}, {0, 0}));
        onBanner->visual = Visual::RoundRect;
        onBanner->cornerRadius = 30;
        onBanner->color = Color::hex(0x4a8a3a);
        auto low = scene.canvas->addChild(Node::createUi("Low", {300, 80}, {-300, 910}));
        low->visual = Visual::RoundRect;
        low->cornerRadius = 20;
        low->color = Color::hex(0x8a3a6a);
        // A picture on a canvas drawn before the game's, moving over the top bar.
        auto under = engine.world().spawn(Node::createUi("Under", {1080, 1920}), true);
        under->sortOrder = -1;
        auto mover = under->addChild(Node::createUi("Mover", {90, 90}, {-700, -880}));
        mover->visual = Visual::Sprite;
        mover->sprite = "icon:coin";
        auto top = scene.canvas->find("TopBar");
        ASSERT_TRUE(top);
        Camera cam = sampleCamera();
        int paintedWhileSame = 0, keptBefore = 0;
        std::vector<int> paintedAt;
        // Kept with the first painting; the top bar changes at 60 and is kept again 45
        // frames later; the coin crosses it from 113 on.
        for (int frame = 0; frame < (test.tooFar ? 60 : 130); ++frame) {
            SCOPED_TRACE(frame);
            engine.tick(1 / 30.f);
            stepSampleScene(scene, engine.world(), 1 / 30.f);
            if (frame == 60) top->color = Color::hex(0x4a2350, 0.85f);
            if (frame >= 110) mover->position.x = -700 + static_cast<float>(frame - 110) * 60;
            const bool shaken = frame % 3 != 0;
            for (SurfaceSide* s : {&kept, &every}) {
                s->renderer->drawFrame(engine.world(), cam, c.w, c.h, shaken ? c.shake : Vec2{});
                SDL_RenderPresent(s->sdl);
            }
            const FrameDifference d =
                frameDifference([&](int y) { return kept.row(y); },
                                [&](int y) { return every.row(y); }, c.w, c.h, 32);
            EXPECT_EQ(d.differing, 0);
            const FrameStats& k = kept.renderer->lastStats();
            EXPECT_EQ(every.renderer->lastStats().keptItems, 0);
            if (test.tooFar && shaken) {
                EXPECT_EQ(k.keptItems, 0);
                continue;
            }
            if (frame == 2) {
                EXPECT_GT(k.keptItems, 12) << "kept since the backdrop's first painting";
            }
            if (frame > 45 && frame < 60) {
                EXPECT_GT(k.keptItems, 12) << "props and panels";
                keptBefore = k.keptItems;
                paintedWhileSame += k.backdropPainted && !test.tooFar;
            }
            if (frame >= 60 && frame < 110 && k.backdropPainted) paintedAt.push_back(frame);
            if (frame == 61) {
                EXPECT_LT(k.keptItems, keptBefore) << "the changed top bar";
            }
            if (frame == 109) {
                EXPECT_EQ(k.keptItems, keptBefore) << "the top bar kept again";
            }
            if (frame == 120) {
                EXPECT_LT(k.keptItems, keptBefore) << "the top bar under the coin";
            }
        }
        EXPECT_EQ(paintedWhileSame, 0);
        // Painted anew when the top bar left the kept backdrop and when it came back, and
        // not in between.
        if (!test.tooFar) {
            ASSERT_EQ(paintedAt.size(), 2u);
            EXPECT_EQ(paintedAt[0], 60);
            EXPECT_GT(paintedAt[1], 100);
        }
    }
}

// A hidden window with SDL's OpenGL renderer on the offscreen video driver (Mesa's
// llvmpipe on a machine without a card), or why there is none.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::string why;
    GlWindow(int w, int h) {
        int gl = -1;
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info{};
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "opengl")
                gl = i;
        }
        window = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        sdl =
            window && gl >= 0 ? SDL_CreateRenderer(window, gl, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!sdl) why = std::string("no OpenGL renderer: ") + SDL_GetError();
    }
    ~GlWindow() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (window) SDL_DestroyWindow(window);
    }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    std::vector<uint32_t> read(int w, int h) const {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4);
        return px;
    }
};

// On OpenGL the graphics card's backend draws from its shared textures, flat fills from
// their white patch too, so that a frame goes to the card in a few batches: the busy battle
// drawn so against the same frames drawn there with a texture per picture and SDL's fills,
// and, in blocks of 8 x 8 pixels as BothBackendsDrawTheSameBattle compares, against the
// software renderer's (OpenGL rasterises and filters a little differently). A picture from
// the wrong place of a shared texture or bleeding into its neighbour, a fill gone or of the
// wrong colour differs over far more.
TEST(Renderer, OpenGlDrawsFromSharedTexturesWhatATextureEachDraws) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver leaves allocations behind when it is unloaded; the leak checker would
    // blame them on this test. The backend's own allocations are checked on the software
    // renderer (SharedTexturesDrawWhatATextureEachDraws).
    __lsan::ScopedDisabler driverAllocations;
#endif
    const TargetCase c{"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}};
    if (SDL_VideoInit("offscreen") != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    struct Quit {
        ~Quit() { SDL_VideoQuit(); }
    } quit;
    GlWindow sharedGl(c.w, c.h), apartGl(c.w, c.h);
    if (!sharedGl.sdl || !apartGl.sdl) GTEST_SKIP() << sharedGl.why << apartGl.why;
    Renderer shared(sharedGl.sdl), apart(apartGl.sdl);
    EXPECT_FALSE(shared.software());
    apart.useSdlCopies(Renderer::Textures::Apart);
    SurfaceSide software(c, false);
    software.renderer->useSdlCopies(Renderer::Textures::Apart);
    Engine engine;
    auto scene = buildSampleScene(engine.world(), {1, 10, 8, true, true});
    Camera cam = sampleCamera();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        engine.tick(1 / 30.f);
        stepSampleScene(scene, engine.world(), 1 / 30.f);
        software.renderer->drawFrame(engine.world(), cam, c.w, c.h);
        SDL_RenderPresent(software.sdl);
        shared.drawFrame(engine.world(), cam, c.w, c.h);
        apart.drawFrame(engine.world(), cam, c.w, c.h);
        std::vector<uint32_t> a = sharedGl.read(c.w, c.h), b = apartGl.read(c.w, c.h);
        SDL_RenderPresent(sharedGl.sdl);
        SDL_RenderPresent(apartGl.sdl);
        auto rowOf = [&](const std::vector<uint32_t>& px) {
            return [&px, w = c.w](int y) { return px.data() + static_cast<size_t>(y) * w; };
        };
        const FrameDifference diff = frameDifference(rowOf(a), rowOf(b), c.w, c.h);
        const FrameDifference toSoftware = frameDifference(
            rowOf(a), [&](int y) { return software.row(y); }, c.w, c.h);
        const int blocks = (c.w / 8) * (c.h / 8);
        // Measured on llvmpipe: 80-130 pixels a level or two apart (where a fill meets a
        // picture's edge); against the software renderer a mean of about 7 and a block
        // or none beyond 90.
        EXPECT_LE(diff.worst, 3);
        EXPECT_LT(diff.differing, c.w * c.h / 500);
        EXPECT_LT(toSoftware.blockMean, 8.5);
        EXPECT_LT(toSoftware.blocksBeyond90, blocks / 1000);
    }
}

// On OpenGL the kept backdrop is a texture drawn into as a target, where flat fills are SDL's
// own and not the shared textures' white patch: the busy battle with its still items kept
// against the same frames with every item drawn, once the props and panels are kept.
TEST(Renderer, OpenGlKeptStillItemsShowWhatDrawingEveryItemShows) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler driverAllocations;  // Mesa's, as above
#endif
    const int w = 540, h = 960;
    if (SDL_VideoInit("offscreen") != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    struct Quit {
        ~Quit() { SDL_VideoQuit(); }
    } quit;
    GlWindow keptGl(w, h), everyGl(w, h);
    if (!keptGl.sdl || !everyGl.sdl) GTEST_SKIP() << keptGl.why << everyGl.why;
    Renderer kept(keptGl.sdl), every(everyGl.sdl);
    every.keepStillItems(false);
    Engine engine;
    auto scene = buildSampleScene(engine.world(), {1, 10, 8, true, true});
    Camera cam = sampleCamera();
    int keptFrames = 0;
    for (int frame = 0; frame < 55; ++frame) {
        SCOPED_TRACE(frame);
        engine.tick(1 / 30.f);
        stepSampleScene(scene, engine.world(), 1 / 30.f);
        kept.drawFrame(engine.world(), cam, w, h);
        every.drawFrame(engine.world(), cam, w, h);
        std::vector<uint32_t> a = keptGl.read(w, h), b = everyGl.read(w, h);
        SDL_RenderPresent(keptGl.sdl);
        SDL_RenderPresent(everyGl.sdl);
        keptFrames += kept.lastStats().keptItems > 12;
        auto rowOf = [w](const std::vector<uint32_t>& px) {
            return [&px, w](int y) { return px.data() + static_cast<size_t>(y) * w; };
        };
        const FrameDifference diff = frameDifference(rowOf(a), rowOf(b), w, h);
        // Measured on llvmpipe: a level apart at up to 30 pixels, kept or not yet (two
        // contexts drawing the same differ so); a kept item drawn out of its order, twice or
        // not at all differs over far more.
        EXPECT_LE(diff.worst, 1);
        EXPECT_LT(diff.differing, w * h / 2500);
    }
    EXPECT_GT(keptFrames, 5);
}

// The frame laid onto the target in bands on several threads is the frame laid by the
// calling thread alone, to the bit: a busy battle over several frames (figures turning,
// effects, trails, texts, the interface), still and shaken, into targets with and without
// an alpha channel.
TEST(Renderer, BandedFramesEqualOneThreadsFrames) {
    const TargetCase cases[] = {
        {"RGBA target", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}},
        {"RGBA target, letterboxed and shaken", SDL_PIXELFORMAT_RGBA32, 700, 960, {25, -15}},
        {"target without alpha", SDL_PIXELFORMAT_RGB888, 540, 960, {0, 0}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSide one(c, true, 1), many(c, true, 6);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {1, 10, 8, true, true});
        Camera cam = sampleCamera();
        for (int frame = 0; frame < 8; ++frame) {
            SCOPED_TRACE(frame);
            engine.tick(1 / 30.f);
            stepSampleScene(scene, engine.world(), 1 / 30.f);
            for (SurfaceSide* s : {&one, &many}) {
                s->renderer->drawFrame(engine.world(), cam, c.w, c.h, frame % 3 ? c.shake : Vec2{});
                SDL_RenderPresent(s->sdl);
            }
            long differing = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) differing += one.row(y)[x] != many.row(y)[x];
            EXPECT_EQ(differing, 0);
        }
    }
}

// A big interface tile (shadow, rim, face) is cached as one picture laid together from its
// layers; where they overlap it must show what laying them one by one would.
TEST(Renderer, TileLayersAddUpLikeDrawingThemOneByOne) {
    Engine engine;
    auto canvas = engine.world().spawn(Node::createUi("Canvas", {1080, 1920}));
    auto back = canvas->addChild(Node::createUi("Back", {1080, 1920}));
    back->visual = Visual::Rect;
    back->color = Color(0.2f, 0.6f, 0.3f, 1);
    const Color c(0.9f, 0.4f, 0.2f, 0.8f);
    auto tile = canvas->addChild(Node::createUi("Tile", {400, 300}, {0, 0}));
    tile->visual = Visual::RoundRect;
    tile->cornerRadius = 20;
    tile->color = c;
    Target t(540, 960);
    t.renderer->drawFrame(engine.world(), Camera{}, 540, 960);
    // The face's middle lies over the shadow and the rim: all three layers are there.
    auto over = [](Color below, Color top) {
        float a = top.a + below.a * (1 - top.a);
        auto ch = [&](float b, float f) { return (f * top.a + b * below.a * (1 - top.a)) / a; };
        return Color(ch(below.r, top.r), ch(below.g, top.g), ch(below.b, top.b), a);
    };
    Color want = back->color;
    want = over(want, Color(0, 0, 0, 0.25f * c.a));
    want = over(want, withAlpha(darken(c, 0.25f), c.a));
    want = over(want, withAlpha(lerp(lighten(c, 0.14f), darken(c, 0.04f), 0.5f), c.a));
    SDL_Color got = t.pixel(270, 480 - 3);
    EXPECT_NEAR(got.r, want.r * 255, 4);
    EXPECT_NEAR(got.g, want.g * 255, 4);
    EXPECT_NEAR(got.b, want.b * 255, 4);
    // Below the face only the shadow remains over the background.
    Color shadowOnly = over(back->color, Color(0, 0, 0, 0.25f * c.a));
    SDL_Color under = t.pixel(270, 480 + 75 + 3);
    EXPECT_NEAR(under.g, shadowOnly.g * 255, 4);
}

// Interface items drawn by the graphics card's backend on the software renderer into a new
// RGBA surface (the caller frees it), after a picture from the shared texture, as the fills
// drawn from its white patch follow one.
SDL_Surface* drawnByCard(int w, int h, bool whiteFills, const std::vector<DrawItem>& items) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    {
        SdlBackend card(sdl, SDL_PIXELFORMAT_RGBA32);
        if (whiteFills) card.fillFromSharedTextures();
        Scene scene;
        SpriteItem dot;
        dot.name = "fx:dot";
        dot.center = {100, 100};
        dot.size = {40, 40};
        scene.interface.push_back(dot);
        scene.interface.insert(scene.interface.end(), items.begin(), items.end());
        card.beginFrame({w, h, Viewport::fit(w, h), {}});
        card.drawScene(scene);
        SDL_RenderPresent(sdl);
    }
    SDL_DestroyRenderer(sdl);
    return surface;
}

// The graphics card's backend leaves out the rows of a tile's layer that an opaque layer
// above paints over from edge to edge: the tile must show, to the bit, what its layers drawn
// one by one show, whether the layers cover each other or not, with SDL's fills and with
// fills from the shared textures' white patch, at the reference size and letterboxed.
TEST(Renderer, ATileShowsWhatItsLayersDrawnOneByOneShow) {
    const Color face = Color::hex(0x3a8ee6), base = darken(face, 0.25f);
    auto round = [](Vec2 c, Vec2 s, float r, Color top, Color bottom) {
        FillItem f;
        f.shape = FillItem::Shape::RoundRect;
        f.center = c;
        f.size = s;
        f.radius = r;
        f.top = top;
        f.bottom = bottom;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<FillItem> layers;
    } cases[] = {
        {"shadow, base and face, opaque",
         {round({540, 918}, {400, 300}, 40, Color(0, 0, 0, 0.25f), Color(0, 0, 0, 0.25f)),
          round({540, 900}, {400, 300}, 40, base, base),
          round({540, 890}, {400, 280}, 40, lighten(face, 0.14f), darken(face, 0.04f)),
          round({540, 770}, {330, 24}, 12, Color(1, 1, 1, 0.22f), Color(1, 1, 1, 0.05f))}},
        {"translucent face",
         {round({540, 900}, {400, 300}, 40, base, base),
          round({540, 890}, {400, 280}, 40, withAlpha(face, 0.7f), withAlpha(face, 0.7f))}},
        {"narrower face",
         {round({540, 900}, {400, 300}, 40, base, base),
          round({540, 890}, {380, 280}, 40, face, face)}},
        {"face wider than its base, odd radius",
         {round({541, 901}, {300, 301}, 33, base, base),
          round({540, 890}, {420, 250}, 7, face, face)}},
    };
    struct Way {
        const char* what;
        bool whiteFills;
        int w, h;
    } ways[] = {{"SDL's fills", false, 1080, 1920},
                {"white patch fills", true, 1080, 1920},
                {"letterboxed", true, 700, 1000}};
    SDL_Init(0);
    for (const Way& way : ways)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            std::vector<uint32_t> frames[2];
            for (int asTile = 0; asTile < 2; ++asTile) {
                std::vector<DrawItem> items;
                if (asTile)
                    items.push_back(TileItem{c.layers, false});
                else
                    items.assign(c.layers.begin(), c.layers.end());
                SDL_Surface* surface = drawnByCard(way.w, way.h, way.whiteFills, items);
                for (int y = 0; y < way.h; ++y) {
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(
                        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
                    frames[asTile].insert(frames[asTile].end(), row, row + way.w);
                }
                SDL_FreeSurface(surface);
            }
            long differing = 0;
            for (size_t i = 0; i < frames[0].size(); ++i) differing += frames[0][i] != frames[1][i];
            EXPECT_EQ(differing, 0);
        }
}

// A pill (a health bar's backing and fill) has its round ends drawn from the disc's halves:
// each end round and where it belongs, the pill the same mirrored left to right and top to
// bottom, on SDL's fills and on fills from the shared textures' white patch.
TEST(Renderer, APillHasBothRoundEnds) {
    SDL_Init(0);
    for (bool whiteFills : {false, true}) {
        SCOPED_TRACE(whiteFills ? "white patch fills" : "SDL's fills");
        const int w = 540, h = 960;
        FillItem pill;
        pill.shape = FillItem::Shape::RoundRect;
        pill.center = {540, 960};
        pill.size = {400, 80};
        pill.radius = 40;
        pill.top = pill.bottom = Color::hex(0x4ee44e);
        SDL_Surface* surface = drawnByCard(w, h, whiteFills, {pill});
        auto at = [&](int x, int y) {
            return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                     y * surface->pitch)[x];
        };
        auto green = [](uint32_t p) { return static_cast<int>((p >> 8) & 0xffu); };
        // At half size: x 170..370, y 460..500, the ends' radius 20.
        const int x0 = 170, x1 = 370, y0 = 460, y1 = 500;
        int asymmetric = 0;
        for (int y = y0 - 2; y < y1 + 2; ++y)
            for (int x = x0 - 2; x < x1 + 2; ++x) {
                const int g = green(at(x, y));
                asymmetric += std::abs(g - green(at(x0 + x1 - 1 - x, y))) > 2 ||
                              std::abs(g - green(at(x, y0 + y1 - 1 - y))) > 2;
            }
        EXPECT_EQ(asymmetric, 0);
        const int background = green(at(10, 10)), fill = green(at(270, 480));
        EXPECT_GT(fill, background + 100);
        // The box's corners are clear; the ends' middles and tops of their arcs are filled.
        for (auto [x, y] : {std::pair{x0, y0}, {x1 - 1, y0}, {x0, y1 - 1}, {x1 - 1, y1 - 1}})
            EXPECT_EQ(green(at(x, y)), background) << x << "," << y;
        for (auto [x, y] : {std::pair{x0 + 1, 480},
                            {x1 - 2, 480},
                            {x0 + 20, y0},
                            {x1 - 21, y0},
                            {x0 + 20, y1 - 1},
                            {x1 - 21, y1 - 1}})
            EXPECT_NEAR(green(at(x, y)), fill, 40) << x << "," << y;
        SDL_FreeSurface(surface);
    }
}

TEST(Renderer, ReusesCachedPicturesWhileTheSceneStandsStill) {
    Engine engine;
    auto scene = buildSampleScene(engine.world(), {0, 8, 4, true, true});
    engine.tick(1 / 60.f);
    stepSampleScene(scene, engine.world(), 1 / 60.f);
    Target t(540, 960);
    Camera cam = sampleCamera();
    t.renderer->drawFrame(engine.world(), cam, 540, 960);
    const FrameStats first = t.renderer->lastStats();
    EXPECT_GT(first.bakedThisFrame, 10);
    EXPECT_EQ(first.bakedTextures, first.bakedThisFrame);
    EXPECT_GT(first.bakedBytes, 0);
    // Copies past a frame's allowance are put off to the next frames (how many depends on
    // the figures' idle phases); then the cache has all it needs.
    int frames = 1;
    do {
        t.renderer->drawFrame(engine.world(), cam, 540, 960);
    } while (t.renderer->lastStats().bakedThisFrame > 0 && ++frames < 20);
    const int64_t settled = t.renderer->lastStats().bakedBytes;
    EXPECT_LT(frames, 20) << "the put-off copies are all painted within a few frames";
    t.renderer->drawFrame(engine.world(), cam, 540, 960);
    EXPECT_EQ(t.renderer->lastStats().bakedThisFrame, 0) << "nothing moved, nothing is repainted";
    EXPECT_EQ(t.renderer->lastStats().bakedBytes, settled);
}

// Health bars on the target surface are laid in slices (kept ends, a strip for the flat
// middles); through SDL's copies they are one picture of the bar. Both must show the same
// bars at every share, from empty to full (a fill narrower than its round ends, one whose
// end reaches into the backing's), at sizes that change with every lunge.
TEST(Renderer, HealthBarsOfEveryShareLookAsOnePictureOfThem) {
    const TargetCase cases[] = {
        {"phone size", SDL_PIXELFORMAT_RGBA32, 540, 960, {0, 0}},
        {"reference size", SDL_PIXELFORMAT_RGBA32, 1080, 1920, {0, 0}},
        {"letterboxed and shaken, no alpha", SDL_PIXELFORMAT_RGB888, 700, 960, {30, -20}},
    };
    const float shares[] = {0, 0.004f, 0.02f, 0.05f, 0.13f, 0.5f, 0.77f, 0.93f, 0.97f, 0.99f, 1};
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSide slices(c, true), whole(c, false);
        // Every figure at its own size on both sides: only the bars may differ.
        slices.renderer->setExactFrames(true);
        whole.renderer->setExactFrames(true);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 15, 0, true, true});
        int bars = 0;
        for (size_t i = 0; i < scene.units.size(); ++i)
            if (Node::Ptr hp = scene.units[i]->find(kHealthBarPart); hp && hp->activeSelf()) {
                hp->find(kHealthFillPart)->scale.x = shares[i % std::size(shares)];
                ++bars;
            }
        ASSERT_GT(bars, 20);
        Camera cam = sampleCamera();
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(frame);
            engine.tick(1 / 20.f);
            stepSampleScene(scene, engine.world(), 1 / 20.f);
            for (SurfaceSide* s : {&slices, &whole}) {
                s->renderer->drawFrame(engine.world(), cam, c.w, c.h, c.shake);
                SDL_RenderPresent(s->sdl);
            }
            const FrameDifference d = difference(slices, whole, c);
            // As DirectCopiesLookLikeSdlsBlendedCopies: a level of rounding where SDL's
            // blend differs on another CPU; a missing or misplaced slice differs by far more.
            EXPECT_LE(d.worst, 4);
            EXPECT_LT(d.differing, c.w * c.h / 1000);
        }
        // A hit changes a share, not a bar's ends or middle: no new picture is painted.
        for (size_t i = 0; i < scene.units.size(); ++i)
            if (Node::Ptr hp = scene.units[i]->find(kHealthBarPart); hp && hp->activeSelf()) {
                float& share = hp->find(kHealthFillPart)->scale.x;
                if (share > 0.3f && share < 0.9f) share -= 0.1f;
            }
        slices.renderer->drawFrame(engine.world(), cam, c.w, c.h, c.shake);
        EXPECT_EQ(slices.renderer->lastStats().bakedThisFrame, 0);
    }
}

// A still (a screenshot) shows every picture at its own size at once: no near size stands in
// for a copy not painted yet, as it may in a frame of a moving scene that has many to paint.
TEST(Renderer, AStillShowsEveryPictureAtItsOwnSize) {
    const TargetCase c{"reference size", SDL_PIXELFORMAT_RGBA32, 1080, 1920, {0, 0}};
    SurfaceSide exact(c, true), quick(c, true), settled(c, true);
    exact.renderer->setExactFrames(true);
    Engine engine;
    auto scene = buildSampleScene(engine.world(), {0, 15, 6, true, true});
    engine.tick(1 / 60.f);
    stepSampleScene(scene, engine.world(), 1 / 60.f);
    Camera cam = sampleCamera();
    exact.renderer->drawFrame(engine.world(), cam, c.w, c.h);
    quick.renderer->drawFrame(engine.world(), cam, c.w, c.h);
    // The same still frame drawn until every copy put off has been painted.
    int frames = 0;
    do {
        settled.renderer->drawFrame(engine.world(), cam, c.w, c.h);
    } while (settled.renderer->lastStats().bakedThisFrame > 0 && ++frames < 40);
    ASSERT_LT(frames, 40);
    auto differing = [&](const SurfaceSide& a) {
        long n = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) n += a.row(y)[x] != settled.row(y)[x];
        return n;
    };
    EXPECT_EQ(differing(exact), 0);
    EXPECT_GT(differing(quick), 0) << "the first frame of this battle has copies put off";
}

// The background covers the whole target, bars included, so the frame is not cleared first;
// whatever the target held before must not show through, shaken or not.
TEST(Renderer, BarsAreRepaintedOverAnOldPicture) {
    struct Case {
        const char* what;
        Vec2 shake;
    } cases[] = {{"still", {0, 0}}, {"shaken", {14, -9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        auto scene = buildSampleScene(engine.world(), {0, 4, 2, true, true});
        Target t(1000, 1000);
        Camera cam = sampleCamera();
        t.renderer->drawFrame(engine.world(), cam, 1000, 1000);  // the background is cached
        SDL_FillRect(t.surface, nullptr, SDL_MapRGBA(t.surface->format, 255, 0, 255, 255));
        t.renderer->drawFrame(engine.world(), cam, 1000, 1000, c.shake);
        const SDL_Color bar{18, 14, 30, 255};  // the letterbox colour
        Viewport v = Viewport::fit(1000, 1000);
        for (int x : {2, static_cast<int>(v.offsetX) - 20,
                      static_cast<int>(v.offsetX + v.width()) + 20, 997})
            for (int y : {3, 500, 996}) {
                SDL_Color p = t.pixel(x, y);
                EXPECT_EQ(p.r, bar.r) << x << "," << y;
                EXPECT_EQ(p.g, bar.g) << x << "," << y;
                EXPECT_EQ(p.b, bar.b) << x << "," << y;
            }
        int magenta = 0;
        for (int y = 0; y < 1000; y += 4)
            for (int x = 0; x < 1000; x += 4) {
                SDL_Color p = t.pixel(x, y);
                magenta += p.r == 255 && p.g == 0 && p.b == 255;
            }
        EXPECT_EQ(magenta, 0) << "the old picture shows through";
    }
}

TEST(Screenshot, WritesAFullSizePng) {
    Engine engine;
    buildSampleScene(engine.world(), {1, 4, 2, true, true});
    engine.tick(1 / 60.f);
    auto file = (std::filesystem::temp_directory_path() /
                 ("ma_render_test_shot-" + std::to_string(getpid()) + ".png"))
                    .string();
    std::filesystem::remove(file);
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(renderScreenshot(engine.world(), sampleCamera(), file, w, h, err)) << err;
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    EXPECT_EQ(back->w, 1080);
    EXPECT_EQ(back->h, 1920);
    SDL_FreeSurface(back);
    std::filesystem::remove(file);
}

TEST(Screenshot, ReportsAnUnwritablePathAsASentence) {
    Engine engine;
    int w = 0, h = 0;
    std::string err;
    EXPECT_FALSE(renderScreenshot(engine.world(), "/nonexistent-dir/x/shot.png", w, h, err));
    EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
    EXPECT_FALSE(renderScreenshot(engine.world(), "", w, h, err));
    EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace ma::render
