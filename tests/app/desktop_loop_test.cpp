#include "app/desktop/desktop_loop.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/desktop/haptics.h"
#include "app/render/sample_scene.h"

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
