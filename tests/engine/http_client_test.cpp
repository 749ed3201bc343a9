/*
 * Checks the HTTP client against a real server on the loopback address, against file URLs and
 * against a network library that cannot be loaded. A request is queued by get() or post(), and its
 * callback runs later from poll(), never inside the call that sends it. The tests therefore poll
 * as a frame loop would, through pollUntil() or fetch(), and then look at the answer and at what
 * the server saw. Failures come back as responses too, with a curl code in transportCode when the
 * transfer failed and an HTTP status when the server answered.
 */
#include "engine/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"

namespace ma {
namespace {

using namespace std::chrono_literals;

// A loopback server on a port of its own, answering on a thread until the test ends.
class TestServer {
public:
    // The routes run on the server's threads while the test reads the results on its own. That is
    // why hits is atomic and the texts of the last post are guarded by mutex_.
    TestServer() {
        server_.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("hello there", "text/plain");
        });
        server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_.Post("/events", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            std::lock_guard lock(mutex_);
            lastBody_ = req.body;
            lastHeader_ = req.get_header_value("X-Game-Token");
            lastContentType_ = req.get_header_value("Content-Type");
            res.set_content("stored", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            // Holds the answer until the test is over (or a few seconds at most).
            for (int i = 0; i < 300 && !releaseSlow_; ++i) std::this_thread::sleep_for(10ms);
            res.set_content("late", "text/plain");
        });
        // Binding here, before the thread starts, means port is already known when the constructor
        // returns; only the accept loop runs on the other thread.
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it before any test can end.
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    }
    ~TestServer() {
        // Set before stopping, because a /slow handler may still be sleeping. It sees the flag
        // within 10 ms; without it the join could take the full 300 * 10 ms = 3 seconds.
        releaseSlow_ = true;
        server_.stop();
        // The thread uses server_, and destroying a std::thread that is still joinable ends the
        // program, so it must finish before the members go.
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Hands out a copy made under the lock, so the caller's text cannot change while another post
    // arrives.
    std::string lastBody() {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }
    std::string lastHeader() {
        std::lock_guard lock(mutex_);
        return lastHeader_;
    }
    std::string lastContentType() {
        std::lock_guard lock(mutex_);
        return lastContentType_;
    }

    int port = 0;
    std::atomic<int> hits{0};

private:
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> releaseSlow_{false};
    std::mutex mutex_;
    std::string lastBody_, lastHeader_, lastContentType_;
};

// A port nothing listens on: bound by the system, then closed again.
int unusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose a free port. getsockname reads the choice back in network
    // byte order, hence the ntohs at the end.
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Polls as a frame loop would until `done` holds or a generous deadline passes.
template <typename Done>
bool pollUntil(HttpClient& client, Done done, std::chrono::milliseconds limit = 5000ms) {
    // The steady clock never jumps when the system time is set, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is looked at before the first poll, so one that already holds returns true
    // without polling.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.poll();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Sends one request and waits for its answer.
HttpResponse fetch(HttpClient& client, const std::string& url, double timeoutSeconds = 5) {
    std::optional<HttpResponse> answer;
    client.get(
        url, [&](const HttpResponse& r) { answer = r; }, timeoutSeconds);
    // An ASSERT cannot be used in a function that returns a value. A timeout is recorded as a
    // failure here, and the caller gets an empty response.
    EXPECT_TRUE(pollUntil(client, [&] { return answer.has_value(); })) << url;
    return answer.value_or(HttpResponse{});
}

TEST(HttpClient, GetReturnsStatusAndBody) {
    TestServer server;
    HttpClient client;
    HttpResponse r = fetch(client, server.url("/hello"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.transportCode, 0);
    EXPECT_EQ(r.body, "hello there");
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(client.sentCount(), 1u);
    EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, RequestsAfterManyIdlePollsAreAnsweredAsTheFirstOnes) {
    // Idle frames poll with nothing in flight; a request made later must still be sent,
    // whether the library is waited for at the request or loads beside the frames.
    TestServer server;
    for (bool waitForLibrary : {true, false}) {
        SCOPED_TRACE(waitForLibrary ? "waits for the library" : "loads beside the frames");
        // A new client in each round, so that the idle polls come before its very first request.
        HttpClient client;
        client.setWaitForLibrary(waitForLibrary);
        for (int frame = 0; frame < 200; ++frame) client.poll();
        EXPECT_EQ(client.pending(), 0u);
        HttpResponse r = fetch(client, server.url("/hello"));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.body, "hello there");
        for (int frame = 0; frame < 50; ++frame) client.poll();
        EXPECT_TRUE(fetch(client, server.url("/hello")).ok) << "and again after more idle frames";
        EXPECT_EQ(client.pending(), 0u);
    }
    // Two fetches in each of the two rounds.
    EXPECT_EQ(server.hits, 4);
}

TEST(HttpClient, HttpErrorStatusIsNotOk) {
    TestServer server;
    HttpClient client;
    HttpResponse r = fetch(client, server.url("/missing"));
    // A 404 is a finished transfer: transportCode stays 0 and the server's page is kept, while ok
    // and error report the failure.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.transportCode, 0);
    EXPECT_EQ(r.error, "HTTP error 404");
    EXPECT_EQ(r.body, "no such page");
}

TEST(HttpClient, RefusedConnectionFailsWithCode7) {
    HttpClient client;
    HttpResponse r = fetch(client, "http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    EXPECT_FALSE(r.ok);
    // 7 is curl's code for a connection that could not be made. No server answered, so the status
    // stays 0.
    EXPECT_EQ(r.transportCode, 7);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("Couldn't connect to server"), std::string::npos) << r.error;
}

TEST(HttpClient, PostSendsRawBodyAndHeaders) {
    TestServer server;
    HttpClient client;
    std::optional<HttpResponse> answer;
    const std::string body = R"({"event":"quit","value":"3"})";
    client.post(server.url("/events"), body,
                {{"Content-Type", "application/json"}, {"X-Game-Token", "abc123"}},
                [&](const HttpResponse& r) { answer = r; });
    ASSERT_TRUE(pollUntil(client, [&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->ok) << answer->error;
    EXPECT_EQ(answer->body, "stored");
    EXPECT_EQ(server.lastBody(), body);
    EXPECT_EQ(server.lastHeader(), "abc123");
    EXPECT_EQ(server.lastContentType(), "application/json");
}

TEST(HttpClient, HeaderWithLineBreakIsRefusedUnsent) {
    TestServer server;
    HttpClient client;
    std::optional<HttpResponse> answer;
    // The value holds a line break, which would end this header and make the rest of the value a
    // header of its own, X-Admin.
    client.post(server.url("/events"), "{}", {{"X-Game-Token", "abc\r\nX-Admin: yes"}},
                [&](const HttpResponse& r) { answer = r; });
    // A single poll is enough, since the refusal involves no transfer to wait for.
    client.poll();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_NE(answer->error.find("X-Game-Token"), std::string::npos) << answer->error;
    EXPECT_EQ(client.sentCount(), 0u);
    EXPECT_EQ(server.hits, 0);
}

TEST(HttpClient, SlowAnswerTimesOut) {
    TestServer server;
    HttpClient client;
    HttpResponse r = fetch(client, server.url("/slow"), 0.2);
    EXPECT_FALSE(r.ok);
    // 28 is curl's code for a timeout. The server holds /slow for up to 3 seconds, so the limit of
    // 0.2 seconds runs out first.
    EXPECT_EQ(r.transportCode, 28);
    EXPECT_NE(r.error.find("Timeout was reached"), std::string::npos) << r.error;
}

TEST(HttpClient, OfflineFailsAtNextPollAndSendsNothing) {
    TestServer server;
    HttpClient client;
    client.setOffline(true);
    EXPECT_TRUE(client.offline());
    std::optional<HttpResponse> answer;
    client.get(server.url("/hello"), [&](const HttpResponse& r) { answer = r; });
    EXPECT_FALSE(answer.has_value()) << "callbacks never run inside send";
    client.poll();
    ASSERT_TRUE(answer.has_value()) << "the failure arrives at the very next poll";
    EXPECT_FALSE(answer->ok);
    // Being offline gives the same code as a refused connection; only the error text tells them
    // apart.
    EXPECT_EQ(answer->transportCode, 7);
    EXPECT_NE(answer->error.find("offline"), std::string::npos) << answer->error;
    EXPECT_EQ(client.sentCount(), 0u);

    client.setOffline(false);
    EXPECT_TRUE(fetch(client, server.url("/hello")).ok);
    EXPECT_EQ(client.sentCount(), 1u);
    EXPECT_EQ(server.hits, 1) << "only the request made online reached the server";
}

TEST(HttpClient, CancelledRequestNeverCallsBack) {
    TestServer server;
    HttpClient client;
    bool cancelledRan = false;
    uint64_t id =
        client.get(server.url("/hello"), [&](const HttpResponse&) { cancelledRan = true; });
    client.cancel(id);
    // The request leaves the count at the cancel itself, without a poll in between.
    EXPECT_EQ(client.pending(), 0u);
    // A second request to the same server completing shows the first had its chance.
    EXPECT_TRUE(fetch(client, server.url("/hello")).ok);
    // More polls give a late answer for the cancelled request time to show up.
    for (int i = 0; i < 20; ++i) client.poll();
    EXPECT_FALSE(cancelledRan);
}

TEST(HttpClient, CallbacksMaySendAndCancelDuringPoll) {
    TestServer server;
    HttpClient client;
    // Offline requests fail at the next poll without a transfer, which is what makes both end in
    // the same one.
    client.setOffline(true);
    // Both fail in the same poll; the first cancels the second before it is reported.
    bool secondRan = false;
    std::optional<HttpResponse> followUp;
    // The first callback needs the id of a request made after it. It reads this variable by
    // reference, and that works because no callback runs before the poll, when the id is already
    // stored.
    uint64_t second = 0;
    client.get(server.url("/hello"), [&](const HttpResponse&) {
        client.cancel(second);
        // Back online before the follow-up is sent, so that one goes to the server and needs later
        // polls to finish.
        client.setOffline(false);
        client.get(server.url("/hello"), [&](const HttpResponse& r) { followUp = r; });
    });
    second = client.get(server.url("/hello"), [&](const HttpResponse&) { secondRan = true; });
    client.poll();
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(followUp.has_value()) << "a request sent from a callback completes later";
    ASSERT_TRUE(pollUntil(client, [&] { return followUp.has_value(); }));
    EXPECT_TRUE(followUp->ok) << followUp->error;
}

TEST(HttpClient, DestroyingWithTransfersInFlightRunsNoCallback) {
    TestServer server;
    bool ran = false;
    {
        // The client lives in an inner block, so it is destroyed while the server is still holding
        // back its answer.
        HttpClient client;
        client.get(server.url("/slow"), [&](const HttpResponse&) { ran = true; });
        // Waits until the server has the request. Otherwise the client might be destroyed before
        // anything was in flight, and the test would prove nothing.
        ASSERT_TRUE(pollUntil(client, [&] { return server.hits == 1; }));
        EXPECT_EQ(client.pending(), 1u);
    }
    EXPECT_FALSE(ran);
}

// A private folder for the file:// tests, removed afterwards.
class HttpClientFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("ma-http-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(HttpClientFile, ReadsFileUrlAndReportsAMissingOne) {
    const auto path = dir_ / "config.json";
    // The unnamed stream is destroyed at the end of this statement, which writes the file out and
    // closes it before the client reads it.
    std::ofstream(path) << R"({"LevelShowAds":3})";
    HttpClient client;
    // An absolute path begins with a slash, so the URL has three in a row and names no host.
    HttpResponse r = fetch(client, "file://" + path.string());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, R"({"LevelShowAds":3})");

    HttpResponse missing = fetch(client, "file://" + (dir_ / "absent.json").string());
    EXPECT_FALSE(missing.ok);
    // 37 is curl's code for a file that could not be read.
    EXPECT_EQ(missing.transportCode, 37);
    EXPECT_FALSE(missing.error.empty());
}

TEST(HttpClient, OtherProtocolsAreRefused) {
    HttpClient client;
    for (const char* url : {"ftp://127.0.0.1/file", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
        HttpResponse r = fetch(client, url);
        EXPECT_FALSE(r.ok) << url;
        // 1 is curl's code for a protocol it does not support or has been told not to use.
        EXPECT_EQ(r.transportCode, 1) << url << ": " << r.error;
    }
}

// A machine whose curl cannot be loaded is an offline machine: every request, sent before or
// after the load failed, gets its callback with a clear error, nothing is sent, and the log
// says why once.
TEST(HttpClient, MissingNetworkLibraryFailsEveryRequestAndLogsOnce) {
    const std::string missing = "libmerge-arena-missing-network.so.0";
    // The recent lines are shared by the whole process, so those of earlier tests would be counted
    // below if they stayed.
    log::clearRecent();
    // Keeps the expected complaint off the console. The recent lines are still collected, which
    // the count below relies on.
    log::setStderrEnabled(false);
    HttpClient client(missing);
    client.setWaitForLibrary(false);  // as the windowed game: requests queue while it loads
    std::optional<HttpResponse> got, posted;
    client.get("http://127.0.0.1:1/", [&](const HttpResponse& r) { got = r; });
    client.post("http://127.0.0.1:1/events", "{}", {{"Content-Type", "application/json"}},
                [&](const HttpResponse& r) { posted = r; });
    EXPECT_FALSE(got || posted) << "callbacks never run inside send";
    ASSERT_TRUE(pollUntil(client, [&] { return got && posted; }));
    // Sent once the load is known to have failed, unlike the two above, which were queued while it
    // was still being tried.
    HttpResponse later = fetch(client, "http://127.0.0.1:1/again");
    // A second client for the same missing library: its request has to fail with the same error
    // but must not add a second log line.
    HttpClient second(missing);  // waits for the load at its first request
    HttpResponse fromSecond = fetch(second, "http://127.0.0.1:1/");
    log::setStderrEnabled(true);

    // The first two can be dereferenced because the ASSERT above ended the test if either was
    // still empty.
    for (const HttpResponse* r : {&*got, &*posted, &later, &fromSecond}) {
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->status, 0);
        EXPECT_NE(r->transportCode, 0);
        EXPECT_NE(r->error.find(missing + " could not be loaded"), std::string::npos) << r->error;
        EXPECT_TRUE(r->body.empty());
    }
    EXPECT_EQ(client.pending(), 0u);
    int lines = 0;
    for (const auto& line : log::recentLines())
        if (line.find(missing) != std::string::npos) {
            ++lines;
            EXPECT_NE(line.find("plays offline"), std::string::npos) << line;
        }
    // Four requests through two clients have failed by now, and all of them share this one line.
    EXPECT_EQ(lines, 1) << "one log line for the missing library, not one per request";

    // Offline still answers at the very next poll, library or not.
    client.setOffline(true);
    std::optional<HttpResponse> offline;
    client.get("http://127.0.0.1:1/", [&](const HttpResponse& r) { offline = r; });
    client.poll();
    ASSERT_TRUE(offline.has_value());
    // The code for being offline, not the load error, because the offline check wins whatever
    // became of the library.
    EXPECT_EQ(offline->transportCode, 7);
}

}  // namespace
}  // namespace ma
