// The shipped PVP data file and how a faulty one is read.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "pvp/pvp_fixture.h"

namespace ma::test {
namespace {

TEST_F(PvpTest, TheShippedDataFileHoldsEnoughSoundPlayersAndEveryTier) {
    ASSERT_TRUE(c->LoadTuningFile());
    EXPECT_GE(c->datas.size(), 40u);
    // Sets drop duplicates, so after the loop a size below that of datas means a repeated id or
    // name.
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& g : c->datas) {
        ids.insert(g.id);
        names.insert(g.namePlayer);
        EXPECT_EQ(PVPController::CleanName(g.namePlayer), g.namePlayer)
            << "a name the player could type";
        EXPECT_FALSE(g.namePlayer.empty());
        // Asserted, not expected, because the next check indexes both letters.
        ASSERT_EQ(g.country.size(), 2u) << g.namePlayer;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(g.country[0])) &&
                    std::isupper(static_cast<unsigned char>(g.country[1])))
            << g.country;
        EXPECT_GE(g.cup, 0);
    }
    EXPECT_EQ(ids.size(), c->datas.size()) << "unique ids";
    EXPECT_EQ(names.size(), c->datas.size()) << "unique names";

    const auto& t = c->tuning;
    // Starting at -1 lets the first tier pay 0. The strict comparison in the loop works only while
    // kAllRanks runs from the lowest tier up.
    int lastGem = -1;
    for (TypeRank r : kAllRanks) {
        const InforRank* info = c->GetRank(r);
        ASSERT_NE(info, nullptr) << RankName(r);
        EXPECT_EQ(info->cupRank.min, RankMinCup(r)) << RankName(r);
        EXPECT_EQ(info->cupRank.max, MaxCupRank(r)) << RankName(r);
        EXPECT_EQ(info->iconRank, "rank:" + std::string(RankName(r)));
        EXPECT_GT(info->rewardGem, lastGem) << "a higher tier pays more";
        lastGem = info->rewardGem;
    }
    // Equal ends pass here, so a day may have a fixed value; the two ranges below must have min
    // strictly under max.
    for (const auto& day : t.cupRandomOfWeeks) {
        EXPECT_GE(day.min, 0);
        EXPECT_LE(day.min, day.max);
    }
    EXPECT_LT(t.randomCupInHour.min, t.randomCupInHour.max) << "exclusive top: a real range";
    EXPECT_LT(t.randomCupEndGame.min, t.randomCupEndGame.max);
    EXPECT_EQ(t.flagPlayer, "XX");
}

TEST_F(PvpTest, FaultyPlayerEntriesAreSkippedAndAnUnreadableFileKeepsWhatWasLoaded) {
    std::string text = tuningText(2);
    // The text goes in just before the last ']', hence the leading comma. Three entries must be
    // dropped: an id that is not a number, an id already taken by the first player, and a nameless
    // one with a negative cup. Only id 10 joins the original two, giving 3.
    text.insert(text.rfind(']'), R"(,{"id":"x"},{"id":1,"namePlayer":"Twin"},{"id":9,"cup":-2},)"
                                 R"({"id":10,"namePlayer":"Ten","country":"SE","cup":4})");
    ASSERT_TRUE(c->LoadTuning(text));
    ASSERT_EQ(c->datas.size(), 3u);
    EXPECT_EQ(c->datas[2].namePlayer, "Ten");
    // The entry gives neither tier nor flag; both are filled in by the load, here from a cup of 4.
    EXPECT_EQ(c->datas[2].typeRank, TypeRank::Iron);
    EXPECT_EQ(c->datas[2].flagRank, "rank:Iron");

    // Unlike a bad player entry, each of these makes the whole load fail: cut-off JSON, an empty
    // tier list, a day range without max.
    for (const char* bad : {"{", R"({"inforRanks":[]})", R"({"cupRandomOfWeeks":[{"min":1}]})"})
        EXPECT_FALSE(c->LoadTuning(bad)) << bad;
    EXPECT_EQ(c->datas.size(), 3u);
}

TEST_F(PvpTest, LoadingATextAgainGivesWhatItGaveTheFirstTimeWarningsIncluded) {
    // A parsed text is kept for the next game; each load must still give that text's data.
    const std::string two = tuningText(2);
    const std::string five = tuningText(5, R"("randomCupInHour":{"min":7,"max":9},)");
    std::string noGold = tuningText(3);
    const std::string gold = R"({"typeRank":)" + std::to_string(static_cast<int>(TypeRank::Gold));
    const size_t at = noGold.find(gold);
    ASSERT_NE(at, std::string::npos);
    // The second '}' after the start closes the tier's entry, as the first closes an object nested
    // in it. With at = 10 and that brace at 50, 42 characters go: 10 to 50 plus the comma at 51.
    noGold.erase(at, noGold.find('}', noGold.find('}', at) + 1) - at + 2);  // its entry and comma
    struct Load {
        const std::string* text;
        bool ok;
        size_t players;  ///< datas after the load (a refused text keeps the last)
        int cupInHourMin;
        bool goldWarning;
    };
    const std::string bad = "{";
    // Order matters: each row runs on the state left by the one before. The refused text must
    // leave the values of two in place, and noGold twice running shows that a repeat load warns
    // again.
    const Load loads[] = {
        {&two, true, 2, 2, false},  {&five, true, 5, 7, false},  {&two, true, 2, 2, false},
        {&bad, false, 2, 2, false}, {&two, true, 2, 2, false},   {&noGold, true, 3, 2, true},
        {&five, true, 5, 7, false}, {&noGold, true, 3, 2, true}, {&noGold, true, 3, 2, true},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.text->substr(0, 60) + "... " + std::to_string(l.players));
        // Without this, the warning from a noGold row would still be found in the five row after
        // it.
        log::clearRecent();
        EXPECT_EQ(c->LoadTuning(*l.text), l.ok);
        ASSERT_EQ(c->datas.size(), l.players);
        for (size_t i = 0; i < c->datas.size(); ++i)
            EXPECT_EQ(c->datas[i].id, static_cast<int>(i) + 1);
        EXPECT_EQ(c->tuning.randomCupInHour.min, l.cupInHourMin);
        EXPECT_EQ(c->GetRank(TypeRank::Gold) == nullptr, l.goldWarning);
        bool warned = false;
        for (const auto& line : log::recentLines())
            warned = warned || line.find("no entry for the tier Gold") != std::string::npos;
        EXPECT_EQ(warned, l.goldWarning);
    }
}

}  // namespace
}  // namespace ma::test
