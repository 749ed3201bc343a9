#pragma once
// The addresses the game talks to, set once at start-up from the command line and read by
// the modules that make requests (the connectivity gate, the boot probe, tracking).
#include <string>

namespace ma {

/// Key of our own that keeps the player's choice to start without the internet check.
inline constexpr const char* kSkipInternetGateKey = "SettingSkipInternetGate";

struct GameSettings {
    /// Connectivity probe, shared by the gate and the boot scene.
    std::string probeUrl = "http://example.com/";
    /// Where the remote configuration is fetched; empty = the shipped local default.
    std::string remoteConfigUrl;
    /// Event tracking endpoint; empty = tracking's own default.
    std::string trackUrl;
};

/// The settings in force (the defaults until setGameSettings runs).
const GameSettings& gameSettings();
void setGameSettings(GameSettings settings);

}  // namespace ma
