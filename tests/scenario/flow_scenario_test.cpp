// Moving between stages: setting a stage up, the wrap after the last stage and the new-map
// announcement.
#include <gtest/gtest.h>

#include <map>

#include "battle/box.h"
#include "battle/game_controller.h"
#include "core/helper_func.h"
#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

std::string overwhelmingBoard() {
    return boardText({{0, "m11"},
                      {1, "m11"},
                      {2, "m11"},
                      {3, "m11"},
                      {4, "m11"},
                      {5, "s11"},
                      {6, "s11"},
                      {7, "s11"},
                      {8, "s11"}});
}

TEST(FlowScenario, NextAfterTheLastStageWrapsToTheFirst) {
    Session s;
    s.prefs(laterStage(59, "1000", overwhelmingBoard()));
    s.step(4);
    json st = s.state();
    ASSERT_EQ(st["level"], 59);
    ASSERT_EQ(st["maxLevel"], 60);
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 60");
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_FALSE(s.state()["isLose"].get<bool>()) << "the board should beat the last stage";
    ASSERT_TRUE(s.stepUntilShown("UIController/Victory", 3));
    s.step(3.5);
    s.tap("UIController/VictoryPopup/ButtonContinue");
    s.step(3);
    st = s.state();
    EXPECT_EQ(st["level"], 0);
    EXPECT_EQ(s.pref("Level"), 0);
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 1");
    // Both lessons are done, so the first stage comes back without the tutorial.
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[1]"));
    EXPECT_TRUE(s.shown("UIController/ButtonStart"));
}

/// How often each cell has played its spawn effect: once per unit built on it.
std::map<const Box*, int> spawnsPerCell() {
    std::map<const Box*, int> plays;
    auto* gc = GameController::Intance;
    if (!gc || !gc->tableControl) return plays;
    for (const auto* side : {&gc->tableControl->listBox, &gc->tableControl->listBoxEnmey})
        for (const auto& cell : *side)
            if (cell && cell->EffectSpawn) plays[cell.get()] = cell->EffectSpawn->playCount;
    return plays;
}

int countOf(const json& events, const std::string& what, const std::string& name,
            const std::string& value) {
    int n = 0;
    for (const auto& e : events[what]) {
        if (what == "analytics" && e["name"] == name &&
            e["params"] == json::array({json::array({"stage", value})}))
            ++n;
        if (what == "tracking" && e["name"] == name && e["value"] == value) ++n;
    }
    return n;
}

enum class Arrival { FirstFrame, AfterAVictory, AfterADefeat };

struct SetUpCase {
    const char* name;
    Arrival arrival;
    int level;       ///< the stage played first (0-based)
    bool strong;     ///< a board that wins it, else one that loses it
    int setUpStage;  ///< the stage number set up at the end
};

class StageSetUpScenario : public ::testing::TestWithParam<SetUpCase> {};

