#include "app/desktop/desktop_loop.h"

#include <SDL.h>
#include <gtest/gtest.h>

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
    auto file = (std::filesystem::temp_directory_path() / "ma_desktop_loop_shot.png").string();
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

}  // namespace
}  // namespace ma::desktop
