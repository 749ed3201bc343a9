// Misbehaving servers on 127.0.0.1 against the probe, the remote configuration and the HTTP
// client itself: refused, time-out, error status, garbage, a huge body, deep JSON, a trickle.
// Frames keep running while a server holds a request, memory stays bounded, the log says why.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "boot/log_capture.h"
#include "core/check_internet.h"
#include "engine/engine.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "services/local_remote_config_service.h"
#include "support/local_http_server.h"

namespace ma {
namespace {

using testing_support::LocalHttpServer;
using testing_support::logged;

/// A port nothing listens on: bound and closed again at once.
int closedPort() {
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // then tells which. The socket never listens, so connections to that port are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

/// Answers every connection with bytes that are not HTTP at all.
class GarbageServer {
public:
    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns, even if accept has not run yet.
    GarbageServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) break;
                // The length sent leaves out the terminating zero. MSG_NOSIGNAL turns a write to a
                // client that has gone into an error return instead of a SIGPIPE that would end
                // the test process.
                const char junk[] = "\x16\x03\x01 this is not a reply \r\n\r\n\xff\xfe";
                ::send(c, junk, sizeof junk - 1, MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    // The shutdown wakes the thread from a blocking accept, whose negative result ends the loop.
    // Without it the join would wait for another connection, and without the join the destructor
    // of a running std::thread would terminate the program.
    ~GarbageServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// The misbehaving routes, with what the server managed to send of the huge body.
struct FaultServer {
    LocalHttpServer local;
    // The counters and flags are atomic because handlers run on server threads while the test
    // reads or sets them. This one adds up over the server's whole life, not per request.
    std::atomic<size_t> hugeBytesSent{0};
    std::atomic<bool> release{false};
    // Set once the /hold handler has been entered, so a test can tell a request being held from
    // one still on its way.
    std::atomic<bool> holding{false};

    // Registers the routes before the server starts. Several handlers capture `this`, so the
    // object must stay in place for as long as the server runs.
    bool start() {
        auto& s = local.server;
        // One request per connection: no idle connection keeps the server from stopping.
        s.set_keep_alive_max_count(1);
        s.Get("/500", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("internal error", "text/plain");
        });
        s.Get("/garbage", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string("\x01\x02{{not json", 12), "application/json");
        });
        s.Get("/deep", [](const httplib::Request&, httplib::Response& r) {
            // About 200 KB in all, below the configuration's cap of 524288 bytes, so it is the
            // depth and not the size that gets this body refused.
            r.set_content("{\"Logic\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
                          "application/json");
        });
        s.Get("/big-json", [](const httplib::Request&, httplib::Response& r) {
            // Valid, and over the configuration's cap: 600 KB.
            r.set_content("{\"Logic\":\"" + std::string(600 * 1024, 'x') + "\"}",
                          "application/json");
        });
        s.Get("/huge", [this](const httplib::Request&, httplib::Response& r) {
            // 200 MB, streamed without a length, so only the client's cap can stop it.
            r.set_chunked_content_provider("application/octet-stream",
                                           [this](size_t, httplib::DataSink& sink) {
                                               static const std::string block(64 * 1024, 'h');
                                               if (hugeBytesSent >= 200u * 1024 * 1024) {
                                                   sink.done();
                                                   return true;
                                               }
                                               // The write fails once the client has dropped the
                                               // connection; returning false then ends the stream.
                                               // A block is counted only after a successful write,
                                               // so the total shows how much the client let
                                               // through.
                                               if (!sink.write(block.data(), block.size()))
                                                   return false;
                                               hugeBytesSent += block.size();
                                               return true;
                                           });
        });
        // One byte every 50 ms, without end. A time-out of 0.5 s allows about ten bytes, far below
        // a cap of 1024, so only a limit on the whole transfer can stop it; a limit on the gap
        // between bytes would not.
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return sink.write("t", 1);
            });
        });
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& r) {
            holding = true;
            // Waits for the release flag, but for no more than 5000 naps of 1 ms, so a forgotten
            // release delays the server by some seconds instead of blocking it for good.
            for (int i = 0; i < 5000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            r.set_content("{}", "application/json");
        });
        return local.start();
    }
    std::string url(const char* path) const { return local.url(path); }
};

/// Runs frames until the request answers (or a bound of frames passes); counts the frames.
template <class Done>
int framesUntil(Engine& eng, Done done, int maxFrames = 4000) {
    int frames = 0;
    while (!done() && frames < maxFrames) {
        eng.tick(1 / 60.f);
        ++frames;
        // The engine is told 1/60 s per frame, but real time passes only here. With this pause,
        // 4000 frames give the server at least four seconds to answer.
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

class NetworkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        log::setStderrEnabled(false);
        log::clearRecent();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        // Lets a /hold handler that is still waiting finish now, so stopping the server does not
        // have to sit out its remaining naps.
        server.release = true;
        log::setStderrEnabled(true);
    }
    Engine eng;
    FaultServer server;
};

