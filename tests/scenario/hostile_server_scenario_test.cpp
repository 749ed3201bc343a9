// The whole game booting against a remote configuration server that misbehaves: the boot
// finishes, play goes on, the log says why, and nothing of the bad answer reaches the save.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "scenario/scenario_session.h"
#include "services/local_remote_config_service.h"
#include "support/local_http_server.h"

namespace ma::scenario {
namespace {

// One bad answer to try: name becomes the suffix of the test's name, path picks the route handed
// to the game as its configuration URL, and logged is a piece of text that must turn up in the
// debug log.
struct HostileCase {
    const char* name;
    const char* path;
    const char* logged;
};

class HostileRemoteConfig : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRemoteConfig, TheGameBootsAndPlaysOnItsStoredConfiguration) {
    testing_support::LocalHttpServer server;
    // Atomic because the handlers run on the server's own threads while the test reads the count
    // here.
    std::atomic<size_t> sent{0};
    server.server.set_keep_alive_max_count(1);
    server.server.Get("/probe", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("ok", "text/plain");
    });
    server.server.Get("/deep", [](const httplib::Request&, httplib::Response& r) {
        // The brackets balance, so this is well-formed JSON of 200,000 bytes. That is under the
        // 524,288-byte limit named below, which leaves the nesting depth as the reason to refuse
        // it.
        r.set_content(std::string(100000, '[') + std::string(100000, ']'), "application/json");
    });
    server.server.Get("/huge", [&sent](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider(
            "application/json", [&sent](size_t, httplib::DataSink& sink) {
                static const std::string block = "{\"Logic\":\"" + std::string(64 * 1024, 'x');
                // A block is 65,536 + 10 bytes, so a client that read everything would get 800
                // blocks before the body ends.
                if (sent >= 50u * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                // A failed write means the client has gone: returning false ends the answer, and
                // the block isn't counted.
                if (!sink.write(block.data(), block.size())) return false;
                sent += block.size();
                return true;
            });
    });
    ASSERT_TRUE(server.start());
    TempDir dir;
    Session s({.dataDir = dir.str(),
               .probeUrl = server.url("/probe"),
               .remoteConfigUrl = server.url(GetParam().path)});
    s.prefs(laterStage(3, "1000", strongBoard()));
    bool logged = false;
    // Frames go on while the answer is on its way (the boot waits for nothing).
    for (int i = 0; i < 1000 && !logged; ++i) {
        s.frames(1);
        // The request runs in real time, so the loop sleeps as well: 1000 rounds of at least 2 ms
        // give it two seconds or more.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const json events = s.events();
        for (const auto& line : events["debug_log"])
            if (line.get<std::string>().find(GetParam().logged) != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged) << "the log says why the configuration was refused: "
                        << s.events()["debug_log"].dump().substr(0, 3000);
    s.step(4);
    EXPECT_EQ(s.state()["scene"], "GameScene") << "the boot finished";
    s.tap("HomeState/ButtonBuy[1]");
    s.tap("UIController/ButtonStart");
    EXPECT_TRUE(s.stepUntilDone()) << "play goes on";
    EXPECT_TRUE(s.pref(LocalRemoteConfigService::kStoreKey).is_null())
        << "nothing of the answer is stored";
    s.send({{"cmd", "app"}, {"event", "quit"}});
    EXPECT_LT(std::filesystem::file_size(dir.path() / "save.db"), 1u << 20);
    // The margin over the 524,288-byte limit leaves room for blocks already written into socket
    // buffers when the client hangs up. In the /deep case the count stays 0.
    EXPECT_LT(sent.load(), 16u * 1024 * 1024) << "the 50 MB answer was stopped early";
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileRemoteConfig,
                         ::testing::Values(HostileCase{"DeepJson", "/deep", "deeper than 256"},
                                           HostileCase{"HugeBody", "/huge",
                                                       "larger than 524288 bytes"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ma::scenario
