// Frame time of the desktop renderer: one logic step plus one drawn frame of a busy battle
// (30 units, projectiles, effects, the full interface), in the same run, by path:
// - software: the software backend (pictures kept at their drawn size, laid by the band
//   pool) on SDL's software renderer;
// - sdl_copies_scaled: the graphics card's backend on SDL's software renderer at 540 x 960,
//   scaled up once to the target;
// - software_scaled (and _nearest): the software backend painting at the target's size
//   divided by the desktop's whole factor (render::paintFactor: 2 at 1080 x 1920, 1 at
//   540 x 960) and scaling the frame up once, bilinear (or each pixel repeated), as the
//   desktop window does; software_window_scaled the same into a window's surface, showing
//   only the parts the scale-up wrote anew, as the desktop window does;
// - gl: the graphics card's backend on the OpenGL renderer of a hidden window (Mesa's
//   llvmpipe on a machine without a card), waited for every frame;
// - bare_software and bare_gl: a bare SDL loop on the same two renderers drawing as many
//   plain textured quads, rectangles and texts, to show what the renderer itself costs;
// - software_window and bare_window: the software backend and the bare loop drawing into a
//   window's surface and showing it (the desktop game on a machine without a card), when
//   there is a display (run under `xvfb-run -s "-screen 0 1080x1920x24"`): what showing a
//   frame to the X server adds, which the other paths leave out.
// Reports p50 and p99 per frame, the first frame (the renderer's after its preload), and the
// process's processor time per frame on all its threads (llvmpipe's and the band pool's too),
// which a machine shared with other work disturbs less than the wall-clock figures.
// Run under `taskset` to give it fewer cores (bench/frame_cores.sh runs 1, 2, 4 and all):
// llvmpipe then draws with one thread per core given (none of its own on one core, where the
// calling thread draws), set through LP_NUM_THREADS unless the caller set it, so every path
// and its bare loop use the same cores.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/render/fonts.h"
#include "app/render/renderer.h"
#include "app/render/sample_scene.h"
#include "app/render/scale_up.h"
#include "engine/engine.h"
#include "engine/http_client.h"

