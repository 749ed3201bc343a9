#pragma once
// Command-line options of merge-arena and their parsing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game_settings.h"  // kSkipInternetGateKey
#include "engine/date_time.h"

namespace ma::app {

/// Everything the command line can set.
struct AppOptions {
    bool headless = false;
    bool driver = false;
    std::string dataDir;
    uint64_t seed = 1;
    bool seedGiven = false;
    std::optional<DateTime> now;
    std::string probeUrl;
    std::string remoteConfigUrl;
    std::string trackUrl;
    std::string screenshotFile;
    /// Game seconds the headless run lasts before its screenshot and quit.
    double afterSeconds = 4;
    /// Start without the internet check; stored under kSkipInternetGateKey at start-up.
    bool noInternetGate = false;
    /// Desktop only: close after this many drawn frames (0 = run until closed).
    int maxFrames = 0;
    /// Desktop only: "auto", "software" or "accelerated" (see DesktopOptions::renderer).
    std::string renderer = "auto";
    /// Desktop only: on the software renderer, paint every pixel of a large window.
    bool fullSizePainting = false;
    /// Desktop only: the window's size at start.
    int windowWidth = 540;
    int windowHeight = 960;
    /// Not a command-line option: set by the balance simulator, whose frames are never drawn
    /// (EngineOptions::nothingDrawn).
    bool nothingDrawn = false;
};

/// What parsing decided: run with the options, or exit at once with a code after writing
/// `output` to standard output (help, version) or `error` to standard error.
struct ParseOutcome {
    bool run = false;
    AppOptions options;
    int exitCode = 0;
    std::string output;
    std::string error;
};

/// Reads an environment variable; empty when unset.
using EnvLookup = std::function<std::string(const char* name)>;

/// $XDG_DATA_HOME/merge-arena, else ~/.local/share/merge-arena, else empty.
std::string defaultDataDir(const EnvLookup& env);

ParseOutcome parseOptions(const std::vector<std::string>& args, const EnvLookup& env);
/// From main's arguments and the real environment.
ParseOutcome parseOptions(int argc, const char* const* argv);

inline constexpr const char* kVersionLine = "merge-arena 0.1.0";

}  // namespace ma::app
