#pragma once
// One run of the real game, played headless through the automation driver in-process: the
// same command lines a QA script would send, with short helpers for the usual questions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/driver.h"
#include "app/game_app.h"
#include "app/game_installer.h"
#include "core/event_journal.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "services/local_ad_service.h"

namespace ma::scenario {

using nlohmann::json;

/// Start-up options of a run, as the command line would give them.
struct RunOptions {
    std::string dataDir;  ///< empty: a store in memory
    std::string now = "2026-12-23T10:00:00";
    bool noInternetGate = true;
    std::string probeUrl;
    std::string trackUrl;
    std::string remoteConfigUrl;  ///< empty: the shipped file
    uint64_t seed = 1;
};

/// A fresh folder under the temporary directory, removed when the object goes. Its name holds
/// the process's id: two test runs on one machine (ctest's jobs, two checkouts) must not
/// remove each other's save while a test writes it.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("ma-scen-") + (info ? info->name() : "run") + "-" +
                           std::to_string(getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// A saved board as the game writes it: cell and unit id text per unit.
inline std::string boardText(const std::vector<std::pair<int, std::string>>& units) {
    json list = json::array();
    for (const auto& [pos, id] : units) list.push_back({{"pos", pos}, {"id", id}});
    return json{{"enemys", list}, {"coin_reward", 40}}.dump();
}

/// The save of a player past both lessons, on `level` with `coin` and `board`, who has seen
/// every unit kind used here (so no new-unit popup comes up).
inline json laterStage(int level, const std::string& coin, const std::string& board = "") {
    json p = {{"Level", level},
              {"DoneLevel1", 1},
              {"DoneLevel2", 1},
              {"DoneTutLv1", 1},
              {"DoneTutLv2", 1},
              {"Coin", coin},
              {"CharUnlock", "m1s1m2m3m4m5m6m7m8m9m10m11s2s3s4s5s6s7s8s9s10s11"}};
    if (!board.empty()) p["DataYourChar"] = board;
    return p;
}

/// "OfflineTime" for an app last quit at local time `when`, packed as the platform writes it.
inline std::string quitTimeText(const char* when) {
    return std::to_string(DateTime::parse(when)->ticks | (int64_t{2} << 62));
}

/// A board that wins any of the first stages.
inline std::string strongBoard() {
    return boardText({{2, "m5"}, {1, "m5"}, {7, "s4"}});
}

class Session {
public:
    explicit Session(const RunOptions& o = {}) {
        // The process-wide registries of a run start empty, as in a new process.
        NodePaths::clear();
        EventJournal::instance().clear();
        log::clearRecent();
        auto& ads = LocalAdService::shared();
        ads.setRewardedAnswer(LocalAdService::RewardedAnswer::Earn);
        ads.setInterstitialAnswer(LocalAdService::InterstitialAnswer::Ready);
        ads.setInterstitialsShown(0);
        ads.setRewardedRequests(0);
        ads.setAppOpenShown(0);
        log::setStderrEnabled(false);
        app::AppOptions a;
        a.headless = true;
        a.driver = true;
        a.dataDir = o.dataDir;
        a.now = DateTime::parse(o.now);
        a.noInternetGate = o.noInternetGate;
        a.probeUrl = o.probeUrl;
        a.trackUrl = o.trackUrl;
        a.remoteConfigUrl = o.remoteConfigUrl;
        a.seed = o.seed;
        a.seedGiven = true;
        app_ = std::make_unique<app::GameApp>(a, app::gameInstaller());
        driver_ = std::make_unique<app::Driver>(*app_, in_, out_);
    }
    ~Session() {
        if (!app_->quitted()) app_->quit();
        driver_.reset();
        app_.reset();
        NodePaths::clear();
        log::setStderrEnabled(true);
    }

    /// Sends one command line; the reply must be ok.
    json send(const json& command) {
        std::string line = command.dump();
        json reply = json::parse(driver_->handleLine(line));
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    /// Sends one command line that must be refused; returns the error sentence.
    std::string refused(const json& command) {
        std::string line = command.dump();
        json reply = json::parse(driver_->handleLine(line));
        EXPECT_EQ(reply.value("ok", true), false) << line << " -> " << reply.dump();
        return reply.value("error", "");
    }

    json step(double seconds) { return send({{"cmd", "step"}, {"seconds", seconds}}); }
    json frames(int n) { return send({{"cmd", "step"}, {"frames", n}}); }
    json tap(const std::string& path) { return send({{"cmd", "tap"}, {"node", path}}); }
    json drag(int from, int to) { return send({{"cmd", "drag"}, {"from", from}, {"to", to}}); }
    json state() { return send({{"cmd", "state"}}); }
    json node(const std::string& path) { return send({{"cmd", "node"}, {"path", path}}); }
    bool shown(const std::string& path) {
        json n = node(path);
        return n.value("exists", false) && n.value("active", false);
    }
    json text(const std::string& path) { return node(path)["text"]; }
    json prefs(const json& set) { return send({{"cmd", "prefs"}, {"set", set}}); }
    json pref(const std::string& key) {
        return send({{"cmd", "prefs"}, {"get", json::array({key})}})["values"][key];
    }
    json ads(const json& args = json::object()) {
        json c = args;
        c["cmd"] = "ads";
        return send(c);
    }
    json events(bool clear = false) { return send({{"cmd", "events"}, {"clear", clear}}); }

    /// Steps a frame at a time until the battle is decided; false after `maxSeconds`.
    bool stepUntilDone(double maxSeconds = 120) {
        for (double t = 0; t < maxSeconds; t += 0.25) {
            step(0.25);
            if (state().value("gameDone", false)) return true;
        }
        return false;
    }
    /// Steps until `path` is shown; false after `maxSeconds`.
    bool stepUntilShown(const std::string& path, double maxSeconds) {
        for (double t = 0; t < maxSeconds; t += 0.1) {
            if (shown(path)) return true;
            step(0.1);
        }
        return shown(path);
    }

    app::GameApp& app() { return *app_; }

private:
    std::istringstream in_;
    std::ostringstream out_;
    std::unique_ptr<app::GameApp> app_;
    std::unique_ptr<app::Driver> driver_;
};

/// The state of the background machine ("" when there is none).
inline std::string bgState(Session& s) {
    return s.state()["machines"].value("bg", "");
}

}  // namespace ma::scenario
