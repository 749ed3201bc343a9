/*
 * Builds a JSON record of the device identity and one happening, notes it in the event journal and
 * posts it from a routine while the game plays on. A single controller does the posting: the first
 * to awake claims the role and is kept across scenes, and a later copy destroys itself in start.
 * The outcome of a post is only logged, so a failed report is not sent again.
 */
#include "telemetry/telvo_api_controller.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "core/event_journal.h"
#include "core/game_info.h"
#include "core/static_data.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

namespace {
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

DeviceInfoTracking::DeviceInfoTracking()
    : appId(TelvoAPIController::Instance() ? TelvoAPIController::Instance()->appId
                                           : TelvoAPIController::kDefaultAppId),
      deviceId(deviceUniqueIdentifier()),
      version(kGameVersion),
      os(lowerCase(platformName()) == "android" ? 1 : 2),
      deviceName(deviceModel()) {}

TelvoEvent::TelvoEvent(std::string name_, std::string value_, int num_)
    : name(std::move(name_)), value(std::move(value_)), num(num_) {}

TelvoAPIController* TelvoAPIController::Ensure() {
    if (auto* running = Instance()) return running;
    auto n = Node::create("TelvoAPIController");
    ma::world().spawn(n, true);
    n->addBehaviour<TelvoAPIController>();
    // Relies on awake having registered the new behaviour by now.
    return Instance();
}

void TelvoAPIController::awake() {
    if (!Instance()) becomeInstance(instance, *this);
    // Only the holder is kept; a duplicate is left unprotected for start to remove.
    if (Instance() == this) world()->keepAcrossScenes(node()->shared_from_this());
}

void TelvoAPIController::start() {
    // A copy built with a later scene gives way to the poster already running.
    if (Instance() != this) node()->destroy();
}

void TelvoAPIController::onDestroy() {
    leaveInstance(instance, *this);
}

void TelvoAPIController::TrackEvent(const std::string& name, const std::string& value) {
    TelvoEvent report(name, value, 0);
    std::string json = toJsonText(report);
    // Journaled before the post, so the body is on record even if no address is set or the request
    // fails.
    EventJournal::instance().trackingBodies.push_back(json);
    startRoutine(IEPostPlayerInfo(json, TELVO_TRACK_URL));
    log::debug(json);
}

void TelvoAPIController::TrackLevelEvent(const std::string& value) {
    // The stored level counts from 0: level 4 is reported as "s5".
    TrackEvent("s" + std::to_string(StaticData::level + 1), value);
}

// Both strings are taken by value because the routine can outlive the caller's variables, and a
// reference could dangle after a suspension.
Routine TelvoAPIController::IEPostPlayerInfo(std::string strRequest, std::string strUrl) {
    if (strUrl.empty()) {
        log::debug(std::string("Error : ") + kNoAddressError);
        co_return;
    }
    // Shared with the callback, so the response has somewhere to land even if the routine is gone
    // by then.
    auto outcome = std::make_shared<std::optional<HttpResponse>>();
    http().post(
        strUrl, std::move(strRequest), {{"Content-Type", "application/json"}},
        [outcome](const HttpResponse& response) { *outcome = response; }, 30,
        /*maxBodyBytes: only the status matters*/ 0);
    // A named awaitable: GCC 12 mishandles temporaries with captures in a co_await operand.
    auto answered = waitUntil([outcome] { return outcome->has_value(); });
    co_await std::move(answered);
    // The first star reaches through the shared pointer and the second through the optional, which
    // the wait above guarantees is filled.
    const HttpResponse& response = **outcome;
    if (!response.ok) {
        std::string error = response.error;
        // A reply with a failing status may carry no error text; a 404 is then logged with its
        // status number.
        if (error.empty())
            error = "request failed with HTTP status " + std::to_string(response.status);
        log::debug("Error : " + error);
    } else {
        log::debug("Form upload complete!");
    }
}

}  // namespace ma
