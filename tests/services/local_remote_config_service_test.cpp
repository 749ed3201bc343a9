/*
 * Checks the path of a remote value from the server or file to the game. A fetch only holds the
 * parsed values; activate makes them readable and saves them in the engine's store under
 * kStoreKey, where the next service to be constructed finds them. The service is given no engine,
 * so a test creates the engine first and puts any saved values in its store before constructing
 * the service. Requests finish only while the engine ticks. A failed fetch must leave the active
 * values as they were.
 */
#include "services/local_remote_config_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "boot/log_capture.h"
#include "core/data_files.h"
#include "engine/engine.h"
#include "support/local_http_server.h"
#include "support/self_signed_certificate.h"

namespace ma {
namespace {

using testing_support::LocalHttpServer;
using testing_support::logged;
using testing_support::SelfSignedCertificate;

/// Ticks until the fetch reports (the HTTP client answers from its per-frame poll).
std::optional<FetchOutcome> fetchNow(Engine& eng, LocalRemoteConfigService& service) {
    // Stays empty if no answer comes within 3000 ticks, so callers assert on it before reading it.
    std::optional<FetchOutcome> outcome;
    service.fetch(0, [&](FetchOutcome o) { outcome = o; });
    for (int i = 0; i < 3000 && !outcome; ++i) {
        eng.tick(1 / 60.f);
        // The tick advances game time only; the sleep gives the server and the network real time,
        // about three seconds in all at the least.
        if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outcome;
}

// A client that sends nothing is a broken client, not a reason to skip.
#define ASSERT_SENT(eng) ASSERT_GT((eng).http().sentCount(), 0u) << "the HTTP client sent nothing"

TEST(LocalRemoteConfig, ReadsActiveValuesByKind) {
    Engine eng;
    // Must be stored before the service is constructed, because that is when it loads them. No
    // fetch is made, so the URL plays no part.
    eng.store().setString(
        LocalRemoteConfigService::kStoreKey,
        R"({"n":5,"big":9000000000,"neg":-9000000000,"frac":2.9,"t":true,"f":false,)"
        R"("s":"text","sn":"12","obj":{"level":[1,2]},"arr":[1,"a"],"nul":null})");
    LocalRemoteConfigService service("http://127.0.0.1:9/");
    EXPECT_EQ(service.getInt("n"), 5);
    EXPECT_EQ(service.getInt("big"), 2147483647) << "64-bit numbers are clamped to 32 bits";
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign
    // would be applied only after the literal is read.
    EXPECT_EQ(service.getInt("neg"), -2147483647 - 1);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(service.getInt("frac"), 2);
    EXPECT_EQ(service.getInt("t"), 1);
    // A string holding a number is converted, while one without digits, such as "text", reads as
    // 0.
    EXPECT_EQ(service.getInt("sn"), 12);
    EXPECT_EQ(service.getInt("s"), 0);
    EXPECT_TRUE(service.getBool("t"));
    EXPECT_FALSE(service.getBool("f"));
    EXPECT_TRUE(service.getBool("n"));
    EXPECT_EQ(service.getString("s"), "text");
    EXPECT_EQ(service.getString("obj"), R"({"level":[1,2]})") << "nested values as compact JSON";
    EXPECT_EQ(service.getString("arr"), R"([1,"a"])");
    // A JSON null reads the same as a missing key, so a caller cannot tell the two apart.
    EXPECT_EQ(service.getString("nul"), "");
    EXPECT_EQ(service.getString("missing"), "");
    EXPECT_EQ(service.getInt("missing"), 0);
    EXPECT_FALSE(service.getBool("missing"));
}

TEST(LocalRemoteConfig, DamagedSavedValuesStartEmpty) {
    Engine eng;
    // Cleared before the service is constructed, so the message found below can only come from
    // this load.
    log::clearRecent();
    eng.store().setString(LocalRemoteConfigService::kStoreKey, "{\"n\":");
    LocalRemoteConfigService service("http://127.0.0.1:9/");
    EXPECT_EQ(service.activeCount(), 0u);
    EXPECT_TRUE(logged("The saved remote configuration is damaged"));
}

TEST(LocalRemoteConfig, DefaultsToTheShippedFile) {
    Engine eng;
    LocalRemoteConfigService service;
    EXPECT_EQ(service.url(), data_files::fileUrl(data_files::path("remote-config.json")));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(service.url().rfind("file://", 0), 0u);
}

TEST(LocalRemoteConfig, FailedRequestIsAFailureAndKeepsTheActiveValues) {
    Engine eng;
    eng.http().setOffline(true);
    eng.store().setString(LocalRemoteConfigService::kStoreKey, R"({"LevelShowFullAds":4})");
    LocalRemoteConfigService service("http://127.0.0.1:9/remote.json");
    log::clearRecent();
    auto outcome = fetchNow(eng, service);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FetchOutcome::Faulted);
    EXPECT_EQ(service.fetchInfo().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(service.fetchInfo().lastFetchFailureReason, FetchFailureReason::Error);
    // Starts as true, so the check also fails if the callback is never run. It is read straight
    // after the call, so activate has to report before it returns.
    bool activated = true;
    service.activate([&](bool changed) { activated = changed; });
    EXPECT_FALSE(activated) << "nothing was fetched";
    EXPECT_EQ(service.getInt("LevelShowFullAds"), 4);
    EXPECT_TRUE(
        logged("Could not fetch the remote configuration from http://127.0.0.1:9/remote.json"));
}

TEST(LocalRemoteConfig, FetchesFromAServerAndRejectsBadBodies) {
    Engine eng;
    LocalHttpServer local;
    local.server.Get("/good", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"LevelShowFullAds":7,"CheckInternet":false,"Data_Level":{"level":[]}})",
                        "application/json");
    });
    local.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"LevelShowFullAds\":", "application/json");
    });
    local.server.Get("/list", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[1,2,3]", "application/json");
    });
    local.server.Get("/missing",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    ASSERT_TRUE(local.start());

    LocalRemoteConfigService service(local.url("/good"));
    auto outcome = fetchNow(eng, service);
    ASSERT_SENT(eng);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FetchOutcome::Completed);
    EXPECT_EQ(service.fetchInfo().lastFetchStatus, LastFetchStatus::Success);
    // Nothing was saved beforehand, so until activation the key is missing and reads as 0.
    EXPECT_EQ(service.getInt("LevelShowFullAds"), 0) << "fetched values wait for activation";
    service.activate(nullptr);
    EXPECT_EQ(service.getInt("LevelShowFullAds"), 7);
    EXPECT_FALSE(service.getBool("CheckInternet"));
    EXPECT_EQ(service.getString("Data_Level"), R"({"level":[]})");

    // Three ways to fail: JSON that is cut short, valid JSON whose root is a list instead of an
    // object, and an HTTP error status.
    for (const char* path : {"/broken", "/list", "/missing"}) {
        log::clearRecent();
        // A new service on the same engine starts from the values the first one activated and
        // saved, which is where the 7 below comes from.
        LocalRemoteConfigService bad(local.url(path));
        auto o = fetchNow(eng, bad);
        ASSERT_TRUE(o) << path;
        EXPECT_EQ(*o, FetchOutcome::Faulted) << path;
        EXPECT_EQ(bad.fetchInfo().lastFetchStatus, LastFetchStatus::Failure) << path;
        bad.activate(nullptr);
        EXPECT_EQ(bad.getInt("LevelShowFullAds"), 7) << path << ": the previous values stay";
        // The log must name the address that failed, so each bad path is looked for separately.
        EXPECT_TRUE(logged(local.url(path))) << path;
    }
}

