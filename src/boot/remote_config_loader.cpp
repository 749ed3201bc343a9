/*
 * Runs a chain of asynchronous steps, each started by the result of the one before: start asks for
 * the dependency check, OnDependencies starts the fetch, and FetchComplete activates what arrived.
 * A failure at a step is at most logged and ends the chain, with no retry here. The callbacks that
 * need the loader test a weak reference first and do nothing once it is gone.
 */
#include "boot/remote_config_loader.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/sole_instance.h"
#include "engine/world.h"

namespace ma {

const char* dependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumeration, such as a cast integer. The switch has no
    // default, so a compiler that warns about unhandled enumerators can point out a new status
    // without a name.
    return "UnavailableOther";
}

std::shared_ptr<IRemoteConfigService> RemoteConfigLoader::ActiveService() {
    auto* running = Instance();
    return running ? running->service : nullptr;
}

void RemoteConfigLoader::awake() {
    // One loader per run: a second one (a scene built again) removes itself.
    claimSoleInstance(instance, *this);
}

void RemoteConfigLoader::onDestroy() {
    releaseSoleInstance(instance, *this);
}

void RemoteConfigLoader::start() {
    // Only the registered loader goes on, so a duplicate does not start a second check and fetch.
    if (Instance() != this) return;
    if (!service) {
        log::error(
            "The remote configuration has no service; running on stored and built-in "
            "configuration.");
        return;
    }
    // Continuations may arrive after the loader is gone (the world shutting down).
    std::weak_ptr<Behaviour> self = weak_from_this();
    // The captured this may dangle by the time the answer comes, so it is used only after the weak
    // reference has proved the loader alive.
    service->checkDependencies([this, self](DependencyStatus status) {
        if (self.lock()) OnDependencies(status);
    });
}

void RemoteConfigLoader::OnDependencies(DependencyStatus status) {
    dependencyStatus = status;
    if (status != DependencyStatus::Available) {
        log::error(std::string("Could not resolve all remote configuration dependencies: ") +
                   dependencyStatusName(status));
        return;
    }
    log::debug("Remote config ready!");
    FetchDataAsync();
}

void RemoteConfigLoader::FetchDataAsync() {
    log::debug("Fetching data...");
    std::weak_ptr<Behaviour> self = weak_from_this();
    service->fetch(0, [this, self](FetchOutcome outcome) {
        if (self.lock()) FetchComplete(outcome);
    });
}

void RemoteConfigLoader::FetchComplete(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Canceled:
            log::debug("Fetch canceled.");
            break;
        case FetchOutcome::Faulted:
            log::debug("Fetch encountered an error.");
            break;
        case FetchOutcome::Completed:
            log::debug("Fetch completed successfully!");
            break;
    }
    // The outcome above is only logged. What happens next depends on the status the service
    // recorded, so a Completed call with a recorded Failure activates nothing.
    FetchInfo info = service->fetchInfo();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Success:
            // Fetched values cannot be read by key until they are activated. The callback holds a
            // copy of info and not the loader, so it needs no lifetime test.
            service->activate([info](bool) {
                log::debug("Remote data loaded and ready (last fetch time " +
                           info.fetchTime.toText() + ").");
            });
            break;
        case LastFetchStatus::Failure:
            // An Unknown reason matches neither branch and leaves no line in the log.
            if (info.lastFetchFailureReason == FetchFailureReason::Throttled)
                log::debug("Fetch throttled until " + info.throttledEndTime.toText());
            else if (info.lastFetchFailureReason == FetchFailureReason::Error)
                log::debug("Fetch failed for unknown reason");
            break;
        case LastFetchStatus::Pending:
            log::debug("Latest Fetch call still pending.");
            break;
        case LastFetchStatus::NoFetchYet:
            break;
    }
}

}  // namespace ma
