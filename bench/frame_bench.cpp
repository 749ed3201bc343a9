// Frame time of the desktop renderer: one logic step plus one drawn frame of a busy battle
// (30 units, projectiles, effects, the full interface), in the same run:
// - on the software renderer with pictures kept at their drawn size (the software path);
// - on SDL's own software copies at 540 x 960, scaled up once to the target;
// - on the OpenGL renderer of a hidden window (the graphics card's path; Mesa's llvmpipe on a
//   machine without one), waited for every frame;
// and beside them a bare SDL loop drawing as many plain textured quads and texts, to show
// what the renderer itself costs. Reports p50 and p99 per frame.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/render/fonts.h"
#include "app/render/renderer.h"
#include "app/render/sample_scene.h"
#include "engine/engine.h"

namespace {

struct Surface {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    Surface(int w, int h) {
        SDL_Init(0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        sdl = SDL_CreateSoftwareRenderer(surface);
    }
    ~Surface() {
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
};

void reportPercentiles(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_BusyBattleFrame(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    ma::Engine engine;
    ma::render::SampleOptions o;
    o.unitsPerSide = 15;
    o.projectiles = 12;
    auto scene = ma::render::buildSampleScene(engine.world(), o);
    Surface target(w, h);
    ma::render::Renderer renderer(target.sdl, target.surface->format->format);
    renderer.setTargetSurface(target.surface);
    renderer.preload();
    ma::Camera cam = ma::render::sampleCamera();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.tick(ma::Engine::kFixedStep);
        ma::render::stepSampleScene(scene, engine.world(), ma::Engine::kFixedStep);
        renderer.drawFrame(engine.world(), cam, w, h);
        SDL_RenderPresent(target.sdl);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    state.counters["world_items"] = renderer.lastStats().worldItems;
    state.counters["ui_nodes"] = renderer.lastStats().uiNodes;
    state.counters["cached_MB"] =
        static_cast<double>(renderer.lastStats().bakedBytes) / (1024.0 * 1024.0);
    reportPercentiles(state, ms);
}
BENCHMARK(BM_BusyBattleFrame)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// SDL's own software copies (no kept pictures) at 540 x 960, scaled up once to the target.
void BM_BusyBattleFrameSdlSoftwareScaled(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    ma::Engine engine;
    ma::render::SampleOptions o;
    o.unitsPerSide = 15;
    o.projectiles = 12;
    auto scene = ma::render::buildSampleScene(engine.world(), o);
    Surface small(540, 960), target(w, h);
    ma::render::Renderer renderer(small.sdl, small.surface->format->format);
    renderer.useSdlCopies();
    renderer.preload();
    ma::Camera cam = ma::render::sampleCamera();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.tick(ma::Engine::kFixedStep);
        ma::render::stepSampleScene(scene, engine.world(), ma::Engine::kFixedStep);
        renderer.drawFrame(engine.world(), cam, 540, 960);
        SDL_RenderPresent(small.sdl);
        if (w != 540 || h != 960) SDL_BlitScaled(small.surface, nullptr, target.surface, nullptr);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    reportPercentiles(state, ms);
}
BENCHMARK(BM_BusyBattleFrameSdlSoftwareScaled)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// The graphics card's path: SDL's OpenGL renderer on a hidden window of the offscreen video
// driver. Reading one pixel back each frame waits until the frame is drawn.
void BM_BusyBattleFrameGl(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video driver");
        return;
    }
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!sdl) {
        state.SkipWithError("no OpenGL renderer");
        if (window) SDL_DestroyWindow(window);
        return;
    }
    {
        ma::Engine engine;
        ma::render::SampleOptions o;
        o.unitsPerSide = 15;
        o.projectiles = 12;
        auto scene = ma::render::buildSampleScene(engine.world(), o);
        ma::render::Renderer renderer(sdl);
        renderer.preload();
        ma::Camera cam = ma::render::sampleCamera();
        std::vector<double> ms;
        uint32_t px = 0;
        SDL_Rect one{0, 0, 1, 1};
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            engine.tick(ma::Engine::kFixedStep);
            ma::render::stepSampleScene(scene, engine.world(), ma::Engine::kFixedStep);
            renderer.drawFrame(engine.world(), cam, w, h);
            SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
            SDL_RenderPresent(sdl);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        reportPercentiles(state, ms);
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_BusyBattleFrameGl)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// The same number of things drawn with nothing but SDL: a full-screen background, one
// textured quad per world item, a rectangle per interface node and pre-made texts.
void BM_BareSdlBaseline(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Surface target(w, h);
    const int quads = 120, rects = 70, texts = 25;
    float unit = static_cast<float>(w) / 10;
    // The quad picture is made at the size it is drawn, so each quad is one plain copy: the
    // cheapest way the software renderer has to put a textured quad on screen.
    int side = static_cast<int>(unit);
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, 200, 120, 60, 200));
    SDL_Texture* tex = SDL_CreateTextureFromSurface(target.sdl, pic);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(pic);
    std::vector<SDL_Texture*> textTex;
    if (TTF_Font* f = ma::render::FontLibrary::instance().font(h / 40)) {
        for (int i = 0; i < texts; ++i) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(f, ("Label " + std::to_string(i)).c_str(),
                                                    SDL_Color{255, 255, 255, 255});
            if (s) {
                textTex.push_back(SDL_CreateTextureFromSurface(target.sdl, s));
                SDL_FreeSurface(s);
            }
        }
    }
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        SDL_SetRenderDrawColor(target.sdl, 40, 90, 40, 255);
        SDL_RenderClear(target.sdl);
        for (int i = 0; i < quads; ++i) {
            float x = static_cast<float>((i * 37) % 10) * unit,
                  y = static_cast<float>((i * 53) % 18) * unit;
            SDL_Rect r{static_cast<int>(x), static_cast<int>(y), side, side};
            SDL_RenderCopy(target.sdl, tex, nullptr, &r);
        }
        SDL_SetRenderDrawBlendMode(target.sdl, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < rects; ++i) {
            SDL_FRect r{static_cast<float>((i * 41) % w), static_cast<float>((i * 67) % h),
                        unit * 1.5f, unit * 0.4f};
            SDL_SetRenderDrawColor(target.sdl, 30, 30, 60, 200);
            SDL_RenderFillRectF(target.sdl, &r);
        }
        for (size_t i = 0; i < textTex.size(); ++i) {
            int tw = 0, th = 0;
            SDL_QueryTexture(textTex[i], nullptr, nullptr, &tw, &th);
            SDL_Rect r{static_cast<int>(i * 29) % w, static_cast<int>(i * 71) % h, tw, th};
            SDL_RenderCopy(target.sdl, textTex[i], nullptr, &r);
        }
        SDL_RenderPresent(target.sdl);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    for (auto* t : textTex) SDL_DestroyTexture(t);
    SDL_DestroyTexture(tex);
    reportPercentiles(state, ms);
}
BENCHMARK(BM_BareSdlBaseline)
    ->Args({1080, 1920})
    ->Args({540, 960})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
