#pragma once
// A tuning: the game's data files and remote values with a designer's overrides, laid out in
// a folder of its own that a worker process then plays from.
#include <string>

namespace ma::sim {

/// The overrides file, JSON:
///   {"name": "b",
///    "data":   {"levels.json": "levels-b.json", "Logic.json": {...}},
///    "remote": {"LevelShowFullAds": 5, "Logic": {...}}}
/// "data" replaces built-in files (a path, relative to the overrides file, or the content
/// itself); "remote" sets remote configuration values (an object or array value is sent as
/// its JSON text, as the service hands configuration texts). Every part is optional.
struct Tuning {
    std::string name = "shipped";
    std::string file;  ///< the overrides file; empty for the shipped data
};

/// Reads the name of an overrides file (its "name", else the file name without extension).
bool ReadTuning(const std::string& file, Tuning& out, std::string& error);

/// Remote values every simulated game starts with, beneath the tuning's own: PVP is switched
/// off, because a PVP match is not a stage and its introduction holds stage 10 until one is
/// played.
inline constexpr const char* kSimulatorRemoteDefaults = R"({"isPvPTurnedOn": false})";

/// A prepared tuning: the data folder the game reads (`dataDir`) and where its remote
/// configuration is fetched (`remoteConfigUrl`).
struct PreparedTuning {
    std::string dataDir;
    std::string remoteConfigUrl;
};

/// Copies the built-in data into `workDir`, applies the overrides, writes the remote values
/// and points this process's MERGE_ARENA_DATA at the copy. Fails when the program reads
/// another data folder first (an installed one) and the tuning replaces data files.
bool PrepareTuning(const Tuning& tuning, const std::string& workDir, PreparedTuning& out,
                   std::string& error);

}  // namespace ma::sim
