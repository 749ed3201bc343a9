#include "app/desktop/desktop_loop.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

#include "app/desktop/haptics.h"
#include "app/render/sample_scene.h"
#include "app/render/scale_up.h"
#include "app/render/screenshot.h"

namespace ma::desktop {
namespace {

TEST(DesktopLoop, RunsTheGameAndWritesTheScreenshotAfterTheGameTimeAsked) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    Engine engine;
    render::buildSampleScene(engine.world(), {2, 4, 2, true, true});
    auto file = (std::filesystem::temp_directory_path() /
                 ("ma_desktop_loop_shot-" + std::to_string(getpid()) + ".png"))
                    .string();
    std::filesystem::remove(file);
    DesktopOptions o;
    o.sound = true;
    o.screenshotFile = file;
    o.screenshotAfter = 0.1;
    int quits = 0;
    o.onQuit = [&] { ++quits; };
    EXPECT_EQ(runDesktopLoop(engine, o), 0);
    EXPECT_GE(engine.world().time(), 0.1 - 1e-6);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(quits, 1) << "quit handlers run when the window goes";
    std::filesystem::remove(file);
}

// The RGBA pixels of a PNG file, empty when it cannot be read.
std::vector<uint32_t> readPng(const std::string& file, int& w, int& h) {
    std::vector<uint32_t> out;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return out;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return out;
    w = rgba->w;
    h = rgba->h;
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * w],
                    static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(w) * 4);
    SDL_FreeSurface(rgba);
    return out;
}

// A 1080 x 1920 window on the software renderer without sound (the dummy drivers set), and
// a PNG file name of this test process under `stem`.
DesktopOptions largeSoftwareWindow() {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    DesktopOptions o;
    o.sound = false;
    o.width = 1080;
    o.height = 1920;
    o.renderer = RendererChoice::Software;
    return o;
}
std::string tempPng(const std::string& stem) {
    return (std::filesystem::temp_directory_path() /
            (stem + "-" + std::to_string(getpid()) + ".png"))
        .string();
}

// A large window on the software renderer paints half its size and scales it up; its
// screenshot is the picture shown: the scale-up of the frame painted at half size (or, with
// full-size painting asked for, the full-size frame), and clearly not the other one. A
// still scene, so the window's frames and the stills drawn beside it show the same; the
// stills are drawn with alpha and the window without, which moves a blend by a level or
// two here and there.
TEST(DesktopLoop, TheScreenshotOfALargeWindowIsThePictureItShows) {
    for (bool fullSize : {false, true}) {
        SCOPED_TRACE(fullSize ? "full size" : "half size, scaled up");
        DesktopOptions o = largeSoftwareWindow();
        Engine engine;
        render::buildSampleScene(engine.world(), {1, 6, 0, true, false});
        const std::string file = tempPng("ma_desktop_loop_large");
        std::filesystem::remove(file);
        o.fullSizePainting = fullSize;
        o.screenshotFile = file;
        o.screenshotAfter = 0.05;
        ASSERT_EQ(runDesktopLoop(engine, o), 0);
        int w = 0, h = 0;
        std::vector<uint32_t> shown = readPng(file, w, h);
        std::filesystem::remove(file);
        ASSERT_EQ(w, 1080);
        ASSERT_EQ(h, 1920);
        // The same frame as stills: painted at half size and scaled up, and at full size.
        std::vector<uint32_t> scaled(static_cast<size_t>(w) * h), full;
        for (int factor : {2, 1}) {
            int sw = 1080 / factor, sh = 1920 / factor, pw = 0, ph = 0;
            std::string err;
            ASSERT_TRUE(renderScreenshot(engine.world(), engine.camera(), file, sw, sh, err))
                << err;
            std::vector<uint32_t> painted = readPng(file, pw, ph);
            std::filesystem::remove(file);
            ASSERT_EQ(pw, sw);
            ASSERT_EQ(ph, sh);
            if (factor == 1) {
                full = painted;
                continue;
            }
            render::BandPool pool(1);
            render::scaleUp(pool, {painted.data(), pw, ph, pw}, {scaled.data(), w, h, w}, 2,
                            render::ScaleFilter::Smooth);
        }
        // Pixels whose colour differs by more than 12 levels in a channel.
        auto apart = [&](const std::vector<uint32_t>& other) {
            long n = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                for (int c = 0; c < 24; c += 8)
                    if (std::abs(static_cast<int>((shown[i] >> c) & 0xffu) -
                                 static_cast<int>((other[i] >> c) & 0xffu)) > 12) {
                        ++n;
                        break;
                    }
            return n;
        };
        const std::vector<uint32_t>& same = fullSize ? full : scaled;
        const std::vector<uint32_t>& other = fullSize ? scaled : full;
        EXPECT_EQ(apart(same), 0);
        EXPECT_GT(apart(other), w * h / 100) << "the two ways of painting should differ";
    }
}

