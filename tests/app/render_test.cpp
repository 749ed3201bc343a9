#include <SDL.h>
#ifdef MA_HAVE_SDL_IMAGE
#include <SDL_image.h>
#endif
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/render/renderer.h"
#include "app/render/sample_scene.h"
#include "app/render/screenshot.h"
#include "app/render/unit_art.h"
#include "engine/engine.h"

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

TEST(Screenshot, WritesAFullSizePng) {
    Engine engine;
    buildSampleScene(engine.world(), {1, 4, 2, true, true});
    engine.tick(1 / 60.f);
    auto file = (std::filesystem::temp_directory_path() / "ma_render_test_shot.png").string();
    std::filesystem::remove(file);
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(renderScreenshot(engine.world(), sampleCamera(), file, w, h, err)) << err;
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
#ifdef MA_HAVE_SDL_IMAGE
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    EXPECT_EQ(back->w, 1080);
    EXPECT_EQ(back->h, 1920);
    SDL_FreeSurface(back);
#endif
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
