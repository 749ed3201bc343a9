// The HTTP client checks the certificate of every HTTPS server: against a server on 127.0.0.1
// whose certificate no trusted authority signed (made fresh for each run), a request fails
// with curl's certificate code and a sentence that says so, reaches none of the server's
// routes, and is never reported as a success. The same server answers once the check is
// switched off, so the refusal is the certificate's and not a broken server's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/http_client.h"
#include "support/local_http_server.h"
#include "support/self_signed_certificate.h"

namespace ma {
namespace {

using testing_support::LocalHttpServer;
using testing_support::SelfSignedCertificate;

// curl's "SSL peer certificate or SSH remote key was not OK".
constexpr int kPeerFailedVerification = 60;

class UntrustedCertificate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificate.valid()) << "OpenSSL could not make a test certificate";
        // Connections are kept alive, so a later request could ride on an earlier one's.
        auto& s = server.server;
        s.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("hello over TLS", "text/plain");
        });
        s.Post("/api/user/event", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("{}", "application/json");
        });
        ASSERT_TRUE(server.start());
    }

    /// Sends the request through the engine's client and runs frames until it answers.
    HttpResponse send(HttpRequest request) {
        std::optional<HttpResponse> answer;
        request.timeoutSeconds = 5;  // loopback only: nothing here waits on a real network
        eng.http().send(std::move(request), [&](const HttpResponse& r) { answer = r; });
        for (int frame = 0; frame < 3000 && !answer; ++frame) {
            eng.tick(Engine::kFixedStep);
            if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(answer) << "no answer from " << request.url;
        return answer.value_or(HttpResponse{});
    }

    std::atomic<int> hits{0};
    SelfSignedCertificate certificate;
    LocalHttpServer server{certificate.certificate(), certificate.key()};
    // Last, so it goes first and closes its kept-alive connections before the server stops.
    Engine eng;
};

TEST_F(UntrustedCertificate, EveryRequestIsRefusedWithACertificateError) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        std::string body;
    } cases[] = {
        {"a fetch", "GET", "/hello", ""},
        {"a tracking report", "POST", "/api/user/event", R"({"name":"s1","value":"win"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = c.method;
        request.url = server.url(c.path);
        request.body = c.body;
        const HttpResponse r = send(request);
        EXPECT_FALSE(r.ok) << "an unsigned certificate was accepted";
        EXPECT_EQ(r.transportCode, kPeerFailedVerification) << r.error;
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.body.empty());
        EXPECT_NE(r.error.find("SSL certificate problem"), std::string::npos)
            << "the sentence names the certificate as the reason: " << r.error;
    }
    EXPECT_EQ(hits, 0) << "a request reached a server whose certificate was refused";
}

TEST_F(UntrustedCertificate, TheSameServerAnswersWhenTheCheckIsOff) {
    HttpRequest request;
    request.url = server.url("/hello");
    request.verifyPeer = false;
    const HttpResponse r = send(request);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.transportCode, 0);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello over TLS");
    EXPECT_EQ(hits, 1);

    // Switching it off for one request leaves it on for the next, even with the first
    // request's connection still open to the same server.
    request.verifyPeer = true;
    const HttpResponse checked = send(request);
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.transportCode, kPeerFailedVerification) << checked.error;
    EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace ma
