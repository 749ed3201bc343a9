#pragma once
// The connectivity gate: actions that need the network go through a probe; a failed probe
// pauses the game and shows a blocking popup with a retry button.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/sole_instance.h"

namespace ma {

class CheckInternet : public CloneableBehaviour<CheckInternet> {
public:
    using ProbeDone = std::function<void(bool ok)>;
    using ProbeSender = std::function<void(const std::string& url, ProbeDone done)>;

    /// Shown while the game is considered offline; built by the component when not set.
    Node::Ptr CheckInternetPopup;
    Node::Ptr buttonTryAgain;
    /// Writes the battle controller's pause flag.
    std::function<void(bool)> setPause;
    /// Probe address; the game settings' probe URL when empty.
    std::string probeUrl;
    /// Sends the probe; a GET through ma::http() when unset (tests put a fake here).
    ProbeSender sendProbe;

    static constexpr const char* kPopupTitle = "NO INTERNET";
    static constexpr const char* kPopupText =
        "The game could not reach the internet.\nCheck your connection,\nthen press Try again.";
    static constexpr const char* kPopupHint =
        "On a computer without internet, start the game\nwith --no-internet-gate to play offline.";
    static constexpr int kPopupSortOrder = 1000;

    /// The gate of the running scene, or nullptr.
    static CheckInternet* Current() { return runningInstance<CheckInternet>(); }
    /// The battle controller's entry: with "CheckInternet" 0 a probe guards the action,
    /// otherwise the action runs at once without any request.
    static void Gate(std::function<void()> action);

    /// Starts one probe; the action (if any) runs when it completes, success or not.
    void CheckInternetDevice(std::function<void()> action);
    /// The popup's retry: drops every running probe with its action and probes once more.
    void TryAgain();

    bool popupShown() const;
    /// Probes started by this gate that have not finished or been dropped.
    size_t probesRunning() const;

    void awake() override;
    void onDestroy() override;
    void remapReferences(const CloneMap& map) override;

private:
    Routine CheckInternetConnection(std::function<void()> action, bool retry);
    void buildPopup();
    void showPopup(bool shown);
    void pause(bool paused);

    static inline CheckInternet* current = nullptr;
    std::vector<uint64_t> requests_;
    std::vector<RoutineId> probes_;
};

}  // namespace ma