namespace {

enum class Path {
    Software,
    SoftwareScaled,
    SoftwareScaledNearest,
    SdlCopiesScaled,
    Gl,
    BareSoftware,
    BareGl,
    SoftwareWindow,
    SoftwareWindowScaled,
    BareWindow
};

// What a frame is drawn into: a software renderer on a surface, the OpenGL renderer of a
// hidden window on the offscreen video driver, or a software renderer on the surface of a
// window on the display.
struct Target {
    enum class Kind { Surface, Gl, Window };
    SDL_Surface* surface = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    Kind kind;
    std::string why;  // when there is no renderer
    Target(int w, int h, Kind k) : kind(k) {
        if (kind == Kind::Surface) {
            SDL_Init(0);
            surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
            sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
            return;
        }
        if (kind == Kind::Window) {
            // Measured before the OpenGL paths, which leave the video driver set to offscreen.
            if (!std::getenv("DISPLAY")) {
                why = "no display (run under xvfb-run)";
                return;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            // As the desktop game on the software renderer: the surface goes to the X server
            // as it is, not through GL.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
            window = SDL_CreateWindow("bench", 0, 0, w, h, 0);
            SDL_PumpEvents();
            surface = window ? SDL_GetWindowSurface(window) : nullptr;
            if (surface && (surface->w != w || surface->h != h)) {
                why = "the display is smaller than the window";
                surface = nullptr;
            }
            sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
            return;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        // Naming the driver turns SDL's batching off; a window left to choose has it on.
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    }
    ~Target() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface && kind == Kind::Surface) SDL_FreeSurface(surface);
        if (window) SDL_DestroyWindow(window);
        if (kind == Kind::Window && window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    std::string unavailable() const {
        if (sdl) return {};
        return why.empty() ? std::string("no renderer: ") + SDL_GetError() : why;
    }
    static Kind kindOf(Path p) {
        if (p == Path::Gl || p == Path::BareGl) return Kind::Gl;
        if (p == Path::SoftwareWindow || p == Path::SoftwareWindowScaled || p == Path::BareWindow)
            return Kind::Window;
        return Kind::Surface;
    }
    /// Shows the frame; on OpenGL, reading one pixel back first waits until it is drawn; in
    /// a window, the surface is sent to the display, as the desktop loop does: all of it, or
    /// only `parts` when given.
    void finish(const std::vector<SDL_Rect>* parts = nullptr) {
        if (kind == Kind::Window) {
            SDL_PumpEvents();
            if (!parts)
                SDL_UpdateWindowSurface(window);
            else if (!parts->empty())
                SDL_UpdateWindowSurfaceRects(window, parts->data(),
                                             static_cast<int>(parts->size()));
            return;
        }
        if (window) {
            uint32_t px = 0;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
        }
        SDL_RenderPresent(sdl);
    }
};

class Frames {
public:
    virtual ~Frames() = default;
    /// Why frames cannot be drawn here, or empty.
    virtual std::string unavailable() const = 0;
    virtual void draw() = 0;
    virtual void count(benchmark::State&) const {}
};

// The busy battle through the renderer.
class BattleFrames : public Frames {
public:
    BattleFrames(Path path, int w, int h)
        : w_(w),
          h_(h),
          scaled_(path == Path::SdlCopiesScaled),
          target_(scaled_ ? 540 : w, scaled_ ? 960 : h, Target::kindOf(path)) {
        if (!target_.sdl) return;
        // The engine's HTTP client loads curl at its second poll, on a thread of its own: in
        // the game that happens on the home screen, long before a battle, and the bare loop
        // has no engine at all. A request that waits for the library loads it here, before
        // the frames measured (on one core the load would otherwise hold up the first ten).
        engine_.http().get("file:///dev/null", [](const ma::HttpResponse&) {});
        if (scaled_) big_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        ma::render::SampleOptions o;
        o.unitsPerSide = 15;
        o.projectiles = 12;
        scene_ = ma::render::buildSampleScene(engine_.world(), o);
        const bool paintSmaller = path == Path::SoftwareScaled ||
                                  path == Path::SoftwareScaledNearest ||
                                  path == Path::SoftwareWindowScaled;
        if (paintSmaller && ma::render::paintFactor(w, h) > 1) {
            // The desktop window's way on a large window: painted smaller, scaled up.
            filter_ = path == Path::SoftwareScaledNearest ? ma::render::ScaleFilter::Nearest
                                                          : ma::render::ScaleFilter::Smooth;
            smaller_ = std::make_unique<ma::render::ScaledFrame>(
                ma::render::paintFactor(w, h), w, h, target_.surface->format->format);
            if (smaller_->error().empty()) smaller_->renderer().preload();
            return;
        }
        renderer_ = std::make_unique<ma::render::Renderer>(
            target_.sdl, target_.surface ? target_.surface->format->format
                                         : static_cast<uint32_t>(SDL_PIXELFORMAT_UNKNOWN));
        if (scaled_) renderer_->useSdlCopies();
        if (path == Path::Software || path == Path::SoftwareWindow || paintSmaller)
            renderer_->setTargetSurface(target_.surface);
        renderer_->preload();
    }
    ~BattleFrames() override {
        smaller_.reset();
        renderer_.reset();
        if (big_) SDL_FreeSurface(big_);
    }
    std::string unavailable() const override {
        if (smaller_ && !smaller_->error().empty()) return smaller_->error();
        return target_.unavailable();
    }
    void draw() override {
        engine_.tick(ma::Engine::kFixedStep);
        ma::render::stepSampleScene(scene_, engine_.world(), ma::Engine::kFixedStep);
        if (smaller_) {
            smaller_->draw(engine_.world(), camera_);
            smaller_->scaleOnto(target_.surface, filter_);
            target_.finish(&smaller_->written());
            return;
        }
        renderer_->drawFrame(engine_.world(), camera_, scaled_ ? 540 : w_, scaled_ ? 960 : h_);
        target_.finish();
        if (big_) SDL_BlitScaled(target_.surface, nullptr, big_, nullptr);
    }
    void count(benchmark::State& state) const override {
        const ma::render::FrameStats& s =
            smaller_ ? smaller_->renderer().lastStats() : renderer_->lastStats();
        state.counters["world_items"] = s.worldItems;
        state.counters["ui_nodes"] = s.uiNodes;
        state.counters["cached_MB"] = static_cast<double>(s.bakedBytes) / (1024.0 * 1024.0);
    }

private:
    int w_, h_;
    bool scaled_;
    ma::Engine engine_;
    Target target_;
    SDL_Surface* big_ = nullptr;
    ma::render::SampleScene scene_;
    std::unique_ptr<ma::render::Renderer> renderer_;
    std::unique_ptr<ma::render::ScaledFrame> smaller_;
    ma::render::ScaleFilter filter_ = ma::render::ScaleFilter::Smooth;
    ma::Camera camera_ = ma::render::sampleCamera();
};

// The same number of things drawn with nothing but SDL: a full-screen background picture
// copied as it is (as the renderer copies its kept backdrop), one textured quad per world
// item, a rectangle per interface node and pre-made texts. The quad picture is made at the
// size it is drawn, so each quad is one plain copy: the cheapest way the renderer has to put
// a textured quad on screen.
class BareFrames : public Frames {
public:
    BareFrames(Path path, int w, int h) : w_(w), h_(h), target_(w, h, Target::kindOf(path)) {
        if (!target_.sdl) return;
        unit_ = static_cast<float>(w) / 10;
        side_ = static_cast<int>(unit_);
        SDL_Surface* pic =
            SDL_CreateRGBSurfaceWithFormat(0, side_, side_, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, 200, 120, 60, 200));
        quad_ = SDL_CreateTextureFromSurface(target_.sdl, pic);
        SDL_SetTextureBlendMode(quad_, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(pic);
        SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < h; ++y) {
            SDL_Rect row{0, y, w, 1};
            SDL_FillRect(
                back, &row,
                SDL_MapRGBA(back->format, 40, static_cast<uint8_t>(60 + y * 80 / h), 40, 255));
        }
        background_ = SDL_CreateTextureFromSurface(target_.sdl, back);
        SDL_SetTextureBlendMode(background_, SDL_BLENDMODE_NONE);
        SDL_FreeSurface(back);
        if (TTF_Font* f = ma::render::FontLibrary::instance().font(h / 40))
            for (int i = 0; i < kTexts; ++i)
                if (SDL_Surface* s = TTF_RenderUTF8_Blended(
                        f, ("Label " + std::to_string(i)).c_str(), SDL_Color{255, 255, 255, 255})) {
                    texts_.push_back(SDL_CreateTextureFromSurface(target_.sdl, s));
                    SDL_FreeSurface(s);
                }
    }
    ~BareFrames() override {
        for (auto* t : texts_) SDL_DestroyTexture(t);
        if (quad_) SDL_DestroyTexture(quad_);
        if (background_) SDL_DestroyTexture(background_);
    }
    std::string unavailable() const override { return target_.unavailable(); }
    void draw() override {
        SDL_Renderer* sdl = target_.sdl;
        SDL_RenderCopy(sdl, background_, nullptr, nullptr);
        for (int i = 0; i < kQuads; ++i) {
            float x = static_cast<float>((i * 37) % 10) * unit_,
                  y = static_cast<float>((i * 53) % 18) * unit_;
            SDL_Rect r{static_cast<int>(x), static_cast<int>(y), side_, side_};
            SDL_RenderCopy(sdl, quad_, nullptr, &r);
        }
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < kRects; ++i) {
            SDL_FRect r{static_cast<float>((i * 41) % w_), static_cast<float>((i * 67) % h_),
                        unit_ * 1.5f, unit_ * 0.4f};
            SDL_SetRenderDrawColor(sdl, 30, 30, 60, 200);
            SDL_RenderFillRectF(sdl, &r);
        }
        for (size_t i = 0; i < texts_.size(); ++i) {
            int tw = 0, th = 0;
            SDL_QueryTexture(texts_[i], nullptr, nullptr, &tw, &th);
            SDL_Rect r{static_cast<int>(i * 29) % w_, static_cast<int>(i * 71) % h_, tw, th};
            SDL_RenderCopy(sdl, texts_[i], nullptr, &r);
        }
        target_.finish();
    }

private:
    static constexpr int kQuads = 120, kRects = 70, kTexts = 25;
    int w_, h_;
    Target target_;
    float unit_ = 0;
    int side_ = 0;
    SDL_Texture* quad_ = nullptr;
    SDL_Texture* background_ = nullptr;
    std::vector<SDL_Texture*> texts_;
};

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_Frame(benchmark::State& state, Path path) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<Frames> frames;
    if (path == Path::BareSoftware || path == Path::BareGl || path == Path::BareWindow)
        frames = std::make_unique<BareFrames>(path, w, h);
    else
        frames = std::make_unique<BattleFrames>(path, w, h);
    if (std::string why = frames->unavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> ms;
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frames->draw();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    frames->count(state);
    if (ms.empty()) return;
    state.counters["cpu_ms"] = (processCpuMs() - cpu0) / static_cast<double>(ms.size());
    state.counters["first_ms"] = ms.front();
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1080, 1920})->Args({540, 960})->Unit(benchmark::kMillisecond)->Iterations(300);
}
BENCHMARK_CAPTURE(BM_Frame, software_window, Path::SoftwareWindow)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, software_window_scaled, Path::SoftwareWindowScaled)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, bare_window, Path::BareWindow)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, software, Path::Software)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, software_scaled, Path::SoftwareScaled)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, software_scaled_nearest, Path::SoftwareScaledNearest)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, bare_software, Path::BareSoftware)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, sdl_copies_scaled, Path::SdlCopiesScaled)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, gl, Path::Gl)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, bare_gl, Path::BareGl)->Apply(sizes);

// The cores this process may run on (taskset, a container), not the machine's.
int coresGiven() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = coresGiven();
    // Before any GL context: llvmpipe reads it when it starts.
    setenv("LP_NUM_THREADS", std::to_string(cores > 1 ? cores : 0).c_str(), 0);
    benchmark::AddCustomContext("cores", std::to_string(cores));
    benchmark::AddCustomContext("LP_NUM_THREADS", std::getenv("LP_NUM_THREADS"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
