/*
 * Stands in for the remote configuration in tests without any network. A test fills the maps and
 * info, hands the object to the code under test and then calls answerDependencies and answerFetch
 * to let the waiting callbacks run, in whatever order it wants to try. Counters record how often
 * each step was asked for.
 */
#pragma once
// A remote configuration service whose answers the test sets and whose callbacks the test
// releases by hand.
#include <functional>
#include <map>
#include <string>

#include "boot/remote_config_service.h"

namespace ma::testing_support {

class FakeRemoteConfigService : public IRemoteConfigService {
public:
    std::map<std::string, std::string> texts;
    std::map<std::string, int32_t> ints;
    std::map<std::string, bool> flags;
    FetchInfo info;

    int dependencyChecks = 0;
    int fetches = 0;
    int activations = 0;
    // Stays at -1 until the first fetch, so a cache time of 0 can be told from no fetch.
    double lastCacheSeconds = -1;
    // Holds one callback; a further check before the answer replaces it.
    std::function<void(DependencyStatus)> pendingDependencies;
    std::function<void(FetchOutcome)> pendingFetch;

    void checkDependencies(std::function<void(DependencyStatus)> done) override {
        ++dependencyChecks;
        pendingDependencies = std::move(done);
    }
    void fetch(double cacheSeconds, std::function<void(FetchOutcome)> done) override {
        ++fetches;
        lastCacheSeconds = cacheSeconds;
        pendingFetch = std::move(done);
    }
    FetchInfo fetchInfo() const override { return info; }
    // Unlike the other two requests this one answers at once, with success, and accepts an empty
    // callback.
    void activate(std::function<void(bool)> done) override {
        ++activations;
        if (done) done(true);
    }
    // An unknown key reads as an empty text, just as numbers read as 0 and flags as false, and the
    // lookup adds no entry.
    std::string getString(const std::string& key) const override {
        auto it = texts.find(key);
        return it == texts.end() ? "" : it->second;
    }
    int32_t getInt(const std::string& key) const override {
        auto it = ints.find(key);
        return it == ints.end() ? 0 : it->second;
    }
    bool getBool(const std::string& key) const override {
        auto it = flags.find(key);
        return it == flags.end() ? false : it->second;
    }

    // The callback is taken out and the member cleared before the call, so a callback that asks
    // again can leave a new one that is not wiped afterwards. A second answer without a new
    // request does nothing.
    void answerDependencies(DependencyStatus s) {
        auto cb = std::move(pendingDependencies);
        pendingDependencies = nullptr;
        if (cb) cb(s);
    }
    void answerFetch(FetchOutcome o) {
        auto cb = std::move(pendingFetch);
        pendingFetch = nullptr;
        if (cb) cb(o);
    }
};

}  // namespace ma::testing_support
