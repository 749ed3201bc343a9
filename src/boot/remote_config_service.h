#pragma once
// What the game needs from a remote configuration service: a dependency check, a fetch with a
// cache lifetime, the fetch information, activation, and reading the active values by key.
// Every callback runs on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/date_time.h"

namespace ma {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther,
};
const char* dependencyStatusName(DependencyStatus status);

/// How a fetch call ended.
enum class FetchOutcome { Completed, Canceled, Faulted };

enum class LastFetchStatus { Success, Failure, Pending, NoFetchYet };
enum class FetchFailureReason { Unknown, Throttled, Error };

struct FetchInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::NoFetchYet;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Unknown;
    /// Fetching is refused until then (meaningful after a throttled failure).
    DateTime throttledEndTime;
    /// The last successful fetch.
    DateTime fetchTime;
};

class IRemoteConfigService {
public:
    virtual ~IRemoteConfigService() = default;

    virtual void checkDependencies(std::function<void(DependencyStatus)> done) = 0;
    /// Asks for the server values; a cache lifetime of 0 always asks the server.
    virtual void fetch(double cacheSeconds, std::function<void(FetchOutcome)> done) = 0;
    virtual FetchInfo fetchInfo() const = 0;
    /// Makes the last fetched values the active ones; `done` reports whether anything changed.
    virtual void activate(std::function<void(bool)> done) = 0;

    /// Active values; a key without one reads as "", 0 or false.
    virtual std::string getString(const std::string& key) const = 0;
    virtual int32_t getInt(const std::string& key) const = 0;
    virtual bool getBool(const std::string& key) const = 0;
};

}  // namespace ma
