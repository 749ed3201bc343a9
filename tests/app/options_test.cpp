/*
 * Checks how command line arguments and environment variables become an outcome: either run is
 * true and the options are filled in, or run is false with an exit code and a text in output or
 * error. The environment is passed in as a lookup function, so the tests use made-up variables and
 * the result does not depend on the machine. The folder for saved data is derived from those
 * variables unless an argument names one.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ma::app {
namespace {

EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
    // The map is captured by value, so the lookup stays valid after fakeEnv has returned. A name
    // that is not in it gives an empty string, so unset and empty look the same to the caller.
    return [vars](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}

// HOME is set here because without it, and without --data-dir, parsing fails for want of a folder
// and would hide what a test is about.
ParseOutcome parse(std::vector<std::string> args) {
    return parseOptions(args, fakeEnv({{"HOME", "/home/player"}}));
}

TEST(Options, DefaultsAndEveryOption) {
    auto d = parse({});
    ASSERT_TRUE(d.run);
    EXPECT_FALSE(d.options.headless);
    // Built from the HOME that parse supplies, as XDG_DATA_HOME is unset.
    EXPECT_EQ(d.options.dataDir, "/home/player/.local/share/merge-arena");
    EXPECT_EQ(d.options.seed, 1u);
    EXPECT_FALSE(d.options.now);
    EXPECT_DOUBLE_EQ(d.options.afterSeconds, 4);
    EXPECT_EQ(d.options.renderer, "auto");
    EXPECT_FALSE(d.options.fullSizePainting);
    EXPECT_EQ(d.options.windowWidth, 540);
    EXPECT_EQ(d.options.windowHeight, 960);

    auto o = parse({"--headless",
                    "--driver",
                    "--data-dir",
                    "/tmp/x",
                    "--seed",
                    "18446744073709551615",
                    "--now",
                    "2026-12-23T10:00:00",
                    "--probe-url",
                    "http://127.0.0.1:9/",
                    "--remote-config",
                    "file:///tmp/rc.json",
                    "--track-url",
                    "https://example.invalid/api/user/event",
                    "--screenshot",
                    "shot.png",
                    "--after",
                    "2.5",
                    "--no-internet-gate",
                    "--renderer",
                    "software",
                    "--full-size-painting",
                    "--window-size",
                    "1080x1920"});
    ASSERT_TRUE(o.run) << o.error;
    EXPECT_TRUE(o.options.headless);
    EXPECT_TRUE(o.options.driver);
    EXPECT_EQ(o.options.dataDir, "/tmp/x");
    // 2^64 - 1, the largest seed. A detour through a signed or floating-point number would change
    // it or refuse it.
    EXPECT_EQ(o.options.seed, 18446744073709551615ull);
    // now is optional, so it must be known to hold a value before it is dereferenced below.
    ASSERT_TRUE(o.options.now);
    EXPECT_EQ(o.options.now->toText(), "2026-12-23T10:00:00");
    EXPECT_EQ(o.options.probeUrl, "http://127.0.0.1:9/");
    EXPECT_EQ(o.options.remoteConfigUrl, "file:///tmp/rc.json");
    EXPECT_EQ(o.options.trackUrl, "https://example.invalid/api/user/event");
    EXPECT_EQ(o.options.screenshotFile, "shot.png");
    EXPECT_DOUBLE_EQ(o.options.afterSeconds, 2.5);
    EXPECT_TRUE(o.options.noInternetGate);
    EXPECT_EQ(o.options.renderer, "software");
    EXPECT_TRUE(o.options.fullSizePainting);
    EXPECT_EQ(o.options.windowWidth, 1080);
    EXPECT_EQ(o.options.windowHeight, 1920);
}

TEST(Options, VersionAndHelpExitAtOnceWithoutError) {
    auto v = parse({"--version"});
    // run is false here without anything being wrong: the exit code is 0 and the text goes to
    // output, whereas a bad option gives code 2 and fills error.
    EXPECT_FALSE(v.run);
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.output, "merge-arena 0.1.0\n");
    auto h = parse({"--help"});
    EXPECT_FALSE(h.run);
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_NE(h.output.find("--no-internet-gate"), std::string::npos);
    EXPECT_TRUE(h.error.empty());
}

TEST(Options, BadOptionsGiveASentenceAndExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--seed"}, "--seed"},
        {{"--seed", "-3"}, "--seed"},
        {{"--seed", "12x"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--now", "2026-02-30T10:00:00"}, "--now"},
        {{"--now", "2026-12-23"}, "--now"},
        {{"--now", "tomorrow"}, "--now"},
        {{"--after", "-1"}, "--after"},
        {{"--after", "nan"}, "--after"},
        {{"--after", "1e9"}, "--after"},
        {{"--data-dir", ""}, "--data-dir"},
        {{"--probe-url", "ftp://x"}, "--probe-url"},
        {{"--track-url", "file:///tmp/t"}, "--track-url"},
        {{"--remote-config", "rc.json"}, "--remote-config"},
        {{"--renderer", "vulkan"}, "--renderer"},
        {{"--window-size", "540"}, "--window-size"},
        {{"--window-size", "540x960x2"}, "--window-size"},
        {{"--window-size", "100x100"}, "--window-size"},
        {{"--window-size", "540x960 "}, "--window-size"},
        {{"extra"}, "extra"},
    };
    for (auto& c : cases) {
        auto o = parse(c.args);
        EXPECT_FALSE(o.run) << c.args[0];
        EXPECT_EQ(o.exitCode, 2) << c.args[0];
        // The sentence must name the option or argument at fault, so the player knows which one to
        // correct.
        EXPECT_NE(o.error.find(c.mentions), std::string::npos) << o.error;
        EXPECT_TRUE(o.output.empty());
    }
}

TEST(Options, DataFolderFollowsTheBaseDirectoryRules) {
    // XDG_DATA_HOME wins over HOME when it is an absolute path. A relative one is passed over, and
    // the folder falls back to .local/share under HOME.
    EXPECT_EQ(defaultDataDir(fakeEnv({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}})),
              "/data/merge-arena");
    EXPECT_EQ(defaultDataDir(fakeEnv({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/p"}})),
              "/home/p/.local/share/merge-arena");
    // With neither variable there is no folder to give. The empty result is what makes
    // parseOptions end with code 2 below, unless --data-dir names a folder.
    EXPECT_EQ(defaultDataDir(fakeEnv({})), "");
    auto o = parseOptions(std::vector<std::string>{}, fakeEnv({}));
    EXPECT_EQ(o.exitCode, 2) << "no home and no --data-dir: nowhere to save";
    EXPECT_TRUE(parseOptions({"--data-dir", "/x"}, fakeEnv({})).run);
}

}  // namespace
}  // namespace ma::app
