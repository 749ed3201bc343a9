/*
 * Turns a designer's overrides file into a folder a simulated game can play from. A first read
 * takes only the tuning's name and checks that it can be used. A later step copies the built-in
 * data into the work folder, lays the overrides over it and writes the merged remote values beside
 * it. It then points the process's environment at the copy, so it has to run before the game loads
 * its data. Failures come back as false with a sentence in `error`, and files already written stay
 * in the work folder.
 */
#include "sim/tuning.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/data_files.h"

namespace ma::sim {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Parsing runs with exceptions off, so malformed or empty text yields a discarded value, which
// becomes an error message here.
bool ReadJson(const std::string& path, Json& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path + ".";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out = Json::parse(ss.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path + " is not valid JSON.";
        return false;
    }
    return true;
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // One test after the write also covers a failed open, because the stream keeps its failed
    // state.
    if (!out) {
        error = "cannot write " + path.string() + ".";
        return false;
    }
    return true;
}

}  // namespace

bool ReadTuning(const std::string& file, Tuning& out, std::string& error) {
    Json j;
    if (!ReadJson(file, j, error)) return false;
    if (!j.is_object()) {
        error = file + " must hold a JSON object with \"name\", \"data\" and \"remote\".";
        return false;
    }
    out.file = file;
    // Without a "name", a file such as tunings/levels-b.json is called "levels-b".
    out.name = j.value("name", fs::path(file).stem().string());
    // The name becomes a column of the battle CSV, where a comma, quote or line break would split
    // or garble the row. `out` is already filled when a name is refused, so use it only after a
    // true result.
    for (char c : out.name)
        if (c == ',' || c == '\n' || c == '"' || c == '/') {
            error = "the tuning name \"" + out.name + "\" may not hold , / \" or a line break.";
            return false;
        }
    return true;
}

bool PrepareTuning(const Tuning& tuning, const std::string& workDir, PreparedTuning& out,
                   std::string& error) {
    std::error_code ec;
    const fs::path dir = fs::path(workDir) / "data";
    fs::create_directories(dir, ec);
    // Taken before setenv below, while the lookup still names the original data and not the copy.
    const fs::path builtin = data_files::directory();
    for (const auto& e : fs::directory_iterator(builtin, ec))
        if (e.is_regular_file())
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing,
                          ec);
    if (ec) {
        error = "cannot copy the data files from " + builtin.string() + ": " + ec.message();
        return false;
    }
    // Remote values merge in three layers: the simulator's defaults, shipped values only for keys
    // still absent, then the tuning's own over both. A shipped isPvPTurnedOn of true therefore
    // loses to the default false, yet a tuning can still set it to true.
    Json remote = Json::parse(kSimulatorRemoteDefaults);
    {
        Json shipped;
        std::string ignored;
        // A missing or malformed shipped file is no error here. It is read from the built-in
        // folder, so a tuning that replaces remote-config.json under "data" does not change these
        // values.
        if (ReadJson((builtin / "remote-config.json").string(), shipped, ignored) &&
            shipped.is_object()) {
            for (auto& [k, v] : shipped.items())
                if (!remote.contains(k)) remote[k] = v;
        }
    }
    if (!tuning.file.empty()) {
        Json j;
        if (!ReadJson(tuning.file, j, error)) return false;
        const fs::path base = fs::path(tuning.file).parent_path();
        if (j.contains("data")) {
            if (!j["data"].is_object()) {
                error = tuning.file + ": \"data\" must map file names to paths or contents.";
                return false;
            }
            for (auto& [name, v] : j["data"].items()) {
                // A name with a folder part, such as sub/levels.json, differs from its own last
                // component and is refused.
                if (fs::path(name).filename().string() != name) {
                    error = tuning.file + ": \"" + name + "\" must be a plain file name.";
                    return false;
                }
                // Text is taken as a path to copy from; another JSON type is the file's content
                // itself and is written out.
                if (v.is_string()) {
                    fs::path src = fs::path(v.get<std::string>());
                    if (src.is_relative()) src = base / src;
                    fs::copy_file(src, dir / name, fs::copy_options::overwrite_existing, ec);
                    if (ec) {
                        error = tuning.file + ": cannot copy " + src.string() + ": " + ec.message();
                        return false;
                    }
                } else if (!WriteText(dir / name, v.dump(1) + "\n", error)) {
                    return false;
                }
            }
        }
        if (j.contains("remote")) {
            if (!j["remote"].is_object()) {
                error = tuning.file + ": \"remote\" must be an object of remote keys.";
                return false;
            }
            for (auto& [k, v] : j["remote"].items())
                remote[k] = (v.is_object() || v.is_array()) ? Json(v.dump()) : v;
        }
    }
    const fs::path remoteFile = fs::path(workDir) / "remote-values.json";
    if (!WriteText(remoteFile, remote.dump(1) + "\n", error)) return false;
    setenv("MERGE_ARENA_DATA", dir.c_str(), 1);
    // An installed program reads its own data folder before MERGE_ARENA_DATA: there a copy
    // with overrides would be ignored without a word, so say so instead.
    if (fs::path(data_files::directory()) != dir) {
        bool replacesFiles = false;
        if (!tuning.file.empty()) {
            Json j;
            std::string ignored;
            // An absent or empty "data" replaces nothing, so a tuning with only remote values
            // still runs from an installed program.
            replacesFiles =
                ReadJson(tuning.file, j, ignored) && j.contains("data") && !j["data"].empty();
        }
        if (replacesFiles) {
            error = tuning.file + ": this program reads its data from " + data_files::directory() +
                    ", so its \"data\" overrides cannot take effect; run the build tree's "
                    "merge-arena-simulate, or give the texts as \"remote\" values.";
            return false;
        }
    }
    // Asked again after setenv, so this is the folder the game will really read, which may be the
    // installed one when no files are replaced.
    out.dataDir = data_files::directory();
    out.remoteConfigUrl = data_files::fileUrl(remoteFile.string());
    return true;
}

}  // namespace ma::sim
