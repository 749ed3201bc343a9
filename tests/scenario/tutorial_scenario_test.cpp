// The first two stages as a new player meets them: the fight lesson, the drag lesson and the
// merge lesson, seen through what is on screen and what is saved.
#include <gtest/gtest.h>

#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

json unitOn(const json& list, int cell) {
    for (const auto& u : list)
        if (u["cell"] == cell) return u;
    return nullptr;
}

/// Plays the first stage's first visit to its defeat (the lone "m1" loses) and leaves the
/// defeat popup, so the stage is visited a second time.
void loseFirstVisit(Session& s) {
    s.step(4);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_TRUE(s.state()["isLose"].get<bool>());
    s.step(4);
    s.tap("UIController/LosePopup/ButtonContinue");
    s.step(3);
}

TEST(TutorialScenario, FreshInstallFightsWithOneLockedMeleeUnit) {
    Session s;
    s.step(4);
    json st = s.state();
    EXPECT_EQ(st["level"], 0);
    EXPECT_EQ(st["machines"]["MainCanvas"], "HomeState");
    EXPECT_EQ(st["machines"]["subCanvas"], "Tutorial");
    ASSERT_EQ(st["listChar"].size(), 1u);
    EXPECT_EQ(st["listChar"][0]["IdStr"], "m1");
    EXPECT_EQ(st["listChar"][0]["cell"], 2);
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 1");
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[1]"));
    EXPECT_FALSE(s.shown("TutorialControl/Hand"));
    ASSERT_TRUE(s.shown("UIController/ButtonStart"));

    // The Fight button pulses between 1.3 and 1.4.
    json a = s.node("UIController/ButtonStart")["scale"];
    s.step(0.2);
    json b = s.node("UIController/ButtonStart")["scale"];
    EXPECT_NE(a[0], b[0]);
    for (const json& sc : {a, b}) {
        EXPECT_GE(sc[0].get<double>(), 1.3 - 1e-4);
        EXPECT_LE(sc[0].get<double>(), 1.4 + 1e-4);
    }

    // The board is locked: a drag leaves the unit where it was and saves nothing.
    s.drag(2, 12);
    s.step(0.5);
    st = s.state();
    ASSERT_EQ(st["listChar"].size(), 1u);
    EXPECT_EQ(st["listChar"][0]["cell"], 2);
    EXPECT_TRUE(s.pref("DoneTutLv1").is_null());
    EXPECT_TRUE(s.pref("DataYourChar").is_null() || s.pref("DataYourChar") == "");
}

TEST(TutorialScenario, ReplayVisitPointsAtTheRangeBuyButton) {
    Session s;
    loseFirstVisit(s);
    json st = s.state();
    EXPECT_EQ(st["level"], 0);
    EXPECT_FALSE(st["gameDone"].get<bool>());
    EXPECT_EQ(st["machines"]["subCanvas"], "Tutorial");
    EXPECT_FALSE(s.shown("UIController/Lose"));
    EXPECT_FALSE(s.shown("UIController/ButtonStart"));
    EXPECT_TRUE(s.shown("TutorialControl/BlackScreen"));
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[1]"));
    // Purchases cost nothing during the lesson: the label is the formatted 2.
    EXPECT_EQ(s.text("HomeState/TextsPrice[0]"), "2");
    ASSERT_TRUE(s.shown("TutorialControl/Hand"));
    json hand = s.node("TutorialControl/Hand");
    json buy = s.node("HomeState/ButtonBuy[0]");
    EXPECT_NEAR(hand["position"][0].get<double>(), buy["position"][0].get<double>() + 60, 1.0);
    // The hand pulses up to 1.2.
    json a = hand["scale"];
    s.step(0.2);
    json b = s.node("TutorialControl/Hand")["scale"];
    EXPECT_NE(a[0], b[0]);
    EXPECT_LE(b[0].get<double>(), 1.2 + 1e-4);
}

