// What the game reports and asks of the outside while it is played: interstitial pacing,
// the analytics catalogue, the tracking posts and the connectivity gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "scenario/scenario_session.h"
#include "support/local_http_server.h"

namespace ma::scenario {
namespace {

using testing_support::LocalHttpServer;

/// Loses a stage at once (the board is empty) and leaves the defeat popup with Continue.
void loseAndContinue(Session& s) {
    // The tap goes straight from the home screen, so a caller must have stepped past start-up
    // first. The ASSERT below ends only this helper when it fails; the calling test runs on.
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilShown("UIController/Lose", 3));
    // The defeat is already on screen here; the wait lets the popup's Continue button become ready
    // before it is pressed.
    s.step(3.5);
    s.tap("UIController/LosePopup/ButtonContinue");
    s.step(2.5);
}

// The count lives in the process-wide ad service. Session's constructor sets it back to 0, so it
// covers this session alone.
int interstitials(Session& s) {
    return s.ads()["interstitials_shown"].get<int>();
}

// `level` is the saved, zero-based stage: 2 is the stage the player sees as Stage 3. `expected` is
// the number of interstitials after one defeat.
struct PacingCase {
    const char* name;
    int level;
    int expected;
};

class InterstitialLevelScenario : public ::testing::TestWithParam<PacingCase> {};

TEST_P(InterstitialLevelScenario, LeavingAResultShowsOneFromTheThirdStage) {
    Session s;
    // The save is written before the test steps a frame, and without a board, which is what makes
    // the defeat immediate.
    s.prefs(laterStage(GetParam().level, "1000"));
    s.step(4);
    loseAndContinue(s);
    EXPECT_EQ(interstitials(s), GetParam().expected);
}

// The cases sit on both sides of the limit: Level 1 shows none and Level 2 shows one, while Level
// 19 checks that later stages still do. The last argument turns each case's name into the test's
// suffix, so names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Ads, InterstitialLevelScenario,
                         ::testing::Values(PacingCase{"Stage2", 1, 0}, PacingCase{"Stage3", 2, 1},
                                           PacingCase{"Stage20", 19, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count is checked after each defeat, so every step shows either one more interstitial or
// none. Only stepped game time separates the defeats.
TEST(ServicesScenario, InterstitialsKeepTheirCooldown) {
    Session s;
    s.prefs(laterStage(4, "1000"));
    s.step(4);
    loseAndContinue(s);
    ASSERT_EQ(interstitials(s), 1);
    loseAndContinue(s);  // about ten seconds later
    EXPECT_EQ(interstitials(s), 1);
    // From the first press on Continue to the third, at least 2.5 + 3.5 + 2.5 + 60 + 3.5 = 72
    // seconds are stepped, against less than ten between the first and the second.
    s.step(60);
    loseAndContinue(s);
    EXPECT_EQ(interstitials(s), 2);
    // With no fill nothing is shown and the next ready one still may be.
    s.ads({{"interstitial", "none"}});
    // A long wait again, so that the cooldown cannot be the reason why the count stays at 2.
    s.step(61);
    loseAndContinue(s);
    EXPECT_EQ(interstitials(s), 2);
}

// The parameters are compared whole: an event matches only if its single parameter is "stage" with
// this text. An extra parameter or a numeric stage would not match.
bool hasEvent(const json& events, const std::string& name, const std::string& stage) {
    for (const auto& e : events["analytics"])
        if (e["name"] == name && e["params"] == json::array({json::array({"stage", stage})}))
            return true;
    return false;
}

TEST(ServicesScenario, AnalyticsNameTheStageAtEachMoment) {
    Session s;
    s.step(4);
    // Reading with `true` empties the journal, so each later check sees only what was reported
    // since. A new player's Level 0 is reported as stage "1".
    json ev = s.events(true);
    EXPECT_TRUE(hasEvent(ev, "Start", "1"));
    EXPECT_EQ(ev["properties"]["stage_user"], "1");
    EXPECT_FALSE(hasEvent(ev, "Defeated", "1"));

    s.tap("UIController/ButtonStart");
    s.step(1);
    EXPECT_TRUE(s.events()["analytics"].empty()) << "nothing while the battle runs";
    ASSERT_TRUE(s.stepUntilDone());
    // The new player's lone unit loses this fight, so Defeated is expected and Victory is not.
    ev = s.events(true);
    EXPECT_TRUE(hasEvent(ev, "Defeated", "1"));
    EXPECT_FALSE(hasEvent(ev, "Victory", "1"));
    EXPECT_FALSE(hasEvent(ev, "Start", "1"));
    s.step(3.5);
    s.tap("UIController/LosePopup/ButtonContinue");
    s.step(3);
    EXPECT_TRUE(hasEvent(s.events(true), "Start", "1")) << "a replay starts the stage again";
}

TEST(ServicesScenario, AVictoryOfALaterStageIsReported) {
    Session s;
    s.prefs(laterStage(3, "1000", strongBoard()));
    s.step(4);
    // Drops the events of start-up, so that what is read after the battle belongs to the battle.
    s.events(true);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    json ev = s.events(true);
    EXPECT_TRUE(hasEvent(ev, "Victory", "4"));
    EXPECT_FALSE(hasEvent(ev, "Defeated", "4"));
    // Stops the test before back() is called on an empty array. Only the last tracking entry is
    // checked, so earlier ones may exist.
    ASSERT_FALSE(ev["tracking"].empty());
    EXPECT_EQ(ev["tracking"].back()["name"], "s4");
    EXPECT_EQ(ev["tracking"].back()["value"], "win");
}

/// Requests received by a local test server, read from the test's thread.
struct Received {
    // Guards `bodies`, which the server's thread fills while the test's thread reads it.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> bodies;  ///< content type, body
    // Takes the lock itself, so it must not be called by a thread that already holds `mutex`.
    size_t size() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
};

/// Steps the game (the HTTP layer completes on frames) until `done` or a bound of frames.
template <class Pred>
bool stepUntil(Session& s, Pred done) {
    // The condition is tested before each frame, so one that already holds costs no frame. The
    // sleep gives the server's threads real time to answer, since stepped frames alone pass too
    // quickly; the bound is therefore at least three real seconds.
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        s.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(ServicesScenario, WinningStageOnePostsItsTrackingBody) {
    // Declared first so it outlives the server: a request still being handled when the test
    // ends must not write into a freed record.
    Received received;
    LocalHttpServer server;
    // The route is registered before the server starts. The session is declared after the server
    // and so goes first, while its address is still served.
    server.server.Post("/api/user/event", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(received.mutex);
        received.bodies.emplace_back(req.get_header_value("Content-Type"), req.body);
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(server.start());
    Session s({.trackUrl = server.url("/api/user/event")});
    // Level 0 with the lesson already done: stage one is fought with a strong board instead of the
    // new player's single unit. The unlocked list holds the board's units, m5 and s4.
    s.prefs({{"Level", 0},
             {"DoneLevel1", 1},
             {"DoneTutLv1", 1},
             {"DataYourChar", strongBoard()},
             {"CharUnlock", "m1s1m5s4"}});
    s.step(4);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_FALSE(s.state()["isLose"].get<bool>());
    // Looks for the text without spaces, so it relies on the body being compact JSON. It locks for
    // itself and must be called before the lock below is taken.
    auto hasWin = [&] {
        std::lock_guard lock(received.mutex);
        for (const auto& [type, body] : received.bodies)
            if (body.find("\"value\":\"win\"") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(stepUntil(s, hasWin)) << "the server got " << received.size() << " posts";
    // Held to the end of the test, so no new post can move the strings that `raw` refers to. Being
    // declared after the session and the server, it is released before either is destroyed.
    std::lock_guard lock(received.mutex);
    json win;
    for (const auto& [type, body] : received.bodies) {
        json b = json::parse(body);
        if (b["value"] == "win") {
            win = b;
            EXPECT_EQ(type, "application/json");
            // ordered_json keeps the keys as they came; plain json would sort them and the texts
            // would differ even for a compact body.
            EXPECT_EQ(nlohmann::ordered_json::parse(body).dump(), body) << "compact JSON";
        }
    }
    EXPECT_EQ(win["name"], "s1");
    EXPECT_EQ(win["num"], 0);
    EXPECT_EQ(win["os"], 2);
    // The word "null" as a string, not a JSON null.
    EXPECT_EQ(win["facebookId"], "null");
    EXPECT_EQ(win["firebaseId"], "null");
    EXPECT_FALSE(win["appId"].get<std::string>().empty());
    EXPECT_FALSE(win["deviceId"].get<std::string>().empty());
    // The fields in declaration order: the device record first, then the event.
    const std::string& raw = [&]() -> const std::string& {
        for (const auto& [type, body] : received.bodies)
            if (body.find("\"value\":\"win\"") != std::string::npos) return body;
        // Not reached once hasWin has held; it gives the lambda a value on every path.
        return received.bodies.front().second;
    }();
    const char* order[] = {"\"appId\"",      "\"deviceId\"",   "\"version\"",    "\"os\"",
                           "\"deviceName\"", "\"facebookId\"", "\"firebaseId\"", "\"name\"",
                           "\"value\"",      "\"num\""};
    // Each key's first position must not come before the previous key's. The quotes belong to the
    // search text, so "name" is not found inside "deviceName".
    size_t at = 0;
    for (const char* k : order) {
        size_t next = raw.find(k);
        ASSERT_NE(next, std::string::npos) << k;
        EXPECT_GE(next, at) << k << " out of order in " << raw;
        at = next;
    }
}

/// A probe address served on 127.0.0.1 that answers 200, or 503 while `down` is set.
struct ProbeServer {
    LocalHttpServer http;
    // Atomic because the test's thread sets it while the server's thread reads it.
    std::atomic<bool> down{false};
    std::atomic<int> hits{0};
    // The handler keeps `this`, so the object must stay in place for as long as the server runs.
    bool start() {
        http.server.Get("/probe", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = down ? 503 : 200;
            res.set_content("ok", "text/plain");
        });
        return http.start();
    }
};

const char* kGatePopup = "CheckInternet/CheckInternetPopup";

// Two ways to be offline: the driver's network switch, or a server that is reached but answers
// 503.
struct GateCase {
    const char* name;
    bool useNetworkSwitch;  ///< else the probe answers with an error status
};

class GateScenario : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateScenario, AFailedProbeBlocksUntilTryAgainSucceeds) {
    ProbeServer probe;
    ASSERT_TRUE(probe.start());
    // The default options leave the gate out; this test turns it on and gives it an address to
    // probe.
    Session s({.noInternetGate = false, .probeUrl = probe.http.url("/probe")});
    s.prefs(laterStage(3, "1000"));
    s.step(4);
    ASSERT_EQ(s.state()["scene"], "GameScene");
    EXPECT_FALSE(s.shown(kGatePopup));

    auto goOffline = [&](bool offline) {
        if (GetParam().useNetworkSwitch)
            s.send({{"cmd", "network"}, {"online", !offline}});
        else
            probe.down = offline;
    };
    goOffline(true);
    loseAndContinue(s);
    // The probe's answer comes in real time and is taken up on a frame, so the popup is waited for
    // and not expected after a fixed step.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown(kGatePopup); }));
    EXPECT_TRUE(s.state()["isPause"].get<bool>());

    // Still offline: trying again changes nothing.
    s.tap(kGatePopup + std::string("/ButtonTryAgain"));
    s.step(1);
    EXPECT_TRUE(s.shown(kGatePopup));

    // Coming back online is not enough by itself in this test: the popup is pressed again before
    // it is expected to go.
    goOffline(false);
    s.tap(kGatePopup + std::string("/ButtonTryAgain"));
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown(kGatePopup); }));
    EXPECT_FALSE(s.state()["isPause"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Connectivity, GateScenario,
                         ::testing::Values(GateCase{"NetworkOff", true},
                                           GateCase{"ProbeErrorStatus", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServicesScenario, AStoppedProbeServerShowsTheGate) {
    // Held by pointer so that the server can be destroyed in the middle of the test. The probe
    // then finds nobody listening, unlike the 503 case, where an answer still arrives.
    auto probe = std::make_unique<ProbeServer>();
    ASSERT_TRUE(probe->start());
    Session s({.noInternetGate = false, .probeUrl = probe->http.url("/probe")});
    s.prefs(laterStage(3, "1000"));
    s.step(4);
    EXPECT_FALSE(s.shown(kGatePopup));
    probe.reset();
    loseAndContinue(s);
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown(kGatePopup); }));
    EXPECT_TRUE(s.state()["isPause"].get<bool>());
}

}  // namespace
}  // namespace ma::scenario
