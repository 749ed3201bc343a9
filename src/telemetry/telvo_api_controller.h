#pragma once
// Posts level starts, wins, losses and quitting to the game's own tracking endpoint, one
// HTTPS POST of a compact JSON record per report, fire-and-forget.
#include <string>

#include "engine/behaviour.h"
#include "engine/json_record.h"
#include "engine/sole_instance.h"

namespace ma {

/// The device identity sent with every tracking report; constructing one fills every field.
struct DeviceInfoTracking {
    std::string appId;
    std::string deviceId;
    std::string version;
    int os = 2;  ///< 1 on android, 2 elsewhere
    std::string deviceName;
    // Identity fields of sign-in and push services the desktop game does not use; the
    // endpoint expects them present, always as the text "null".
    std::string facebookId = "null";
    std::string firebaseId = "null";

    DeviceInfoTracking();
};

/// One tracking report: the device identity, then what happened.
struct TelvoEvent : DeviceInfoTracking {
    std::string name;
    std::string value;
    int num = 0;

    TelvoEvent() = default;
    TelvoEvent(std::string name_, std::string value_, int num_);
};

MA_JSON_RECORD(TelvoEvent, appId, deviceId, version, os, deviceName, facebookId, firebaseId, name,
               value, num)

/// Single tracking poster that survives scene switches.
class TelvoAPIController : public CloneableBehaviour<TelvoAPIController> {
public:
    static TelvoAPIController* Instance() { return runningInstance<TelvoAPIController>(); }
    /// Creates the poster under the world's persistent root if there is none yet.
    static TelvoAPIController* Ensure();

    static constexpr const char* kDefaultAppId = "merge-arena";
    /// The game's identifier at the tracking service.
    std::string appId = kDefaultAppId;

    /// The full endpoint address (ending in /api/user/event), set at start-up from
    /// --track-url; empty means reports fail with a clear log line and go nowhere.
    static inline std::string TELVO_TRACK_URL;
    static void SetTrackUrl(std::string url) { TELVO_TRACK_URL = std::move(url); }

    /// Reports `name` ("s" + level number) with `value` ("start", "win", "lose", "quit").
    void TrackEvent(const std::string& name, const std::string& value);
    /// TrackEvent("s" + the current level number, value): the form every caller uses.
    void TrackLevelEvent(const std::string& value);
    /// Posts one body and logs the outcome; the game never waits for it.
    Routine IEPostPlayerInfo(std::string strRequest, std::string strUrl);

    void awake() override;
    void start() override;
    void onDestroy() override;

    static constexpr const char* kNoAddressError = "no tracking address is set (use --track-url)";

private:
    static inline TelvoAPIController* instance = nullptr;
};

}  // namespace ma
