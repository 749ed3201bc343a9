/*
 * Checks the rules that turn a cup count into a tier, and the saved PVP record with its load, save
 * and renewal. SaveData writes the record as JSON text under one store key, with the generated
 * players' cups packed in as id/cup strings; LoadData reads it back, hands those cups to the
 * caller's list and reports Loaded, Empty or Damaged. Tests that save or load create an Engine
 * first, because the store they use belongs to it. CreateDataInNewDay and Create renew the record
 * in memory, and the last test compares what each of them keeps.
 */
#include <gtest/gtest.h>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "pvp/pvp_ranks.h"
#include "pvp/save_load_pvp.h"

namespace ma {
namespace {

// Each tier is probed at its lowest and highest count, so moving a border by one cup fails a case:
// 34 is still Sliver and 35 is Gold. Master has no upper end, and a negative count falls into the
// lowest tier.
TEST(PvpRanks, TierByCups) {
    struct Case {
        int cup;
        TypeRank rank;
    };
    const Case cases[] = {
        {0, TypeRank::Iron},      {9, TypeRank::Iron},      {10, TypeRank::Bronze},
        {19, TypeRank::Bronze},   {20, TypeRank::Sliver},   {34, TypeRank::Sliver},
        {35, TypeRank::Gold},     {59, TypeRank::Gold},     {60, TypeRank::Platinum},
        {89, TypeRank::Platinum}, {90, TypeRank::Diamond},  {129, TypeRank::Diamond},
        {130, TypeRank::Master},  {5000, TypeRank::Master}, {-3, TypeRank::Iron},
    };
    for (const auto& c : cases) EXPECT_EQ(GetRank(c.cup), c.rank) << c.cup << " cups";
}

// The bands must leave neither gap nor overlap, so each min is the previous max plus one: Gold
// ends at 59 and Platinum starts at 60. Master is the open band and gives 130 for both ends.
TEST(PvpRanks, MaxCupRankIsTheTierValueAndBandsJoinUp) {
    struct Case {
        TypeRank rank;
        int max;
        int min;
        std::string_view name;
        int rankUpGem;
    };
    const Case cases[] = {
        {TypeRank::Iron, 9, 0, "Iron", 0},
        {TypeRank::Bronze, 19, 10, "Bronze", 10},
        {TypeRank::Sliver, 34, 20, "Sliver", 15},
        {TypeRank::Gold, 59, 35, "Gold", 20},
        {TypeRank::Platinum, 89, 60, "Platinum", 25},
        {TypeRank::Diamond, 129, 90, "Diamond", 30},
        {TypeRank::Master, 130, 130, "Master", 35},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaxCupRank(c.rank), c.max) << c.name;
        EXPECT_EQ(RankMinCup(c.rank), c.min) << c.name;
        EXPECT_EQ(RankName(c.rank), c.name);
        EXPECT_EQ(RankUpGem(c.rank), c.rankUpGem) << c.name;
        EXPECT_EQ(GetRank(c.min), c.rank) << "the band's lowest count is in the band";
    }
}

TEST(PvpRanks, RangeTextAndLookup) {
    // Gold is listed twice, which shows that the lookup returns the first match. Master's range of
    // 130 to 130 is printed as 130+, and a tier without an entry, here Iron, gives a null pointer.
    std::vector<InforRank> table = {{TypeRank::Gold, {35, 59}, "rank:Gold", 30},
                                    {TypeRank::Master, {130, 130}, "rank:Master", 100},
                                    {TypeRank::Gold, {0, 0}, "second", 0}};
    const InforRank* gold = GetRank(table, TypeRank::Gold);
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->iconRank, "rank:Gold") << "the first entry of a tier wins";
    EXPECT_EQ(CupRangeText(*gold), "35-59");
    EXPECT_EQ(CupRangeText(*GetRank(table, TypeRank::Master)), "130+");
    EXPECT_EQ(GetRank(table, TypeRank::Iron), nullptr);
}

std::vector<DataPlayerFake> threePlayers() {
    std::vector<DataPlayerFake> d(3);
    for (int i = 0; i < 3; ++i) d[static_cast<size_t>(i)].id = i + 1;
    d[0].cup = 0;
    d[1].cup = 12;
    d[2].cup = 40;
    return d;
}

// The whole text is compared, so the spelling, order and default of every member are fixed here.
// The member names are the storage format: a renamed one would be absent from records already
// saved, and an absent member falls back to its default on load.
TEST(SaveLoadPVP, FreshRecordJsonKeepsMemberOrder) {
    DataPVP d;
    EXPECT_EQ(toJsonText(d),
              R"({"year":2022,"month":5,"day":29,"hour":1,"minute":1,"secord":1,)"
              R"("inforPlayer":{"STTRank":0,"id":0,"namePlayer":"","country":"","cup":0,)"
              R"("ticket":10,"flagRank":"","typeRank":9},"idPlayerFake":[],)"
              R"("dataPlayerFake":[],"powerOpponent":0,"listMonster":[],)"
              R"("continuousVictory":0,"pecentPower1":-10,"pecentPower2":0,"pecentPower3":15,)"
              R"("pecentPower4":25,"timeReloadTicket":300,"matchWin":0,"matchLose":0})");
}

