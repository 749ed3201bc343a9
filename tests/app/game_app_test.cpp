/*
 * Drives a GameApp frame by frame, either directly with step or through runTimed, and reads the
 * effects back from the engine it owns: options, calendar, key-value store and application events.
 * Handlers and hooks are set on that engine before the run, since the run itself delivers quit and
 * takes the picture. The expected numbers rest on 60 frames to one second of game time.
 */
#include "app/game_app.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/headless_runner.h"
#include "engine/log.h"

namespace ma::app {
namespace {

TEST(GameApp, BuildsTheEngineFromTheOptionsAndInstallsOnce) {
    AppOptions o;
    o.seed = 42;
    o.now = DateTime::fromCivil(2026, 1, 2, 3, 4, 5);
    o.noInternetGate = true;
    int installs = 0;
    GameApp app(o, [&](Engine& eng, const AppOptions& seen) {
        ++installs;
        EXPECT_EQ(seen.seed, 42u);
        EXPECT_EQ(&eng, &Engine::current());
    });
    EXPECT_EQ(app.engine().options().seed, 42u);
    EXPECT_EQ(app.engine().calendar().now().toText(), "2026-01-02T03:04:05");
    EXPECT_EQ(app.engine().store().getInt(kSkipInternetGateKey), 1);
    // The constructor only builds the engine; the install callback waits for the first step and is
    // not repeated by the second.
    EXPECT_EQ(installs, 0);
    app.step(60);
    app.step(60);
    EXPECT_EQ(installs, 1);
    // 120 frames at 60 to the second make 2 seconds, which also moves the calendar from 03:04:05
    // to 03:04:07. 1/60 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(app.time(), 2.0, 1e-4);
    EXPECT_EQ(app.engine().calendar().now().toText(), "2026-01-02T03:04:07");
}

TEST(GameApp, WithoutTheOptionTheGateSettingIsLeftAlone) {
    GameApp app(AppOptions{}, nullptr);
    EXPECT_FALSE(app.engine().store().hasKey(kSkipInternetGateKey));
}

TEST(GameApp, LifecycleReachesSubscribersAndNothingRunsAfterQuit) {
    GameApp app(AppOptions{}, nullptr);
    std::vector<std::string> log;
    app.engine().appEvents().onPause([&](bool p) { log.push_back(p ? "pause" : "resume"); });
    app.engine().appEvents().onQuit([&] { log.push_back("quit"); });
    app.pause();
    EXPECT_TRUE(app.paused());
    app.resume();
    app.quit();
    // The second quit must not reach the handler again, and the ten frames asked for afterwards
    // are not counted.
    app.quit();
    app.step(10);
    EXPECT_EQ(log, (std::vector<std::string>{"pause", "resume", "quit"}));
    EXPECT_EQ(app.frameCount(), 0);
}

TEST(HeadlessRun, RunsTheGivenGameTimeThenQuits) {
    log::setStderrEnabled(false);
    AppOptions o;
    o.afterSeconds = 1.5;
    GameApp app(o, nullptr);
    int quits = 0;
    app.engine().appEvents().onQuit([&] { ++quits; });
    std::ostringstream err;
    EXPECT_EQ(runTimed(app, o, err), 0);
    // 1.5 seconds at 60 frames each.
    EXPECT_EQ(app.frameCount(), 90);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(err.str().empty());
    log::setStderrEnabled(true);
}

TEST(HeadlessRun, AScreenshotGoesThroughTheRendererHookOrFailsClearly) {
    AppOptions o;
    o.afterSeconds = 0.5;
    o.screenshotFile = "out.png";
    {
        GameApp app(o, nullptr);
        std::ostringstream err;
        // With no screenshot hook set, the run ends with exit code 1 and a sentence on the error
        // stream.
        EXPECT_EQ(runTimed(app, o, err), 1);
        EXPECT_NE(err.str().find("screenshots are not available"), std::string::npos);
        EXPECT_TRUE(app.quitted()) << "the quit handlers run even when the picture fails";
    }
    GameApp app(o, nullptr);
    int64_t shotAtFrame = -1;
    app.engine().driverHooks().screenshot = [&](const std::string& file, int& w, int& h,
                                                std::string&) {
        EXPECT_EQ(file, "out.png");
        shotAtFrame = app.frameCount();
        w = 1080;
        h = 1920;
        return true;
    };
    std::ostringstream err;
    EXPECT_EQ(runTimed(app, o, err), 0);
    // 0.5 seconds make 30 frames, so the picture is taken after the last of them.
    EXPECT_EQ(shotAtFrame, 30);
}

}  // namespace
}  // namespace ma::app
