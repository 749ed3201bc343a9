// A stop after any commit of a PVP change: the save on disk holds the whole change or none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pvp/pvp_fixture.h"

namespace ma::test {
namespace {

// The parameter is how many more commits reach the disk before writing stops; each test must then
// find the state before or after the change there, never a mix.
class PvpWritePoint : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        log::setStderrEnabled(false);
        // The process id, the parameter and the test's name make the folder unique, so runs side
        // by side do not share a save.
        dir = std::filesystem::temp_directory_path() /
              ("ma-pvp-write-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        EngineOptions o;
        o.dataDir = dir.string();
        o.now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0);
        eng = std::make_unique<Engine>(o);
        c = spawnPvpController(*eng, board);
        ASSERT_TRUE(c->LoadTuning(tuningText(3)));
        c->LoadAndPrepare(eng->calendar().now());
        c->SaveData();
    }
    void TearDown() override {
        c.reset();
        eng.reset();
        std::filesystem::remove_all(dir);
        log::setStderrEnabled(true);
    }
    /// The record and the gems as a later run would read them from the file.
    std::pair<int, int> cupAndGemOnDisk() {
        // A second store on the same file sees what was committed, not what the running engine
        // still holds in memory. A missing or unreadable record gives -1 cups, which fits neither
        // accepted pair.
        KeyValueStore disk((dir / "save.db").string());
        auto record = parseRecord<DataPVP>(disk.getString("PVPSAVELOAD"));
        return {record ? record->inforPlayer.cup : -1, disk.getInt("Gem", 0)};
    }
    std::filesystem::path dir;
    std::unique_ptr<Engine> eng;
    FakeBattle board;
    std::shared_ptr<PVPController> c;
};

TEST_P(PvpWritePoint, AWinsCupsAndGemsAreSavedTogether) {
    keys::Gem.set(10);
    c->player().cup = 20;
    c->playerPake = 2;
    c->listMonster = {{0, 5, 500}};
    c->powerOpponent = 500;
    c->powerPlayer = 1000;
    // Saving before the stop is set gives the disk the starting state: 20 cups and 10 gems. The
    // win adds 2 cups and 3 gems, so 22 with 10 or 20 with 13 would be half a change.
    c->SaveData();
    eng->store().stopWritingAfter(GetParam());
    c->ApplyWin(true);
    auto [cup, gem] = cupAndGemOnDisk();
    EXPECT_TRUE((cup == 20 && gem == 10) || (cup == 22 && gem == 13)) << cup << " " << gem;
}

TEST_P(PvpWritePoint, TicketsBoughtWithGemsAreSavedWithTheGemsSpent) {
    keys::Gem.set(25);
    c->player().ticket = 2;
    c->SaveData();
    eng->store().stopWritingAfter(GetParam());
    // The purchase costs 20 gems for 5 tickets and succeeds in memory even when nothing more is
    // written.
    ASSERT_TRUE(c->BuyTicketsWithGem());
    KeyValueStore disk((dir / "save.db").string());
    auto record = parseRecord<DataPVP>(disk.getString("PVPSAVELOAD"));
    ASSERT_TRUE(record);
    const int ticket = record->inforPlayer.ticket, gem = disk.getInt("Gem", 0);
    EXPECT_TRUE((ticket == 2 && gem == 25) || (ticket == 7 && gem == 5)) << ticket << " " << gem;
}

// Range leaves out its end, so the stops tested are after 0, 1 and 2 commits.
INSTANTIATE_TEST_SUITE_P(EveryCommit, PvpWritePoint, ::testing::Range(0, 3));

}  // namespace
}  // namespace ma::test