// The set-up of a stage reports its start once (analytics and tracking) and builds each unit
// once, however the home screen is reached; and the balance, the stage and the board the home
// screen shows are the ones saved.
TEST_P(StageSetUpScenario, ReportsItsStartAndBuildsItsUnitsOnce) {
    const SetUpCase& c = GetParam();
    Session s;
    s.prefs(laterStage(c.level, "1000", c.strong ? strongBoard() : boardText({{2, "m1"}})));
    std::map<const Box*, int> before;
    s.step(4);
    if (c.arrival != Arrival::FirstFrame) {
        s.tap("UIController/ButtonStart");
        ASSERT_TRUE(s.stepUntilDone());
        const bool won = !s.state()["isLose"].get<bool>();
        ASSERT_EQ(won, c.arrival == Arrival::AfterAVictory);
        ASSERT_TRUE(s.stepUntilShown(won ? "UIController/Victory" : "UIController/Lose", 3));
        s.step(4);
        before = spawnsPerCell();
        s.events(true);
        s.tap(won ? "UIController/VictoryPopup/ButtonContinue"
                  : "UIController/LosePopup/ButtonContinue");
        s.step(3);
    }

    const std::string stage = std::to_string(c.setUpStage);
    json st = s.state();
    ASSERT_EQ(st["level"], c.setUpStage - 1);
    json ev = s.events();
    EXPECT_EQ(countOf(ev, "analytics", "Start", stage), 1);
    EXPECT_EQ(countOf(ev, "tracking", "s" + stage, "start"), 1);

    // A unit stands on each cell it was built on (the boss aside: it plays no spawn effect).
    auto* gc = GameController::Intance;
    ASSERT_NE(gc, nullptr);
    ASSERT_FALSE(gc->listChar.empty());
    std::map<const Box*, int> occupied;
    for (const auto* list : {&gc->listChar, &gc->listEnemy})
        for (const auto& u : *list)
            if (u->IdStr != "boss" && u->BoxTarget) occupied[u->BoxTarget.get()] = 1;
    const auto after = spawnsPerCell();
    ASSERT_FALSE(after.empty());
    for (const auto& [cell, plays] : after) {
        const int built = plays - (before.count(cell) ? before.at(cell) : 0);
        EXPECT_EQ(built, occupied.count(cell) ? 1 : 0) << "a unit is built once per set-up";
    }

    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: " + stage);
    EXPECT_EQ(s.pref("Level"), c.setUpStage - 1);
    const double saved = std::stod(s.pref("Coin").get<std::string>());
    EXPECT_EQ(st["coin"].get<double>(), saved);
    EXPECT_EQ(s.text("HomeState/textCoin"), HelperFunc::ConvertCoin(saved));
    const json board = json::parse(s.pref("DataYourChar").get<std::string>());
    EXPECT_EQ(board["enemys"].size(), st["listChar"].size());
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, StageSetUpScenario,
    ::testing::Values(SetUpCase{"FirstFrame", Arrival::FirstFrame, 3, true, 4},
                      SetUpCase{"NextStageAfterAVictory", Arrival::AfterAVictory, 3, true, 5},
                      SetUpCase{"ReplayAfterADefeat", Arrival::AfterADefeat, 3, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct NewMapCase {
    const char* name;
    int level;
    int mapUnlockBefore;
    bool shown;
    int mapUnlockAfter;
};

class NewMapScenario : public ::testing::TestWithParam<NewMapCase> {};

TEST_P(NewMapScenario, AnnouncesEachMapOnItsFirstStageOnce) {
    const NewMapCase& c = GetParam();
    Session s;
    json save = laterStage(c.level, "1000", strongBoard());
    save["MapUnlock"] = c.mapUnlockBefore;
    s.prefs(save);
    s.step(4);
    EXPECT_EQ(s.shown("UIController/PopupNewMap"), c.shown);
    EXPECT_EQ(s.pref("MapUnlock"), c.mapUnlockAfter);
}

INSTANTIATE_TEST_SUITE_P(Stages, NewMapScenario,
                         ::testing::Values(NewMapCase{"Stage11", 10, 0, true, 1},
                                           NewMapCase{"Stage11Seen", 10, 1, false, 1},
                                           NewMapCase{"Stage21", 20, 1, true, 2},
                                           NewMapCase{"Stage12", 11, 0, false, 0},
                                           NewMapCase{"Stage1", 0, 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlowScenario, NewMapIsNotShownAgainWhenStage11IsReplayed) {
    Session s;
    s.prefs(laterStage(10, "1000"));  // an empty board: Fight loses at once
    s.step(4);
    ASSERT_TRUE(s.shown("UIController/PopupNewMap"));
    s.tap("UIController/PopupNewMap/ButtonOk");
    s.step(0.5);
    EXPECT_FALSE(s.shown("UIController/PopupNewMap"));
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilShown("UIController/Lose", 3));
    s.step(3.5);
    s.tap("UIController/LosePopup/ButtonContinue");
    s.step(3);
    EXPECT_EQ(s.state()["level"], 10);
    EXPECT_FALSE(s.shown("UIController/Lose"));
    EXPECT_FALSE(s.shown("UIController/PopupNewMap"));
    EXPECT_EQ(s.pref("MapUnlock"), 1);
}

// A player back after hours away who has just reached a new map is owed two popups at once:
// the new map (announced as the stage starts), then the welcome back, never one over the other.
TEST(FlowScenario, TheNewMapAndTheWelcomeBackComeOneAfterTheOther) {
    const char* welcome = "OfflineManager/OfflinePopup";
    const char* newMap = "UIController/PopupNewMap";
    Session s({.noInternetGate = true});
    json save = laterStage(10, "1000");
    save["MapUnlock"] = 0;
    save["OfflineTime"] = quitTimeText("2026-12-23T07:00:00");  // three hours away
    s.prefs(save);
    s.step(4);
    ASSERT_TRUE(s.shown(newMap));
    EXPECT_FALSE(s.shown(welcome)) << "the welcome back waits for the new map to be closed";
    EXPECT_FALSE(s.state()["isPause"].get<bool>());
    const double coin = s.state()["coin"].get<double>();

    s.tap("UIController/PopupNewMap/ButtonOk");
    s.step(0.5);
    EXPECT_FALSE(s.shown(newMap));
    ASSERT_TRUE(s.shown(welcome)) << "the welcome back follows the new map";
    EXPECT_TRUE(s.state()["isPause"].get<bool>());
    EXPECT_FALSE(s.shown("UIController/UIHome"));

    s.tap("OfflineManager/ButtonCollect");
    s.step(0.5);
    EXPECT_GT(s.state()["coin"].get<double>(), coin) << "the offer is paid";
    EXPECT_FALSE(s.shown(welcome));
    EXPECT_FALSE(s.shown(newMap)) << "the map is announced once";
    EXPECT_TRUE(s.shown("UIController/UIHome"));
    EXPECT_FALSE(s.state()["isPause"].get<bool>());
    EXPECT_EQ(s.pref("MapUnlock"), 1);
}

}  // namespace
}  // namespace ma::scenario