TEST(SaveLoadPVP, ARecordNestedWithoutEndIsSetAsideNotWalked) {
    // The record is checked and copied recursively: a text nested without end
    // would overflow the stack there (a million deep does), so it is refused before it is parsed.
    Engine eng;
    log::setStderrEnabled(false);
    // The brackets balance, so the text is not refused for being cut short; its depth is what
    // makes it Damaged.
    const std::string deep =
        "{\"dataPlayerFake\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    store().setString("PVPSAVELOAD", deep);
    SaveLoadPVP s;
    auto datas = threePlayers();
    EXPECT_EQ(s.LoadData(DateTime::fromCivil(2026, 12, 23, 10, 0, 0), "XX", datas),
              SaveLoadPVP::LoadResult::Damaged);
    EXPECT_EQ(store().getString("PVPSAVELOAD.damaged.1"), deep) << "kept, not lost";
    log::setStderrEnabled(true);
}

TEST(SaveLoadPVP, SaveThenLoadRoundTripsRecordAndGeneratedCups) {
    Engine eng;
    auto now = DateTime::fromCivil(2026, 12, 23, 10, 20, 30);
    SaveLoadPVP s;
    s.data.inforPlayer.id = 45;
    s.data.inforPlayer.namePlayer = "Player.0045";
    s.data.inforPlayer.cup = 27;
    s.data.inforPlayer.ticket = 12;
    s.data.idPlayerFake = {3, 1};
    s.data.listMonster = {{4, 7, 2368}, {4, 9, 2368}};
    s.data.pecentPower1 = -7;
    auto datas = threePlayers();
    s.SaveData(now, datas);
    EXPECT_EQ(s.data.dataPlayerFake, (std::vector<std::string>{"1/0", "2/12", "3/40"}));

    SaveLoadPVP back;
    auto fresh = threePlayers();
    // 99 is in none of the saved entries, so the cups checked below can only have come from the
    // record.
    for (auto& g : fresh) g.cup = 99;
    EXPECT_EQ(back.LoadData(now, "XX", fresh), SaveLoadPVP::LoadResult::Loaded);
    EXPECT_EQ(back.data.inforPlayer.namePlayer, "Player.0045");
    EXPECT_EQ(back.data.inforPlayer.cup, 27);
    EXPECT_EQ(back.data.inforPlayer.ticket, 12);
    EXPECT_EQ(back.data.inforPlayer.country, "XX") << "the flag always comes from the game";
    EXPECT_EQ(back.data.idPlayerFake, (std::vector<int32_t>{3, 1}));
    ASSERT_EQ(back.data.listMonster.size(), 2u);
    EXPECT_EQ(back.data.listMonster[1].pos, 9);
    EXPECT_EQ(back.data.pecentPower1, -7);
    EXPECT_EQ(back.SavedTime(), now);
    EXPECT_EQ(fresh[0].cup, 0);
    EXPECT_EQ(fresh[1].cup, 12);
    EXPECT_EQ(fresh[2].cup, 40);
}

// An absent record is an ordinary first start, so the result is Empty rather than Damaged; the
// record gets the defaults, and its saved time is the moment passed in.
TEST(SaveLoadPVP, EmptyStoreCreatesAFreshRecordAtNow) {
    Engine eng;
    auto now = DateTime::fromCivil(2026, 12, 23, 8, 0, 0);
    SaveLoadPVP s;
    std::vector<DataPlayerFake> none;
    EXPECT_EQ(s.LoadData(now, "XX", none), SaveLoadPVP::LoadResult::Empty);
    EXPECT_EQ(s.data.inforPlayer.ticket, 10);
    EXPECT_EQ(s.SavedTime(), now);
    EXPECT_EQ(s.data.pecentPower3, 15);
    EXPECT_TRUE(s.data.idPlayerFake.empty());
}

TEST(SaveLoadPVP, UnreadableRecordIsKeptUnderASideKeyAndReplaced) {
    Engine eng;
    auto now = DateTime::fromCivil(2026, 12, 23, 8, 0, 0);
    // The texts fail in different ways: cut off in the middle, a string for a number, an array at
    // the top, a number beyond the int range, a fraction, and 4294967296, which is 2 to the 32nd
    // and would wrap to 0 if cut to 32 bits. One bad member is enough to refuse the whole record.
    const std::string broken[] = {R"({"year":2026,"inforPlayer":{"cup":)",
                                  R"({"inforPlayer":{"cup":"many"}})",
                                  "[1,2]",
                                  R"({"inforPlayer":{"cup":1e20}})",
                                  R"({"listMonster":[{"id":1,"pos":2.5}]})",
                                  R"({"matchWin":4294967296})"};
    int n = 0;
    for (const auto& text : broken) {
        // The loop shares one store, so the side keys count up from 1: the third text lands under
        // the key ending in 3 and the earlier ones stay.
        ++n;
        keys::PVPSAVELOAD.set(text);
        SaveLoadPVP s;
        s.data.inforPlayer.cup = 0;
        std::vector<DataPlayerFake> none;
        EXPECT_EQ(s.LoadData(now, "XX", none), SaveLoadPVP::LoadResult::Damaged) << text;
        EXPECT_EQ(eng.store().getString(SaveLoadPVP::kDamagedKeyPrefix + std::to_string(n)), text)
            << "each damaged text keeps its own side key";
        EXPECT_EQ(s.data.inforPlayer.ticket, 10);
        EXPECT_EQ(s.SavedTime(), now);
    }
}

