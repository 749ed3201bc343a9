#pragma once
// A running battle scene in memory, with recording hooks, for the battle tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battle/battle_hooks.h"
#include "battle/battle_scene.h"
#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/projectile.h"
#include "battle/table_control.h"
#include "battle/unit_catalog.h"
#include "battle/world_pointer.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"

namespace ma::test {

struct RecordingHud : IHud {
    std::vector<std::string> calls;
    double winCoins = -1, loseCoins = -1;
    bool winX = false;
    void GameWinEvent(double c, bool x) override {
        calls.push_back("GameWinEvent");
        winCoins = c;
        winX = x;
    }
    void GameLoseEvent(double c) override {
        calls.push_back("GameLoseEvent");
        loseCoins = c;
    }
    void ShowNewChar(int id) override { calls.push_back("ShowNewChar" + std::to_string(id)); }
    void DeActiveBuy() override { calls.push_back("DeActiveBuy"); }
    void ActiveBuy() override { calls.push_back("ActiveBuy"); }
    void OnClickNextResult(bool e) override {
        calls.push_back(std::string("OnClickNextResult") + (e ? "1" : "0"));
    }
    void OnClickReplayResult(bool e) override {
        calls.push_back(std::string("OnClickReplayResult") + (e ? "1" : "0"));
    }
    bool popupOpen = false;
    bool AnyPopupOpen() const override { return popupOpen; }
};

struct RecordingTutorial : ITutorial {
    std::vector<std::string> calls;
    bool lock = false;
    bool isLock() const override { return lock; }
    void SetLock(bool l) override { lock = l; }
    void StopTutLevel() override { calls.push_back("StopTutLevel"); }
    void AnimHand() override { calls.push_back("AnimHand"); }
    void ClickBuyLevel1() override { calls.push_back("ClickBuyLevel1"); }
    void ClickBuyLevel2() override { calls.push_back("ClickBuyLevel2"); }
};

/// Ads whose answer the test sets; the closed callback runs at once.
struct ScriptedAds : IAds {
    bool earn = true;
    int requests = 0;
    void ShowVideoAds(std::function<void()> earned, std::function<void()> closed) override {
        ++requests;
        if (earn && earned) earned();
        if (closed) closed();
    }
};

struct RecordingAnalytics : IAnalytics {
    std::vector<std::string> events;
    void LogEvent(const std::string& n, const AnalyticsParams& p) override {
        events.push_back(n + (p.empty() ? "" : ":" + p[0].second));
    }
    void EarnCoin(const std::string& v) override { events.push_back("EarnCoin:" + v); }
};

class BattleTest : public ::testing::Test {
public:
    /// Set by a suite (in SetUpTestSuite) whose tests need the save on disk.
    static inline bool saveOnDisk = false;

protected:
    /// A fresh folder for this test's save when saveOnDisk is set, else "" (in memory).
    static std::string FreshDataDir() {
        if (!saveOnDisk) return {};
        static int counter = 0;
        auto dir = std::filesystem::temp_directory_path() /
                   ("ma-battle-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir.string();
    }
    /// Removed after the engine (declared after it) has closed the save.
    struct DataDir {
        std::string path = FreshDataDir();
        ~DataDir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    void SetUp() override {
        log::setStderrEnabled(false);
        resetBattleHooks();
        WorldPointer::Clear();
        StaticData::Reset();
        UnitStatsTable::instance().clear();
        ASSERT_TRUE(LoadBuiltinUnitStats());
        battleHooks().hud = &hud;
        battleHooks().tutorial = &tut;
        battleHooks().ads = &adsFake;
        battleHooks().analytics = &analyticsFake;
        recordingHaptics().pulses.clear();
        recordingSound().played.clear();
    }
    void TearDown() override {
        resetBattleHooks();
        StaticData::Reset();
        log::setStderrEnabled(true);
    }
    /// Builds the scene at a stage and runs its first frame (which sets the stage up).
    void Start(int level = 2) {
        StaticData::level = level;
        buildBattleScene(eng.world());
        Step();
        gc = GameController::Intance;
        table = TableControl::Intance;
        ASSERT_NE(gc, nullptr);
        ASSERT_NE(table, nullptr);
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) eng.tick(Engine::kFixedStep);
    }
    /// Runs until the battle is decided or `seconds` pass; returns whether it was decided.
    bool RunBattle(float seconds = 120) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !gc->gameDone; ++i) Step();
        return gc->gameDone;
    }
    std::shared_ptr<Character> UnitOn(int cell, bool enemy = false) {
        auto box = table->GetBoxWithID(cell, enemy);
        return box && !box->IsFree() ? box->CharTarget : nullptr;
    }
    /// Empties the enemy side (for tests that lay out their own armies).
    void ClearEnemies() {
        for (auto& e : gc->listEnemy) {
            e->BoxTarget->CharTarget = nullptr;
            e->node()->destroy();
        }
        gc->listEnemy.clear();
        gc->enemyHP = 0;
    }
    /// A ray straight down onto a world point.
    static Ray DownAt(Vec3 p) { return Ray{p + Vec3{0, 20, 0}, {0, -1, 0}}; }
    void Press(const std::shared_ptr<Character>& c) {
        WorldPointer::PressRay(DownAt(c->node()->worldPosition()));
    }
    /// Press on the unit of cell `from`, drag over a few frames to cell `to`, release.
    void DragCell(int from, int to) {
        auto c = UnitOn(from);
        ASSERT_NE(c, nullptr) << "no unit on cell " << from;
        Vec3 a = table->GetBoxWithID(from, false)->node()->worldPosition();
        Vec3 b = table->GetBoxWithID(to, false)->node()->worldPosition();
        WorldPointer::PressRay(DownAt(a));
        for (int i = 1; i <= 5; ++i) {
            WorldPointer::DragRay(DownAt(lerp(a, b, i / 5.f)));
            Step();
        }
        WorldPointer::ReleaseRay(DownAt(b));
        Step();
    }

    DataDir dataDir_;
    Engine eng{EngineOptions{dataDir_.path}};
    RecordingHud hud;
    RecordingTutorial tut;
    ScriptedAds adsFake;
    RecordingAnalytics analyticsFake;
    GameController* gc = nullptr;
    TableControl* table = nullptr;
};

}  // namespace ma::test