TEST_F(NetworkFaults, EveryFaultEndsTheRequestWithAReasonAndNoBodyPastTheCap) {
    GarbageServer garbage;
    // Each case has its own limits, chosen so that one fault strikes first: /hold waits about 5 s
    // against a time-out of 0.3 s. Bytes without a status line resemble an HTTP/0.9 reply, hence
    // that reason for the garbage server.
    struct Case {
        std::string name, url;
        double timeout;
        size_t cap;
        std::string reason;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", 5, 1024,
         "Couldn't connect"},
        {"time-out", server.url("/hold"), 0.3, 1024, "Timeout"},
        {"error status", server.url("/500"), 5, 1024, "HTTP error 500"},
        {"not HTTP", garbage.url(), 5, 1024, "HTTP/0.9"},
        {"huge body", server.url("/huge"), 30, 512 * 1024, "larger than 524288 bytes"},
        {"trickle", server.url("/trickle"), 0.5, 1024, "Timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the flag set, and /hold would then answer at once instead of
        // running into its time-out.
        server.release = false;
        std::optional<HttpResponse> response;
        eng.http().get(
            c.url, [&](const HttpResponse& r) { response = r; }, c.timeout, c.cap);
        framesUntil(eng, [&] { return response.has_value(); });
        server.release = true;
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->ok);
        EXPECT_NE(response->error.find(c.reason), std::string::npos) << response->error;
        EXPECT_LE(response->body.size(), c.cap);
    }
    EXPECT_TRUE(logged("is larger than 524288 bytes; the transfer was stopped"));
    // The bound is far above the 512 KB cap because bytes count as sent while they still sit in
    // socket buffers, yet far below the 200 MB on offer.
    EXPECT_LT(server.hugeBytesSent.load(), 64u * 1024 * 1024)
        << "the client stopped the 200 MB body instead of reading it";
}

TEST_F(NetworkFaults, FramesRunWhileAServerHoldsTheRequest) {
    std::optional<HttpResponse> response;
    eng.http().get(server.url("/hold"), [&](const HttpResponse& r) { response = r; });
    // The server answers only when told to: a frame that waited for it would never return.
    int framesWhileHeld = 0;
    // The frames to be counted may start only when the server really has the request; otherwise
    // all thirty could pass before it arrived.
    for (int i = 0; i < 2000 && !server.holding; ++i) {
        eng.tick(1 / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server.holding);
    for (; framesWhileHeld < 30; ++framesWhileHeld) eng.tick(1 / 60.f);
    EXPECT_FALSE(response) << "still held";
    server.release = true;
    framesUntil(eng, [&] { return response.has_value(); });
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->ok);
    EXPECT_EQ(framesWhileHeld, 30);
}

TEST_F(NetworkFaults, ABodyNobodyWantsIsNotRead) {
    std::optional<HttpResponse> response;
    // A cap of 0 means the body is not wanted. Unlike an overrun of a positive cap, which is an
    // error, this request succeeds with its status and an empty body.
    eng.http().get(
        server.url("/huge"), [&](const HttpResponse& r) { response = r; }, 30, 0);
    framesUntil(eng, [&] { return response.has_value(); });
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->ok) << response->error;
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.empty());
    EXPECT_LT(server.hugeBytesSent.load(), 64u * 1024 * 1024);
}

TEST_F(NetworkFaults, TheRemoteConfigurationRefusesBadBodiesAndNeverStoresThem) {
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/500", "HTTP error 500"},
        {"/garbage", "not valid JSON"},
        {"/deep", "deeper than 256"},
        {"/big-json", "larger than 524288 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Clears the previous case's lines, so the reason looked for below must come from this
        // body.
        log::clearRecent();
        LocalRemoteConfigService service(server.url(c.path));
        std::optional<FetchOutcome> outcome;
        service.fetch(0, [&](FetchOutcome o) { outcome = o; });
        framesUntil(eng, [&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, FetchOutcome::Faulted);
        EXPECT_TRUE(logged(c.reason));
        // Starts as true so that only the callback can make it false; a callback that did not run
        // during the call would fail the check.
        bool activated = true;
        service.activate([&](bool ok) { activated = ok; });
        EXPECT_FALSE(activated);
        EXPECT_FALSE(eng.store().hasKey(LocalRemoteConfigService::kStoreKey))
            << "nothing of a refused body reaches the save";
    }
}

TEST_F(NetworkFaults, AFailedProbeSaysWhyAndPlayGoesOn) {
    struct Case {
        std::string url;
        const char* reason;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "Couldn't connect"},
        {server.url("/500"), "HTTP error 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        log::clearRecent();
        auto n = Node::create("GameController");
        auto gate = n->addBehaviour<CheckInternet>();
        bool paused = false;
        // The hook and the address are set before the node enters the world, so the behaviour has
        // both by its first frame.
        gate->setPause = [&](bool p) { paused = p; };
        gate->probeUrl = c.url;
        eng.world().spawn(n);
        int actions = 0;
        CheckInternet::Gate([&] { ++actions; });
        framesUntil(eng, [&] { return actions > 0; });
        // A failed probe still runs the action, exactly once, and leaves the pause on.
        EXPECT_EQ(actions, 1) << "the action runs, and checks the pause itself";
        EXPECT_TRUE(paused);
        EXPECT_TRUE(logged("Connectivity probe to " + c.url + " failed: "));
        EXPECT_TRUE(logged(c.reason));
        // The hook holds `paused` by reference, so the node is destroyed and a frame run before
        // that variable goes out of scope and the next case spawns its own gate.
        n->destroy();
        eng.tick(1 / 60.f);
    }
}

}  // namespace
}  // namespace ma
