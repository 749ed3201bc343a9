/*
 * Puts the real screens on top of a game double and a live engine, so a test can drive the
 * interface and then read what it asked of the game. Calls from the screens end up in FakeGame as
 * counters, lists or changed fields, and some of them also post coin or game-start messages on the
 * shared MessageManager bus. SetUp resets the static state that would otherwise leak between tests
 * in one process. Build is a separate step, so a test can set StaticData or the store before the
 * screens are made.
 */
#pragma once
// A headless game scene with the screens built over a recording stand-in of the battle
// controller, and a touch that goes through the interface hit test.
#include <gtest/gtest.h>

#include <vector>

#include "core/event_journal.h"
#include "core/message_manager.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/ui_hit_test.h"
#include "screens/game_screens.h"

namespace ma::test {

struct FakeGame : ScreenGame {
    double coin = 0;
    double coinLevel = 0;
    bool pause = false;
    int startGameLevelCalls = 0, startGameCalls = 0, resetCalls = 0, gateCalls = 0;
    std::vector<std::pair<int, int>> genChar;
    std::vector<Vec3> units;
    std::vector<double> rewardRatios;
    int buyMelee = 0, buyRange = 0;
    int pvpCount = 0, playPVP = 0;

    void StartGameLevel() override {
        ++startGameLevelCalls;
        auto* bus = MessageManager::Ensure();
        bus->SendMessage(Message(TeeMessageType::OnDataChange, {coin}));
        // The level is counted from zero and the message carries it from one, so level 0 is
        // announced as 1.
        bus->SendMessage(Message(TeeMessageType::OnGameStart, {StaticData::level + 1}));
    }
    void StartGame() override { ++startGameCalls; }
    void ResetLevel() override {
        ++resetCalls;
        // Banks the pending coins and empties them, so a second call adds nothing. With coinLevel
        // 10 and an earlier reward ratio of 3, coin grows by 30.
        coin += coinLevel;
        coinLevel = 0;
    }
    bool IsPause() const override { return pause; }
    void SetPause(bool p) override { pause = p; }
    void AddCoin(double c) override {
        coin += c;
        MessageManager::Ensure()->SendMessage(Message(TeeMessageType::OnDataChange, {coin}));
    }
    void AddCoinRewardAds(double ratio, bool) override {
        rewardRatios.push_back(ratio);
        coinLevel *= ratio;
    }
    void GenChar(int id, int pos) override {
        genChar.push_back({id, pos});
        units.push_back(PlayerCellPosition(pos));
    }
    void ClickBuyMelee(bool) override { ++buyMelee; }
    void ClickBuyRange(bool) override { ++buyRange; }
    int PlayerUnitCount() const override { return static_cast<int>(units.size()); }
    std::optional<Vec3> PlayerUnitPosition(int i) const override {
        if (i < 0 || i >= PlayerUnitCount()) return std::nullopt;
        return units[static_cast<size_t>(i)];
    }
    Vec3 PlayerCellPosition(int cell) const override {
        // Five cells to a row, centred on x = 0, with rows stepping along negative z: cell 2 gives
        // (0, 0, -1) and cell 12 gives (0, 0, -3).
        return {static_cast<float>(cell % 5) - 2.f, 0, -static_cast<float>(cell / 5) - 1.f};
    }
    void ShowBox() override {}
    void HideBox() override {}
    void HideHintHand() override {}
    void CheckInternet() override { ++gateCalls; }
    std::optional<UnitCard> UnitTemplate(int id) const override {
        if (id < 0 || id >= static_cast<int>(StaticData::List_ID.size())) return std::nullopt;
        const auto& s = StaticData::List_ID[static_cast<size_t>(id)];
        return UnitCard{"Unit " + s, s, 100.f + 10.f * static_cast<float>(id),
                        10.f + static_cast<float>(id)};
    }
    int countPVP() const override { return pvpCount; }
    void setCountPVP(int v) override { pvpCount = v; }
    void setPlayPVP(int v) override { playPVP = v; }
};

class ScreensTest : public ::testing::Test {
protected:
    explicit ScreensTest(EngineOptions o = {}) : eng(o) {}
    void SetUp() override {
        StaticData::Reset();
        StaticData::maxLevel = 60;
        TutorialState::count = 0;
        TutorialState::firstVisitFrame = -1;
        localScreenAds() = LocalScreenAds{};
        EventJournal::instance().clear();
        MessageManager::Ensure();
    }
    void Build() { s = BuildGameScreens(eng.world(), game); }
    void Tick(float seconds) {
        // Adding half a frame rounds to the nearest count, so 0.1 s gives 6 frames even if the
        // float product falls just short of 6.
        int frames = static_cast<int>(seconds * 60.f + 0.5f);
        for (int i = 0; i < frames; ++i) eng.tick(1 / 60.f);
    }
    /// A player's touch on the node's centre; returns the node that took the click.
    Node* Tap(const Node::Ptr& n) {
        // Read once before the tick, so press and release land on the same point even if the node
        // moves during that frame.
        Vec2 p = n->canvasCenter();
        UiPointer ptr;
        ptr.press(eng.world(), p);
        eng.tick(1 / 60.f);
        return ptr.release(eng.world(), p);
    }
    // A null node counts as not shown.
    bool Shown(const Node::Ptr& n) const { return n && n->activeInHierarchy(); }

    Engine eng;
    FakeGame game;
    GameScreens s;
};

}  // namespace ma::test
