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
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& g : c->datas) {
        ids.insert(g.id);
        names.insert(g.namePlayer);
        EXPECT_EQ(PVPController::CleanName(g.namePlayer), g.namePlayer)
            << "a name the player could type";
        EXPECT_FALSE(g.namePlayer.empty());
        ASSERT_EQ(g.country.size(), 2u) << g.namePlayer;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(g.country[0])) &&
                    std::isupper(static_cast<unsigned char>(g.country[1])))
            << g.country;
        EXPECT_GE(g.cup, 0);
    }
    EXPECT_EQ(ids.size(), c->datas.size()) << "unique ids";
    EXPECT_EQ(names.size(), c->datas.size()) << "unique names";

    const auto& t = c->tuning;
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
    text.insert(text.rfind(']'), R"(,{"id":"x"},{"id":1,"namePlayer":"Twin"},{"id":9,"cup":-2},)"
                                 R"({"id":10,"namePlayer":"Ten","country":"SE","cup":4})");
    ASSERT_TRUE(c->LoadTuning(text));
    ASSERT_EQ(c->datas.size(), 3u);
    EXPECT_EQ(c->datas[2].namePlayer, "Ten");
    EXPECT_EQ(c->datas[2].typeRank, TypeRank::Iron);
    EXPECT_EQ(c->datas[2].flagRank, "rank:Iron");

    for (const char* bad : {"{", R"({"inforRanks":[]})", R"({"cupRandomOfWeeks":[{"min":1}]})"})
        EXPECT_FALSE(c->LoadTuning(bad)) << bad;
    EXPECT_EQ(c->datas.size(), 3u);
}

}  // namespace
}  // namespace ma::test
