// A stop after each single commit while the player leaves a won stage: the save never holds
// the next stage without the reward the popup showed.
#include <gtest/gtest.h>

#include "engine/key_value_store.h"
#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

class LeavingAResultWritePoint : public ::testing::TestWithParam<int> {};

TEST_P(LeavingAResultWritePoint, TheNextStageIsNeverSavedWithoutItsReward) {
    TempDir dir;
    Session s({.dataDir = dir.str()});
    s.prefs(laterStage(3, "1000", strongBoard()));
    s.step(4);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    json st = s.state();
    ASSERT_FALSE(st["isLose"].get<bool>());
    const double reward = st["coinLevel"].get<double>();
    ASSERT_GT(reward, 0);
    s.step(6);  // the popup, then Continue grown in
    s.app().engine().store().stopWritingAfter(GetParam());
    s.tap("UIController/VictoryPopup/ButtonContinue");
    s.step(3);
    ASSERT_EQ(s.state()["level"], 4) << "the game went on";

    KeyValueStore disk(dir.str() + "/save.db");
    const int level = disk.getInt("Level", 0);
    const double coin = disk.getDoubleText("Coin", -1);
    EXPECT_EQ(coin, 1000 + reward) << "the reward was saved when the popup showed it";
    EXPECT_TRUE(level == 3 || level == 4) << level;
}

INSTANTIATE_TEST_SUITE_P(EveryCommit, LeavingAResultWritePoint, ::testing::Range(0, 6));

class SettingAStageUpWritePoint : public ::testing::TestWithParam<int> {};

// Setting a stage up rebuilds the board from its save, saving the board after each unit it
// builds: a stop after any commit of the start must leave the whole board saved, not the
// first units of it.
TEST_P(SettingAStageUpWritePoint, TheBoardIsNeverSavedHalfRebuilt) {
    TempDir dir;
    const std::string board = boardText({{2, "m5"}, {1, "m5"}, {7, "s4"}, {11, "m2"}});
    {
        Session s({.dataDir = dir.str()});
        s.prefs(laterStage(3, "1000", board));
        s.app().engine().store().stopWritingAfter(GetParam());
        s.step(4);
        ASSERT_EQ(s.state()["listChar"].size(), 4u) << "the game went on";
    }
    KeyValueStore disk(dir.str() + "/save.db");
    const std::string saved = disk.getString("DataYourChar", "");
    ASSERT_TRUE(json::accept(saved)) << saved;
    EXPECT_EQ(json::parse(saved)["enemys"], json::parse(board)["enemys"]);
}

INSTANTIATE_TEST_SUITE_P(EveryCommit, SettingAStageUpWritePoint, ::testing::Range(0, 13));

}  // namespace
}  // namespace ma::scenario
