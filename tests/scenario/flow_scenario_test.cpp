// Moving between stages: the wrap after the last stage and the new-map announcement.
#include <gtest/gtest.h>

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
    // Away for three hours, packed as the platform writes it.
    save["OfflineTime"] =
        std::to_string(DateTime::parse("2026-12-23T07:00:00")->ticks | (int64_t{2} << 62));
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
