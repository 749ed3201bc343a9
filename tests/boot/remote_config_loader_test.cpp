/*
 * Runs the remote config loader against a fake service whose dependency and fetch answers the test
 * gives by hand. A test puts the loader on a node, hands it the service, spawns it and ticks one
 * frame, which is when it asks about dependencies. From then on answers drive it, and the checks
 * read the counters on the fake and the lines in the log. Tests that look for log lines clear the
 * record first, since it is shared between them.
 */
#include "boot/remote_config_loader.h"

#include <gtest/gtest.h>

#include "boot/fake_remote_config_service.h"
#include "boot/log_capture.h"
#include "engine/engine.h"

namespace ma {
namespace {

using testing_support::FakeRemoteConfigService;
using testing_support::logged;

struct LoaderFixture : ::testing::Test {
    Engine eng{{.now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0)}};
    std::shared_ptr<FakeRemoteConfigService> service = std::make_shared<FakeRemoteConfigService>();
    std::shared_ptr<RemoteConfigLoader> loader;

    // The order matters: the service is in place before the spawn and the tick, because that first
    // frame already calls it. Clearing the log first stops a line from an earlier test from
    // satisfying logged().
    void SetUp() override {
        log::clearRecent();
        auto n = Node::create("RemoteConfigLoader");
        loader = n->addBehaviour<RemoteConfigLoader>();
        loader->service = service;
        eng.world().spawn(n, true);
        eng.tick(1 / 60.f);
    }
};

// Nothing has been answered yet, so dependencyStatus still has the value it holds before an
// answer, UnavailableOther.
TEST_F(LoaderFixture, StartsWithTheDependencyCheckOnItsFirstFrame) {
    EXPECT_EQ(service->dependencyChecks, 1);
    EXPECT_EQ(loader->dependencyStatus, DependencyStatus::UnavailableOther);
    EXPECT_EQ(RemoteConfigLoader::ActiveService(), service);
}

// No tick separates the answer from the checks, so the loader has to react inside the callback
// itself.
TEST_F(LoaderFixture, UnavailableDependenciesMeanNoFetch) {
    service->answerDependencies(DependencyStatus::UnavailableMissing);
    EXPECT_EQ(loader->dependencyStatus, DependencyStatus::UnavailableMissing);
    EXPECT_EQ(service->fetches, 0);
    EXPECT_EQ(service->activations, 0);
    EXPECT_TRUE(logged(
        "error: Could not resolve all remote configuration dependencies: UnavailableMissing"));
    EXPECT_FALSE(logged("Remote config ready!"));
}

TEST_F(LoaderFixture, SuccessfulFetchIsActivated) {
    service->answerDependencies(DependencyStatus::Available);
    EXPECT_TRUE(logged("Remote config ready!"));
    EXPECT_TRUE(logged("Fetching data..."));
    ASSERT_EQ(service->fetches, 1);
    EXPECT_EQ(service->lastCacheSeconds, 0) << "always asks the server";
    // The info fields are filled before answerFetch because the loader reads them while handling
    // the answer. The fetch time is two seconds before the engine's clock of 10:00:00, so the
    // logged 09:59:58 can only come from info.
    service->info.lastFetchStatus = LastFetchStatus::Success;
    service->info.fetchTime = DateTime::fromCivil(2026, 12, 23, 9, 59, 58);
    service->answerFetch(FetchOutcome::Completed);
    EXPECT_EQ(service->activations, 1);
    EXPECT_TRUE(logged("Fetch completed successfully!"));
    EXPECT_TRUE(logged("Remote data loaded and ready (last fetch time 2026-12-23T09:59:58)."));
}

TEST_F(LoaderFixture, ThrottledFetchActivatesNothing) {
    service->answerDependencies(DependencyStatus::Available);
    service->info.lastFetchStatus = LastFetchStatus::Failure;
    service->info.lastFetchFailureReason = FetchFailureReason::Throttled;
    service->info.throttledEndTime = DateTime::fromCivil(2026, 12, 23, 11, 0, 0);
    // One answer gives two log lines: the first follows the outcome, Faulted, and the second
    // follows the status and failure reason in info.
    service->answerFetch(FetchOutcome::Faulted);
    EXPECT_EQ(service->activations, 0);
    EXPECT_TRUE(logged("Fetch encountered an error."));
    EXPECT_TRUE(logged("Fetch throttled until 2026-12-23T11:00:00"));
}

TEST(RemoteConfigLoader, OtherOutcomesOnlyLog) {
    struct Case {
        FetchOutcome outcome;
        LastFetchStatus status;
        FetchFailureReason reason;
        const char* outcomeLine;
        const char* statusLine;
    };
    const Case cases[] = {
        {FetchOutcome::Faulted, LastFetchStatus::Failure, FetchFailureReason::Error,
         "Fetch encountered an error.", "Fetch failed for unknown reason"},
        {FetchOutcome::Canceled, LastFetchStatus::Pending, FetchFailureReason::Unknown,
         "Fetch canceled.", "Latest Fetch call still pending."},
    };
    for (const auto& c : cases) {
        // Each case gets its own engine, service and loader, so activations starts from 0 and no
        // loader from the previous case is left to claim the instance.
        Engine eng;
        log::clearRecent();
        auto service = std::make_shared<FakeRemoteConfigService>();
        auto n = Node::create("RemoteConfigLoader");
        n->addBehaviour<RemoteConfigLoader>()->service = service;
        eng.world().spawn(n, true);
        eng.tick(1 / 60.f);
        service->answerDependencies(DependencyStatus::Available);
        service->info.lastFetchStatus = c.status;
        service->info.lastFetchFailureReason = c.reason;
        service->answerFetch(c.outcome);
        EXPECT_TRUE(logged(c.outcomeLine)) << c.outcomeLine;
        EXPECT_TRUE(logged(c.statusLine)) << c.statusLine;
        EXPECT_EQ(service->activations, 0);
    }
}

// Both loaders are in the world before the single tick. The one spawned first keeps the instance,
// and the other is destroyed before it puts a single question to its own service, hence the 0
// checks.
TEST(RemoteConfigLoader, ASecondLoaderRemovesItself) {
    Engine eng;
    auto a = Node::create("A");
    a->addBehaviour<RemoteConfigLoader>()->service = std::make_shared<FakeRemoteConfigService>();
    eng.world().spawn(a, true);
    auto b = Node::create("B");
    auto second = std::make_shared<FakeRemoteConfigService>();
    b->addBehaviour<RemoteConfigLoader>()->service = second;
    eng.world().spawn(b, true);
    eng.tick(1 / 60.f);
    EXPECT_TRUE(b->destroyed());
    EXPECT_EQ(second->dependencyChecks, 0);
    EXPECT_EQ(RemoteConfigLoader::Instance(), a->getBehaviour<RemoteConfigLoader>().get());
}

}  // namespace
}  // namespace ma