// Under a driver, its screenshot without a size (or at the window's) is the window's own
// picture, drawn and shown then; another size is the offscreen still as before, and once
// the window is closed the hook is the offscreen one again.
TEST(DesktopLoop, TheDriversScreenshotIsTheWindowsPictureWhileItIsOpen) {
    DesktopOptions o = largeSoftwareWindow();
    o.externalTime = true;
    Engine engine;
    render::buildSampleScene(engine.world(), {1, 4, 0, true, false});
    installScreenshotHook(engine);
    const std::string file = tempPng("ma_desktop_loop_driver");
    struct Shot {
        int askW, askH, gotW, gotH;
        bool ok;
    } shots[] = {{0, 0, 0, 0, false}, {1080, 1920, 0, 0, false}, {540, 960, 0, 0, false}};
    int frames = 0;
    o.onFrame = [&] {
        if (++frames == 3)
            for (Shot& s : shots) {
                s.gotW = s.askW;
                s.gotH = s.askH;
                std::string err;
                s.ok = engine.driverHooks().screenshot(file, s.gotW, s.gotH, err);
                EXPECT_TRUE(s.ok) << err;
            }
        return frames < 4;
    };
    ASSERT_EQ(runDesktopLoop(engine, o), 0);
    std::filesystem::remove(file);
    for (const Shot& s : shots) {
        SCOPED_TRACE(::testing::Message() << "asked " << s.askW << " x " << s.askH);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.gotW, s.askW == 540 ? 540 : 1080);
        EXPECT_EQ(s.gotH, s.askW == 540 ? 960 : 1920);
    }
    // Closed, the driver's screenshot is the offscreen still again: 1080 x 1920 by default,
    // drawn with no window to show it.
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(engine.driverHooks().screenshot(file, w, h, err)) << err;
    std::filesystem::remove(file);
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
}

// Resized across the sizes where the factor changes (twice, none, twice again, three
// times), the window is drawn at every size and its picture has the window's new size.
TEST(DesktopLoop, AResizedWindowIsPaintedAtItsNewSize) {
    DesktopOptions o = largeSoftwareWindow();
    o.externalTime = true;
    Engine engine;
    render::buildSampleScene(engine.world(), {1, 4, 2, true, true});
    const std::string file = tempPng("ma_desktop_loop_resized");
    const struct { int w, h; } sizes[] = {{700, 1200}, {1080, 1920}, {1620, 2880}, {540, 960}};
    std::vector<std::pair<int, int>> shots;
    int frames = 0;
    o.onFrame = [&] {
        ++frames;
        SDL_Window* window = nullptr;
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        if (!window) return false;
        const size_t step = static_cast<size_t>(frames / 3) - 1;
        if (frames % 3 == 0) {
            // The picture of the size set three frames before, then the next size.
            int w = 0, h = 0;
            std::string err;
            EXPECT_TRUE(engine.driverHooks().screenshot(file, w, h, err)) << err;
            shots.emplace_back(w, h);
            if (step < std::size(sizes)) SDL_SetWindowSize(window, sizes[step].w, sizes[step].h);
        }
        return frames < 3 * static_cast<int>(std::size(sizes) + 1);
    };
    ASSERT_EQ(runDesktopLoop(engine, o), 0);
    std::filesystem::remove(file);
    ASSERT_EQ(shots.size(), std::size(sizes) + 1);
    EXPECT_EQ(shots[0], std::make_pair(1080, 1920));
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(shots[i + 1], std::make_pair(sizes[i].w, sizes[i].h)) << "size " << i;
}

