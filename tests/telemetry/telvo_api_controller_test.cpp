/*
 * Drives the telemetry poster through real engine frames and checks what comes out in the log, the
 * event journal and, where one is running, a loopback HTTP server. A typical test builds an
 * Engine, gives the poster an address, tracks one event and then ticks frames until the awaited
 * log line appears, since the answer is handled during later frames. The servers run on threads of
 * their own, so whatever their handlers share with the test is locked or atomic. Process-wide
 * state is put back around each test by the fixture, and an Engine lives no longer than the test
 * body.
 */
#include "telemetry/telvo_api_controller.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/event_journal.h"
#include "core/game_info.h"
#include "core/static_data.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/local_http_server.h"
#include "support/self_signed_certificate.h"

namespace ma {
namespace {

using testing_support::LocalHttpServer;
using testing_support::SelfSignedCertificate;

// Compares whole lines, so the caller must give the full text as logged; for text with a variable
// tail use `loggedLineStarting`.
bool logHas(const std::string& line) {
    auto lines = log::recentLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/// The first log line starting with `prefix`, or "".
std::string loggedLineStarting(const std::string& prefix) {
    for (const auto& line : log::recentLines())
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

/// Frames until `logged()` holds; bounded so a broken client cannot hang the test.
template <class Pred>
bool runUntil(Engine& eng, Pred logged) {
    // The condition is asked before each tick, so one that already holds costs no frame. The sleep
    // gives the network and the server thread real time to work: 2000 rounds of 2 ms mean that a
    // wait in vain lasts at least 4 seconds.
    for (int i = 0; i < 2000 && !logged(); ++i) {
        eng.tick(Engine::kFixedStep);
        if (!logged()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more because the line may have come during the last round.
    return logged();
}

bool runUntilLogged(Engine& eng, const std::string& line) {
    return runUntil(eng, [&] { return logHas(line); });
}

// Waits for the prefix alone, as the text after it depends on what went wrong.
bool runUntilError(Engine& eng) {
    return runUntil(eng, [] { return !loggedLineStarting("Error : ").empty(); });
}

/// A loopback endpoint that records what it is sent.
class TrackingServer {
public:
    explicit TrackingServer(int status = 200) {
        server_.Post("/api/user/event",
                     [this, status](const httplib::Request& req, httplib::Response& res) {
                         // The handler runs on a server thread while the test may be reading. Both
                         // lists grow under one lock, so the same index in each belongs to the
                         // same request.
                         std::lock_guard<std::mutex> lock(mutex_);
                         bodies_.push_back(req.body);
                         contentTypes_.push_back(req.get_header_value("Content-Type"));
                         res.status = status;
                         res.set_content("{}", "application/json");
                     });
        // The system picks a free port, and binding happens before the thread starts, so `url()`
        // is right as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TrackingServer() {
        // Stopping makes `listen_after_bind` return, which lets the join finish. Destroying a
        // thread that is still joinable would end the process.
        server_.stop();
        thread_.join();
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/api/user/event";
    }
    // Hands out a copy, so the caller can walk it without the lock while requests still arrive.
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> contentTypes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return contentTypes_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    // Guards `bodies_` and `contentTypes_`.
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::vector<std::string> contentTypes_;
    int port_ = 0;
};

class TrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        StaticData::Reset();
        EventJournal::instance().clear();
        log::clearRecent();
        log::setStderrEnabled(false);
        setDeviceIdentifierOverride("device-under-test");
    }
    void TearDown() override {
        // The address and the identifier are set through static or free functions, not on an
        // Engine, so they are put back here, after the test's own Engine has gone.
        TelvoAPIController::SetTrackUrl("");
        setDeviceIdentifierOverride("");
        log::setStderrEnabled(true);
        StaticData::Reset();
    }
};

TEST_F(TrackingTest, TheBodyIsTheCompactRecordWithIdentityFirst) {
    Engine eng;
    auto* poster = TelvoAPIController::Ensure();
    poster->appId = "arena-test";
    // The stage name counts from one: level 4 must be reported as "s5".
    StaticData::level = 4;
    poster->TrackLevelEvent("start");
    // Must stop the test on failure, because the next line indexes the first body.
    ASSERT_EQ(EventJournal::instance().trackingBodies.size(), 1u);
    const std::string& body = EventJournal::instance().trackingBodies[0];
    std::string expected =
        std::string(R"({"appId":"arena-test","deviceId":"device-under-test","version":")") +
        kGameVersion + R"(","os":2,"deviceName":")" + deviceModel() +
        R"(","facebookId":"null","firebaseId":"null","name":"s5","value":"start","num":0})";
    // Compared as text rather than parsed, so the order of the keys and the absence of spaces are
    // checked too.
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(logHas(body)) << "the body is written to the debug log";
}

TEST_F(TrackingTest, AWinOfStageOneReachesTheEndpoint) {
    // Declared before the Engine and so destroyed after it: the endpoint outlives its client.
    TrackingServer server;
    Engine eng;
    TelvoAPIController::SetTrackUrl(server.url());
    auto* poster = TelvoAPIController::Ensure();
    poster->TrackLevelEvent("win");
    // No frame has run yet, so this holds only if the tracking call itself starts the request.
    ASSERT_GT(http().sentCount(), 0u) << "the HTTP client sent nothing";
    ASSERT_TRUE(runUntilLogged(eng, "Form upload complete!"));
    auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    auto sent = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(sent["name"], "s1");
    EXPECT_EQ(sent["value"], "win");
    EXPECT_EQ(sent["num"], 0);
    // What arrived must be byte for byte what the journal kept.
    EXPECT_EQ(bodies[0], EventJournal::instance().trackingBodies.at(0));
    EXPECT_EQ(server.contentTypes().at(0), "application/json");
}

TEST_F(TrackingTest, AnHttpErrorStatusIsLoggedAsAnError) {
    // The exchange itself succeeds and carries a body; the status 500 alone must lead to the error
    // line.
    TrackingServer server(500);
    Engine eng;
    TelvoAPIController::SetTrackUrl(server.url());
    TelvoAPIController::Ensure()->TrackLevelEvent("lose");
    ASSERT_GT(http().sentCount(), 0u) << "the HTTP client sent nothing";
    EXPECT_TRUE(runUntilError(eng));
    EXPECT_FALSE(logHas("Form upload complete!"));
}

TEST_F(TrackingTest, AnEndpointWhoseCertificateIsUntrustedGetsNoEvent) {
    // An impostor on the endpoint's address: HTTPS with a certificate nobody vouches for.
    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.valid());
    LocalHttpServer impostor(certificate.certificate(), certificate.key());
    std::atomic<int> received{0};
    impostor.server.Post("/api/user/event",
                         [&received](const httplib::Request&, httplib::Response& res) {
                             ++received;
                             // Answers like a working endpoint, so a client that accepted the
                             // certificate would log success and fail the checks below.
                             res.set_content("{}", "application/json");
                         });
    ASSERT_TRUE(impostor.start());
    {
        Engine eng;
        TelvoAPIController::SetTrackUrl(impostor.url("/api/user/event"));
        TelvoAPIController::Ensure()->TrackLevelEvent("win");
        ASSERT_GT(http().sentCount(), 0u) << "the HTTP client sent nothing";
        ASSERT_TRUE(runUntilError(eng));
        // Asks for the certificate text, so that some other failure, such as a refused connection,
        // cannot pass for this one.
        EXPECT_NE(loggedLineStarting("Error : ").find("SSL certificate problem"), std::string::npos)
            << loggedLineStarting("Error : ");
        EXPECT_FALSE(logHas("Form upload complete!"));
    }
    EXPECT_EQ(received, 0) << "the event reached a server whose certificate was refused";
}

TEST_F(TrackingTest, AHugeAnswerIsNotReadOnlyItsStatusCounts) {
    // Only the status of a report matters: a 200 MB answer must not be held in memory.
    httplib::Server server;
    server.set_keep_alive_max_count(1);
    std::atomic<size_t> sent{0};
    server.Post("/api/user/event", [&sent](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&sent](size_t, httplib::DataSink& sink) {
            // One 64 KB block serves every call; 3200 of them make up the 200 MB.
            static const std::string block(64 * 1024, 'z');
            if (sent >= 200u * 1024 * 1024) {
                sink.done();
                return true;
            }
            // A failed write means the client has gone, and returning false ends the answer. Only
            // blocks written in full are counted.
            if (!sink.write(block.data(), block.size())) return false;
            sent += block.size();
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        Engine eng;
        TelvoAPIController::SetTrackUrl("http://127.0.0.1:" + std::to_string(port) +
                                        "/api/user/event");
        TelvoAPIController::Ensure()->TrackLevelEvent("win");
        // Must not be an ASSERT: that would leave the test before the server is stopped and its
        // thread joined.
        EXPECT_TRUE(runUntilLogged(eng, "Form upload complete!"));
        // The count includes bytes still waiting in socket buffers, so it can exceed what the
        // client read; 64 MB leaves ample room for that.
        EXPECT_LT(sent.load(), 64u * 1024 * 1024);
    }
    server.stop();
    thread.join();
}

TEST_F(TrackingTest, WithoutAnAddressTheReportFailsWithAClearLineAndPlayGoesOn) {
    Engine eng;
    auto* poster = TelvoAPIController::Ensure();
    poster->TrackLevelEvent("quit");
    // Checked before any tick: with no address the failure is logged within the call.
    EXPECT_TRUE(logHas(std::string("Error : ") + TelvoAPIController::kNoAddressError));
    EXPECT_EQ(http().pending(), 0u);
    eng.tick(Engine::kFixedStep);
    EXPECT_FALSE(logHas("Form upload complete!"));
    // The record is kept in the journal even though it could not be sent.
    EXPECT_EQ(EventJournal::instance().trackingBodies.size(), 1u);
}

TEST_F(TrackingTest, WithNoConnectionTheErrorTextIsLoggedAndPlayGoesOn) {
    struct Case {
        const char* what;
        bool offline;
    };
    for (Case c : {Case{"nothing listening", false}, Case{"network switched off", true}}) {
        // Otherwise the first case's error line would satisfy the wait of the second.
        log::clearRecent();
        Engine eng;
        http().setOffline(c.offline);
        // Nothing listens on port 9 of the loopback.
        TelvoAPIController::SetTrackUrl("http://127.0.0.1:9/api/user/event");
        TelvoAPIController::Ensure()->TrackLevelEvent("start");
        ASSERT_TRUE(runUntilError(eng)) << c.what;
        // A bare "Error : " is 8 characters, so anything longer carries a reason.
        EXPECT_GT(loggedLineStarting("Error : ").size(), std::string("Error : ").size())
            << c.what << ": the error text follows";
        eng.tick(Engine::kFixedStep);
        EXPECT_NE(TelvoAPIController::Instance(), nullptr) << c.what;
    }
}

TEST_F(TrackingTest, ASecondPosterGivesWayOnItsFirstFrame) {
    Engine eng;
    auto* first = TelvoAPIController::Ensure();
    auto other = Node::create("Copy");
    world().spawn(other);
    auto second = other->addBehaviour<TelvoAPIController>();
    // The duplicate is noticed in a frame, not when it is added. Its whole node goes, not just the
    // behaviour.
    eng.tick(Engine::kFixedStep);
    EXPECT_EQ(TelvoAPIController::Instance(), first);
    EXPECT_TRUE(other->destroyed());
}

TEST_F(TrackingTest, TheDeviceIdentifierIsMadeOnceAndKept) {
    // Lifts the fixed identifier from `SetUp`, whose 17 characters would fail the length check.
    setDeviceIdentifierOverride("");
    Engine eng;
    std::string id = deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(deviceUniqueIdentifier(), id);
    EXPECT_EQ(store().getString("DeviceId"), id);
}

}  // namespace
}  // namespace ma