TEST(LocalRemoteConfig, AServerWhoseCertificateIsUntrustedIsAFailure) {
    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.valid());
    LocalHttpServer impostor(certificate.certificate(), certificate.key());
    impostor.server.Get("/rc", [](const httplib::Request&, httplib::Response& res) {
        // The body is well formed, so the certificate is the only reason left to refuse it; 99
        // against the saved 4 shows which values are in use.
        res.set_content(R"({"LevelShowFullAds":99})", "application/json");
    });
    ASSERT_TRUE(impostor.start());
    Engine eng;
    eng.store().setString(LocalRemoteConfigService::kStoreKey, R"({"LevelShowFullAds":4})");
    LocalRemoteConfigService service(impostor.url("/rc"));
    log::clearRecent();
    auto outcome = fetchNow(eng, service);
    ASSERT_SENT(eng);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FetchOutcome::Faulted);
    EXPECT_EQ(service.fetchInfo().lastFetchStatus, LastFetchStatus::Failure);
    bool activated = true;
    service.activate([&](bool changed) { activated = changed; });
    EXPECT_FALSE(activated);
    EXPECT_EQ(service.getInt("LevelShowFullAds"), 4) << "the impostor's values are never used";
    // Pins down the cause: a refused connection would also give Faulted, but without this text.
    EXPECT_TRUE(logged("SSL certificate problem"));
}

TEST(LocalRemoteConfig, FileUrlFetch) {
    namespace fs = std::filesystem;
    // The spaces in the name check that a path survives the conversion to a URL and back, and the
    // process id keeps parallel runs apart.
    fs::path file =
        fs::temp_directory_path() / ("ma remote config " + std::to_string(::getpid()) + ".json");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the fetch reads it.
    std::ofstream(file) << R"({"TimeDelayShowFullAds":30,"isPvPTurnedOn":true})";
    Engine eng;
    LocalRemoteConfigService service(data_files::fileUrl(file.string()));
    auto outcome = fetchNow(eng, service);
    // Removed before the first assertion, since a failing ASSERT returns at once and would leave
    // the file behind. The fetched values are already held by the service.
    fs::remove(file);
    ASSERT_SENT(eng);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FetchOutcome::Completed);
    service.activate(nullptr);
    EXPECT_EQ(service.getInt("TimeDelayShowFullAds"), 30);
    EXPECT_TRUE(service.getBool("isPvPTurnedOn"));
}

TEST(LocalRemoteConfig, ActivatedValuesAreThereInTheNextRun) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ma_remote_config_" + std::to_string(::getpid()));
    // Clears anything left by an earlier process with the same id, which could otherwise supply
    // saved values.
    fs::remove_all(dir);
    LocalHttpServer local;
    local.server.Get("/rc", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"LevelShowFullAds":9})", "application/json");
    });
    ASSERT_TRUE(local.start());
    // Copied out of the block because the engine that holds the count is destroyed at its end.
    bool sent = false;
    {
        // The block is the first run: its engine is gone before the second one opens the same
        // directory.
        Engine eng({.dataDir = dir.string()});
        LocalRemoteConfigService service(local.url("/rc"));
        auto outcome = fetchNow(eng, service);
        sent = eng.http().sentCount() > 0;
        if (sent) {
            ASSERT_EQ(outcome, FetchOutcome::Completed);
            service.activate(nullptr);
        }
    }
    // The assertion below returns from the test when it fails, so the directory has to be removed
    // first.
    if (!sent) fs::remove_all(dir);
    ASSERT_TRUE(sent) << "the HTTP client sent nothing";
    {
        Engine eng({.dataDir = dir.string()});
        // This service never fetches, so the 9 can come only from what the first run saved in the
        // directory.
        LocalRemoteConfigService service("http://127.0.0.1:9/");
        EXPECT_EQ(service.getInt("LevelShowFullAds"), 9)
            << "active from the first frame of the next run";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ma