TEST(DesktopLoop, UnderAScriptGameTimeMovesOnlyWhenTheScriptStepsIt) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    Engine engine;
    render::buildSampleScene(engine.world(), {2, 4, 2, true, true});
    DesktopOptions o;
    o.sound = false;
    o.externalTime = true;
    int frames = 0, quits = 0;
    o.onFrame = [&] {
        ++frames;
        if (frames == 5) engine.tick(Engine::kFixedStep);  // the script's one step
        SDL_Delay(5);  // wall time passes between frames, as it does in a real window
        return frames < 30;
    };
    o.onQuit = [&] { ++quits; };
    EXPECT_EQ(runDesktopLoop(engine, o), 0);
    EXPECT_EQ(frames, 30) << "the loop closes the window once the hook says so";
    EXPECT_NEAR(engine.world().time(), Engine::kFixedStep, 1e-9);
    EXPECT_EQ(quits, 1);
}

// The loop waits out the rest of a frame itself unless showing it waits for the display:
// SDL's software renderer reports vsync it does not have, and the window on it would
// otherwise draw frames as fast as the processor goes.
TEST(DesktopLoop, OnlyAPresentThatWaitsForTheDisplayPacesTheFrames) {
    struct Case {
        uint32_t flags;
        bool waits;
    } cases[] = {
        {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC, true},
        {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE, true},
        {SDL_RENDERER_ACCELERATED, false},
        {SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE, false},
        {SDL_RENDERER_SOFTWARE, false},
        {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presentWaitsForDisplay(c.flags), c.waits) << std::hex << c.flags;
    // What SDL itself reports for its software renderer asked for vsync, on a window of the
    // dummy driver as the game's window would be.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("pace", 0, 0, 90, 160, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* sdl =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);
    EXPECT_FALSE(presentWaitsForDisplay(info.flags)) << std::hex << info.flags;
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(DesktopLoop, WithoutADisplayItSaysHowToRunAndFails) {
    const char* saved = SDL_getenv("SDL_VIDEODRIVER");
    std::string keep = saved ? saved : "";
    SDL_setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    Engine engine;
    DesktopOptions o;
    o.maxFrames = 1;
    EXPECT_EQ(runDesktopLoop(engine, o), 2);
    SDL_setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
    std::string msg = noDisplayMessage("x");
    EXPECT_NE(msg.find("xvfb-run -a ./build/merge-arena"), std::string::npos);
    EXPECT_NE(msg.find("--headless"), std::string::npos);
}

TEST(ShakeHaptics, ABuzzShakesThePictureBrieflyThenSettles) {
    ShakeHaptics h;
    EXPECT_EQ(h.offset(), Vec2(0, 0));
    h.vibrate(20);
    h.update(1 / 60.f);
    Vec2 o = h.offset();
    EXPECT_GT(std::fabs(o.x) + std::fabs(o.y), 0.5f);
    for (int i = 0; i < 60; ++i) h.update(1 / 60.f);
    EXPECT_FALSE(h.shaking());
    EXPECT_EQ(h.offset(), Vec2(0, 0));
    h.vibrate(0);
    EXPECT_FALSE(h.shaking());
}

// A virtual game controller stands in for a plugged-in gamepad: a buzz reaches its motors,
// and after it is unplugged nothing is sent to it any more.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

int SDLCALL recordRumble(void* user, Uint16 low, Uint16 high) {
    auto* log = static_cast<RumbleLog*>(user);
    if (low == 0 && high == 0) return 0;  // SDL stopping the effect when it expires
    ++log->calls;
    log->low = low;
    log->high = high;
    return 0;
}

TEST(ShakeHaptics, ABuzzRumblesAPluggedInGamepadUntilItIsUnplugged) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    RumbleLog log;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.userdata = &log;
    desc.Rumble = recordRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    {
        ShakeHaptics h;
        h.addController(index);
        h.vibrate(20);
        EXPECT_EQ(log.calls, 1);
        EXPECT_GT(log.low, 0);
        EXPECT_GT(log.high, 0);
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        h.removeController(id);
        h.vibrate(20);
        EXPECT_EQ(log.calls, 1) << "an unplugged pad is no longer driven";
        EXPECT_TRUE(h.shaking()) << "the picture still shakes without a pad";
    }
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace ma::desktop