TEST(SaveLoadPVP, MissingMembersKeepTheirValuesAndBadCupEntriesAreSkipped) {
    Engine eng;
    // Only 2/7 and 3/41 apply here. An id that is no number, cups that are no number or negative,
    // a missing slash and the unknown id 9 each lose just their own entry, and the load still ends
    // as Loaded.
    keys::PVPSAVELOAD.set(
        R"({"inforPlayer":{"cup":14,"ticket":3},"dataPlayerFake":["2/7","x/5","3/abc","1/-4","3",)"
        R"("9/50","3/41"]})");
    SaveLoadPVP s;
    auto datas = threePlayers();
    EXPECT_EQ(s.LoadData(DateTime::fromCivil(2026, 1, 1), "XX", datas),
              SaveLoadPVP::LoadResult::Loaded);
    EXPECT_EQ(s.data.inforPlayer.cup, 14);
    EXPECT_EQ(s.data.inforPlayer.ticket, 3);
    EXPECT_EQ(s.data.pecentPower4, 25) << "absent members keep the defaults";
    EXPECT_EQ(s.SavedTime(), DateTime::fromCivil(2022, 5, 29, 1, 1, 1));
    EXPECT_EQ(datas[0].cup, 0) << "no valid entry: the data file's value stays";
    EXPECT_EQ(datas[1].cup, 7);
    EXPECT_EQ(datas[2].cup, 41) << "the faulty entries before it were skipped";
}

TEST(SaveLoadPVP, RenewalsKeepWhatTheyMust) {
    auto now = DateTime::fromCivil(2026, 12, 27, 9, 0, 0);
    struct Case {
        int ticket;
        int afterWeekly;
    };
    // Both renewals raise the tickets to 10 and take none away: 7 and 0 become 10, while 15 stays
    // 15. afterWeekly is the expected count for the daily renewal as well.
    for (Case c : {Case{7, 10}, Case{10, 10}, Case{0, 10}, Case{15, 15}}) {
        SaveLoadPVP s;
        auto& d = s.data;
        d.inforPlayer = {4, 512, "Player.0512", "XX", 44, c.ticket, "rank:Gold", TypeRank::Gold};
        d.idPlayerFake = {1, 2};
        d.dataPlayerFake = {"1/3"};
        d.powerOpponent = 900;
        d.listMonster = {{1, 2, 3}};
        d.continuousVictory = 6;
        d.pecentPower1 = 3;
        d.pecentPower3 = 20;
        d.timeReloadTicket = 120;
        d.matchWin = 8;
        d.matchLose = 2;

        // The copy is taken before anything is renewed, so both renewals start from the same
        // filled record; d keeps referring to s.data, which the daily renewal of the copy leaves
        // alone.
        SaveLoadPVP daily = s;
        daily.CreateDataInNewDay();
        EXPECT_EQ(daily.data.inforPlayer.ticket, c.afterWeekly);
        EXPECT_EQ(daily.data.continuousVictory, 0);
        EXPECT_EQ(daily.data.pecentPower1, -10);
        EXPECT_EQ(daily.data.pecentPower3, 15);
        EXPECT_EQ(daily.data.timeReloadTicket, 300);
        EXPECT_EQ(daily.data.matchWin + daily.data.matchLose, 0);
        EXPECT_EQ(daily.data.idPlayerFake.size(), 2u) << "the met list stays all week";
        EXPECT_EQ(daily.data.listMonster.size(), 1u);
        // The daily renewal does not touch the saved time, which still holds the default because
        // this record was never saved or loaded; Create stamps it with now.
        EXPECT_EQ(daily.SavedTime(), DateTime::fromCivil(2022, 5, 29, 1, 1, 1));

        s.Create(now, "XX");
        EXPECT_EQ(d.inforPlayer.ticket, c.afterWeekly);
        EXPECT_EQ(d.inforPlayer.cup, 44) << "cups wait for the season reward";
        EXPECT_EQ(d.inforPlayer.namePlayer, "Player.0512");
        EXPECT_TRUE(d.idPlayerFake.empty());
        EXPECT_TRUE(d.dataPlayerFake.empty());
        EXPECT_TRUE(d.listMonster.empty());
        EXPECT_EQ(d.powerOpponent, 0);
        EXPECT_EQ(d.continuousVictory, 0);
        EXPECT_EQ(s.SavedTime(), now);
    }
}

}  // namespace
}  // namespace ma