TEST(TutorialScenario, DragLessonBuysRangeForFreeAndSetsTheFlag) {
    Session s;
    loseFirstVisit(s);
    double coinBefore = s.state()["coin"].get<double>();
    s.tap("HomeState/ButtonBuy[0]");
    s.step(1);
    json st = s.state();
    ASSERT_EQ(st["listChar"].size(), 2u);
    EXPECT_EQ(st["listChar"][1]["IdStr"], "s1");
    EXPECT_DOUBLE_EQ(st["coin"].get<double>(), coinBefore) << "the lesson's purchase is free";
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_TRUE(s.shown("TutorialControl/Hand"));
    EXPECT_TRUE(s.shown("TutorialControl/Arrow"));
    EXPECT_TRUE(s.pref("DoneTutLv1").is_null());

    s.drag(2, 12);
    s.step(0.5);
    EXPECT_EQ(s.pref("DoneTutLv1"), 1);
    st = s.state();
    EXPECT_FALSE(unitOn(st["listChar"], 12).is_null()) << st["listChar"].dump();
    EXPECT_FALSE(s.shown("TutorialControl/Hand"));
    EXPECT_FALSE(s.shown("TutorialControl/Arrow"));
    EXPECT_TRUE(s.shown("UIController/ButtonStart"));
    EXPECT_EQ(st["machines"]["canvas"], "Free") << "the tutorial's machine is back on child 0";
}

/// Wins stage 1 with the range unit and the melee unit and goes on to stage 2.
void winFirstStage(Session& s) {
    loseFirstVisit(s);
    s.tap("HomeState/ButtonBuy[0]");
    s.step(1);
    s.drag(2, 12);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_FALSE(s.state()["isLose"].get<bool>());
    // The popup opens two seconds after the win and Continue grows in three seconds later:
    // before that it has no size and takes no press.
    s.step(6);
    s.tap("UIController/VictoryPopup/ButtonContinue");
    s.step(3);
}

TEST(TutorialScenario, StageTwoTeachesMergingByDrag) {
    Session s;
    winFirstStage(s);
    json st = s.state();
    ASSERT_EQ(st["level"], 1);
    EXPECT_EQ(s.pref("Level"), 1);
    EXPECT_EQ(s.pref("DoneLevel1"), 1);
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 2");
    EXPECT_EQ(st["machines"]["subCanvas"], "Tutorial");
    ASSERT_EQ(st["listChar"].size(), 2u) << "the board saved on stage 1 is back";
    EXPECT_FALSE(s.shown("UIController/ButtonStart"));
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[1]"));
    EXPECT_TRUE(s.shown("TutorialControl/Hand"));

    double coinBefore = st["coin"].get<double>();
    s.tap("HomeState/ButtonBuy[1]");
    s.step(1);
    st = s.state();
    ASSERT_EQ(st["listChar"].size(), 3u);
    EXPECT_EQ(st["listChar"][2]["IdStr"], "m1");
    EXPECT_DOUBLE_EQ(st["coin"].get<double>(), coinBefore);
    EXPECT_FALSE(s.shown("HomeState/ButtonBuy[1]"));
    // The hand demonstrates: it moves from the new unit toward the first one.
    ASSERT_TRUE(s.shown("TutorialControl/Hand"));
    EXPECT_TRUE(s.shown("TutorialControl/Arrow"));
    json p1 = s.node("TutorialControl/Hand")["position"];
    s.step(0.3);
    json p2 = s.node("TutorialControl/Hand")["position"];
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(s.pref("DoneTutLv2").is_null());

    int from = st["listChar"][2]["cell"];
    int to = st["listChar"][0]["cell"];
    s.drag(from, to);
    s.step(1);
    st = s.state();
    json merged = unitOn(st["listChar"], to);
    ASSERT_FALSE(merged.is_null()) << st["listChar"].dump();
    EXPECT_EQ(merged["IdStr"], "m2");
    EXPECT_EQ(st["listChar"].size(), 2u);
    EXPECT_EQ(s.pref("DoneTutLv2"), 1);
    EXPECT_NE(s.pref("DataYourChar").get<std::string>().find("m2"), std::string::npos);
    EXPECT_FALSE(s.shown("TutorialControl/Hand"));
    ASSERT_TRUE(s.shown("UIController/ButtonStart"));
    json a = s.node("UIController/ButtonStart")["scale"];
    s.step(0.2);
    EXPECT_NE(a[0], s.node("UIController/ButtonStart")["scale"][0]) << "Fight pulses again";
}

