// What survives a quit: the save seen by the next run on the same data folder, the offline
// earnings offered on return, and a damaged save file that must not stop the game.
#include <gtest/gtest.h>

#include <fstream>

#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

TEST(PersistenceScenario, TheNextRunOnTheSameFolderContinuesTheSavedGame) {
    TempDir dir;
    {
        // The inner block ends the first session before the second one opens the same folder.
        Session first({.dataDir = dir.str()});
        first.prefs(laterStage(3, "1000", strongBoard()));
        first.step(4);
        first.tap("HomeState/ButtonBuy[1]");
        first.step(0.5);
        // The three units of the strong board and the one just bought.
        ASSERT_EQ(first.state()["listChar"].size(), 4u);
        first.send({{"cmd", "app"}, {"event", "quit"}});
    }
    Session second({.dataDir = dir.str(), .now = "2026-12-23T10:10:00"});
    second.step(4);
    json st = second.state();
    EXPECT_EQ(st["level"], 3);
    // The purchase cost 160 of the 1000 coins.
    EXPECT_DOUBLE_EQ(st["coin"].get<double>(), 840);
    ASSERT_EQ(st["listChar"].size(), 4u) << "the bought unit is on the board again";
    EXPECT_EQ(second.text("HomeState/TextStage"), "Stage: 4");
    // The price has gone from 160 to 183, so the number of purchases came back as well as the
    // coins.
    EXPECT_EQ(second.text("HomeState/TextsPrice[1]"), "183");
    EXPECT_EQ(second.pref("TimesBuy1"), 1);
    EXPECT_FALSE(second.shown("OfflineManager/OfflinePopup")) << "ten minutes away pay nothing";
}

// coinText is what the popup shows, paid what collecting adds to the coins; both are checked so
// that the two can't drift apart.
struct OfflineCase {
    const char* name;
    const char* returnAt;  ///< the first run quits at 10:00:04
    bool offered;
    const char* coinText;
    double paid;
};

class OfflineScenario : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(OfflineScenario, ReturningAfterAnHourOffersThirtyPercentOfAPricePerHour) {
    const OfflineCase& c = GetParam();
    TempDir dir;
    {
        Session first({.dataDir = dir.str()});
        first.prefs(laterStage(3, "1000", strongBoard()));
        first.step(4);
        first.send({{"cmd", "app"}, {"event", "quit"}});
    }
    Session back({.dataDir = dir.str(), .now = c.returnAt});
    back.step(4);
    ASSERT_EQ(back.shown("OfflineManager/OfflinePopup"), c.offered);
    // The 59-minute case ends here: from 10:00:04 to 10:59:00 is just short of an hour, and
    // nothing is offered.
    if (!c.offered) return;
    EXPECT_EQ(back.text("OfflineManager/TextCoin"), c.coinText);
    EXPECT_TRUE(back.state()["isPause"].get<bool>());
    EXPECT_FALSE(back.shown("UIController/UIHome"));
    back.tap("OfflineManager/ButtonCollect");
    back.step(0.5);
    EXPECT_FALSE(back.shown("OfflineManager/OfflinePopup"));
    EXPECT_DOUBLE_EQ(back.state()["coin"].get<double>(), 1000 + c.paid);
    // The saved amount is text without decimals, hence the cast: 1000 + 48 is stored as "1048".
    EXPECT_EQ(back.pref("Coin"), std::to_string(static_cast<int>(1000 + c.paid)));
}

INSTANTIATE_TEST_SUITE_P(
    Return, OfflineScenario,
    ::testing::Values(OfflineCase{"After59Minutes", "2026-12-23T10:59:00", false, "", 0},
                      OfflineCase{"AfterOneHour", "2026-12-23T11:00:04", true, "48", 48},
                      OfflineCase{"After20HoursCappedAt12", "2026-12-24T06:00:04", true, "576",
                                  576}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PersistenceScenario, ADamagedSaveFileStartsAFreshGameAndLogsIt) {
    TempDir dir;
    {
        std::ofstream garbage(dir.path() / "save.db", std::ios::binary);
        // A fixed pattern (11, 48, 85 and so on) and not random bytes, so each run meets the same
        // damage. The stream closes with the block, before the game opens the file.
        for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 37 + 11) & 0xff));
    }
    Session s({.dataDir = dir.str()});
    s.step(4);
    json st = s.state();
    EXPECT_EQ(st["scene"], "GameScene");
    EXPECT_EQ(st["level"], 0);
    ASSERT_EQ(st["listChar"].size(), 1u) << "a fresh install's first stage";
    EXPECT_EQ(st["listChar"][0]["IdStr"], "m1");
    bool logged = false;
    // Kept in a variable because the loop refers into it; a temporary could be gone before the
    // first line is read.
    const json log = s.events()["debug_log"];
    for (const auto& line : log)
        logged = logged || line.get<std::string>().find("could not be read") != std::string::npos;
    EXPECT_TRUE(logged) << log.dump();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "save.db.damaged-1"))
        << "the damaged file is kept aside";
    // The game keeps running and saving into the fresh file.
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    s.prefs({{"Probe", 7}});
    // Reading a value back after a whole battle shows that the fresh save takes writes.
    EXPECT_EQ(s.pref("Probe"), 7);
    s.send({{"cmd", "app"}, {"event", "quit"}});
}

}  // namespace
}  // namespace ma::scenario
