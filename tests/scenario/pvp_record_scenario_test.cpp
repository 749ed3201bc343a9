// The PVP record across runs of the whole game on one data folder: what the start-up check
// renews, and what is already stored when a run ends without a pause or a quit.
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

/// A stored record as an earlier run leaves it: saved on Wednesday 2026-12-23 at 10:00.
json savedRecord(int ticket, int cup) {
    return {{"year", 2026},
            {"month", 12},
            {"day", 23},
            {"hour", 10},
            {"minute", 0},
            {"secord", 0},
            {"inforPlayer", {{"id", 45}, {"namePlayer", "Rook"}, {"cup", cup}, {"ticket", ticket}}},
            {"idPlayerFake", {101, 109}},
            {"dataPlayerFake", {"101/33", "109/12"}},
            {"matchWin", 3}};
}

json laterPvpStage(int ticket, int cup) {
    json p = laterStage(10, "1000", strongBoard());
    p["PVPSAVELOAD"] = savedRecord(ticket, cup).dump();
    p["IsFirstLogin"] = 0;
    p["CountWatchAds"] = 1;
    return p;
}

TEST(PvpRecordScenario, TheFirstRunsRecordIsStoredBeforeAnyPauseOrQuit) {
    TempDir dir;
    json first;
    {
        Session run({.dataDir = dir.str()});
        run.prefs(laterStage(10, "1000", strongBoard()));
        run.step(4);
        first = run.state()["pvp"];
        ASSERT_TRUE(first.is_object());
        char expected[16];
        std::snprintf(expected, sizeof expected, "Player.%04d", first["id"].get<int>());
        EXPECT_EQ(first["namePlayer"], expected);
        EXPECT_EQ(first["ticket"], 10);
        // What a kill at this moment would leave behind is already in the store.
        json stored = json::parse(run.pref("PVPSAVELOAD").get<std::string>());
        EXPECT_EQ(stored["inforPlayer"]["id"], first["id"]);
        EXPECT_EQ(stored["dataPlayerFake"].size(), 48u);
        EXPECT_EQ(run.pref("IsFirstLogin"), 0);
    }
    Session again({.dataDir = dir.str(), .now = "2026-12-23T11:00:00"});
    again.step(4);
    EXPECT_EQ(again.state()["pvp"]["id"], first["id"]);
    EXPECT_EQ(again.state()["pvp"]["namePlayer"], first["namePlayer"]);
}

struct LaunchCase {
    const char* name;
    const char* now;
    int ticket;
    int countWatchAds;
    bool rewardOffered;
    size_t metOpponents;
};

class PvpLaunchScenario : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(PvpLaunchScenario, TheStartUpCheckRenewsByDayAndWeek) {
    const LaunchCase& k = GetParam();
    TempDir dir;
    Session run({.dataDir = dir.str(), .now = k.now});
    run.prefs(laterPvpStage(3, 44));
    run.step(4);
    json pvp = run.state()["pvp"];
    EXPECT_EQ(pvp["namePlayer"], "Rook");
    EXPECT_EQ(pvp["cup"], 44) << "cups wait for the season reward";
    EXPECT_EQ(pvp["typeRank"], "Gold");
    EXPECT_EQ(pvp["ticket"], k.ticket);
    EXPECT_EQ(pvp["isRewardRank"], k.rewardOffered);
    EXPECT_EQ(run.pref("CountWatchAds"), k.countWatchAds);
    json stored = json::parse(run.pref("PVPSAVELOAD").get<std::string>());
    EXPECT_EQ(stored["idPlayerFake"].size(), k.metOpponents);
    EXPECT_EQ(stored["inforPlayer"]["ticket"], k.ticket) << "the renewal is stored at once";
}

INSTANTIATE_TEST_SUITE_P(
    Launch, PvpLaunchScenario,
    ::testing::Values(LaunchCase{"SameDay", "2026-12-23T18:00:00", 3, 1, false, 2},
                      LaunchCase{"NextDay", "2026-12-24T09:00:00", 10, 5, false, 2},
                      LaunchCase{"NewWeek", "2026-12-28T12:00:00", 10, 5, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ma::scenario