struct LessonBehindWelcomeBackCase {
    const char* name;
    std::vector<std::pair<int, std::string>> board;  ///< what stage 1 left on the board
    bool demonstrating;  ///< the bought melee unit is already there: the hand drags it
};

class MergeLessonBehindWelcomeBack : public ::testing::TestWithParam<LessonBehindWelcomeBackCase> {
};

// Back after hours away in the middle of the merge lesson: the welcome back is answered
// first, on its own, and the lesson's dim, hand and arrow come once it is closed. The
// lesson then runs to its merge as ever.
TEST_P(MergeLessonBehindWelcomeBack, TheLessonComesOnceTheWelcomeBackIsClosed) {
    const auto& c = GetParam();
    const char* welcome = "OfflineManager/OfflinePopup";
    Session s;
    json save = {{"Level", 1},
                 {"DoneLevel1", 1},
                 {"DoneTutLv1", 1},
                 {"Coin", "100"},
                 {"DataYourChar", boardText(c.board)}};
    save["OfflineTime"] = quitTimeText("2026-12-23T07:00:00");  // three hours away
    s.prefs(save);
    s.step(4);
    ASSERT_TRUE(s.shown(welcome));
    ASSERT_EQ(s.state()["machines"]["subCanvas"], "Tutorial");
    for (const char* lesson :
         {"TutorialControl/BlackScreen", "TutorialControl/Hand", "TutorialControl/Arrow"})
        EXPECT_FALSE(s.shown(lesson)) << lesson << " waits for the welcome back";
    EXPECT_TRUE(s.state()["isPause"].get<bool>()) << "the welcome back holds the board";

    s.tap("OfflineManager/ButtonCollect");
    s.step(0.5);
    ASSERT_FALSE(s.shown(welcome));
    EXPECT_FALSE(s.state()["isPause"].get<bool>());
    ASSERT_TRUE(s.shown("TutorialControl/Hand")) << "the lesson starts after it";
    if (!c.demonstrating) {
        EXPECT_TRUE(s.shown("TutorialControl/BlackScreen"));
        EXPECT_TRUE(s.shown("HomeState/ButtonBuy[1]"));
        s.tap("HomeState/ButtonBuy[1]");
        s.step(1);
    }
    EXPECT_FALSE(s.shown("TutorialControl/BlackScreen"));
    EXPECT_TRUE(s.shown("TutorialControl/Arrow")) << "the hand shows the drag";
    json st = s.state();
    ASSERT_EQ(st["listChar"].size(), 3u);
    s.drag(st["listChar"][2]["cell"], st["listChar"][0]["cell"]);
    s.step(1);
    EXPECT_EQ(s.pref("DoneTutLv2"), 1);
    EXPECT_FALSE(s.shown("TutorialControl/Hand"));
}

INSTANTIATE_TEST_SUITE_P(TutorialScenario, MergeLessonBehindWelcomeBack,
                         ::testing::Values(
                             LessonBehindWelcomeBackCase{
                                 "PointingAtTheBuyButton", {{2, "m1"}, {12, "s1"}}, false},
                             LessonBehindWelcomeBackCase{
                                 "DemonstratingTheDrag", {{2, "m1"}, {12, "s1"}, {7, "m1"}}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ma::scenario
