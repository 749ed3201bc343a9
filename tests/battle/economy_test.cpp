/*
 * Checks the coin economy of a battle: what a unit costs, how its price climbs, what a video
 * purchase gives instead, and what victories, defeats and damage pay. A test starts a stage, puts
 * coins on gc and history into the store, presses a buy button or settles a result, then compares
 * coins, prices and saved keys. Levels are zero-based, so Start(2) is stage 3. The Price, TimesBuy
 * and RatioBuy keys end in the kind of unit, 0 for range and 1 for melee.
 */
#include "battle_fixture.h"

namespace ma::test {
namespace {

using Economy = BattleTest;

// mulCoin picks how fast the price grows, 0 for a ratio of 1.15 and 1 for 1.75; prices lists what
// successive purchases take, beginning with the starting price of 160.
struct PriceCase {
    const char* name;
    int mulCoin;
    std::vector<double> prices;
};

class PriceRise : public BattleTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceRise, SuccessivePurchasesCost) {
    ma::store().setInt("MulCoin", GetParam().mulCoin);
    Start(2);
    gc->coin = 1e9;
    std::vector<double> paid;
    for (size_t i = 0; i < GetParam().prices.size(); ++i) {
        double before = gc->coin;
        gc->ClickBuyMelee(false);
        paid.push_back(before - gc->coin);
    }
    EXPECT_EQ(paid, GetParam().prices);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PriceRise,
    ::testing::Values(PriceCase{"Plain", 0, {160, 183, 210, 241, 277, 318, 365}},
                      PriceCase{"Multiplied", 1, {160, 280, 490, 857, 1499}}),
    [](const auto& info) { return info.param.name; });

// On stage 2 a unit arrives even with no coins, and the click is passed on to the tutorial. Once
// DoneTutLv2 is set the same click is paid for, 500 - 160 = 340, yet the price stays at 160.
TEST_F(Economy, TutorialPurchasesAreFreeAndDoNotRaiseThePrice) {
    Start(1);
    gc->coin = 0;
    gc->ClickBuyMelee(false);
    EXPECT_EQ(gc->listChar.size(), 1u);
    EXPECT_EQ(gc->GetPrice(1), 160);
    EXPECT_EQ(tut.calls, std::vector<std::string>{"ClickBuyLevel2"});
    ma::store().setInt("DoneTutLv2", 1);
    gc->coin = 500;
    gc->ClickBuyMelee(false);
    EXPECT_EQ(gc->coin, 340);
    EXPECT_EQ(gc->GetPrice(1), 160) << "no price rise before stage 3";
}

// Melee is ahead with three purchases, so range purchase n takes entry n of RatioBuy1, counted
// from 0, until the entries run out. Cutting after each step gives 160, 183, 320, 367 and 422.
// RatioBuy0 ends with six entries: a leading one plus one for each of the five purchases.
TEST_F(Economy, RatioHistoryOfTheKindAheadIsRepeated) {
    Start(2);
    auto& kv = ma::store();
    kv.setString("RatioBuy1", "1.15-1.15-1.75-1.15");
    kv.setInt("TimesBuy1", 3);
    gc->coin = 1e9;
    std::vector<double> paid;
    for (int i = 0; i < 5; ++i) {
        double before = gc->coin;
        gc->ClickBuyRange(false);
        paid.push_back(before - gc->coin);
    }
    // 160 x1.15 x1.75 x1.15, then the current ratio 1.15.
    EXPECT_EQ(paid, (std::vector<double>{160, 183, 320, 367, 422}));
    EXPECT_EQ(kv.getString("RatioBuy0"), "1.15-1.15-1.75-1.15-1.15-1.15");
}

// The last argument is a zero-based entry of the other kind's history. Entry 1 is not a number and
// entry 9 is past the end, so both give the ratio passed in; entry 2 still reads as 1.75, so one
// bad entry does not spoil its neighbours.
TEST_F(Economy, DamagedRatioHistoryFallsBackToTheCurrentRatio) {
    Start(2);
    ma::store().setString("RatioBuy1", "1.15-x-1.75");
    EXPECT_FLOAT_EQ(gc->CheckRatioBuy(0, 1, 1.15f, 1), 1.15f);
    EXPECT_FLOAT_EQ(gc->CheckRatioBuy(0, 1, 1.15f, 9), 1.15f);
    EXPECT_FLOAT_EQ(gc->CheckRatioBuy(0, 1, 1.15f, 2), 1.75f);
}

TEST_F(Economy, RatioHistoriesAreCutAtEveryDashButTheLast) {
    // A history is cut at each '-': an empty part between two dashes or before the first
    // counts as a rise (an unreadable one), a dash at the end adds none.
    struct Case {
        const char* mine;
        const char* other;
        int timeBuy;
        float expected;  ///< with 1.3 as the current ratio
    };
    // The other history is followed while it has more parts than the own one and the asked part is
    // a number; otherwise 1.3 comes back. "1.75-" has one part, no more than "1.15", so its
    // readable 1.75 is passed over. "--" counts as two parts and ties with "1.2-1.4", while "-"
    // counts as one and lets 1.4 through.
    const Case cases[] = {
        {"", "1.15-1.75", 1, 1.75f},
        {"", "1.15-1.75", 0, 1.15f},
        {"1.15", "1.15-1.75", 1, 1.75f},
        {"1.15", "1.75-", 0, 1.3f},
        {"1.15", "-1.75", 1, 1.75f},
        {"1.15", "-1.75", 0, 1.3f},
        {"1.15", "1.2--1.75", 2, 1.75f},
        {"1.15", "1.2--1.75", 1, 1.3f},
        {"1.15-1.15", "1.2--", 1, 1.3f},
        {"1.15-1.15", "1.2--1.5", 2, 1.5f},
        {"-", "1.2-1.4", 1, 1.4f},
        {"--", "1.2-1.4", 1, 1.3f},
        {"1.15-1.15-", "1.2-1.4-1.6", 2, 1.6f},
    };
    Start(2);
    for (const auto& c : cases) {
        ma::store().setString("RatioBuy0", c.mine);
        ma::store().setString("RatioBuy1", c.other);
        EXPECT_FLOAT_EQ(gc->CheckRatioBuy(0, 1, 1.3f, c.timeBuy), c.expected)
            << "\"" << c.mine << "\" against \"" << c.other << "\", purchase " << c.timeBuy;
    }
}

// isLose still set from the lost try marks this as a win after a defeat: 4000 becomes 40000, and
// both stored prices, 183 and 210, are lifted to the same 16000, neither kind having more
// purchases than the other.
TEST_F(Economy, VictoryAfterDefeatPaysTenfoldAndCatchesPricesUp) {
    Start(4);  // stage 5
    auto& kv = ma::store();
    kv.setString("Price0", "183");
    kv.setString("Price1", "210");
    gc->isLose = true;
    gc->coinLevel = 4000;
    gc->SettleVictoryReward();
    EXPECT_DOUBLE_EQ(gc->coinLevel, 40000);
    EXPECT_TRUE(gc->xCoin);
    EXPECT_EQ(gc->GetPrice(0), 16000);
    EXPECT_EQ(gc->GetPrice(1), 16000);
}

// Range, with one purchase, gets the plain 16000. Melee has three, so its price is also multiplied
// by entries 2 and 3 of its history, 1.75 and 1.15, which keeps it dearer by the two purchases it
// is ahead.
TEST_F(Economy, CatchUpKeepsTheKindBoughtMoreOftenAhead) {
    Start(4);
    auto& kv = ma::store();
    kv.setInt("TimesBuy0", 1);
    kv.setInt("TimesBuy1", 3);
    kv.setString("RatioBuy1", "1.15-1.15-1.75-1.15");
    kv.setString("Price0", "183");
    gc->isLose = true;
    gc->coinLevel = 4000;
    gc->SettleVictoryReward();
    EXPECT_EQ(gc->GetPrice(0), 16000);
    // The ratios are widened from float, as the stored price shows their rounding: 16000 x 1.75 x
    // 1.15f is just under 32200 and is cut to 32199.
    EXPECT_EQ(gc->GetPrice(1),
              std::trunc(16000.0 * static_cast<double>(1.75f) * static_cast<double>(1.15f)));
}

// Stage 2 pays a fixed 400 whatever was earned, stage 1 pays the earned coins as they are, and so
// does stage 8 when no defeat came before. The stage is changed through StaticData::level alone,
// without a new Start.
TEST_F(Economy, VictoryRewardsByStage) {
    Start(1);
    gc->coinLevel = 123;
    gc->SettleVictoryReward();
    EXPECT_EQ(gc->coinLevel, 400);
    StaticData::level = 0;
    gc->coinLevel = 35;
    gc->SettleVictoryReward();
    EXPECT_EQ(gc->coinLevel, 35);
    StaticData::level = 7;
    gc->isLose = false;
    gc->coinLevel = 500;
    gc->SettleVictoryReward();
    EXPECT_EQ(gc->coinLevel, 500);
    EXPECT_FALSE(gc->xCoin);
}

// level is zero-based, and kept is what remains of 1000 coins after a defeat.
struct BandCase {
    int level;
    double kept;
};
class DefeatShare : public BattleTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(DefeatShare, KeepsTheBandsShare) {
    Start(2);
    StaticData::level = GetParam().level;
    gc->coinLevel = 1000;
    gc->SettleDefeatReward();
    EXPECT_DOUBLE_EQ(gc->coinLevel, GetParam().kept);
}

// Both ends of a band are tried, so a limit that is off by one fails: level 9 still keeps 70
// percent and level 10 drops to 50. Level 0, the first stage, keeps everything.
INSTANTIATE_TEST_SUITE_P(Bands, DefeatShare,
                         ::testing::Values(BandCase{0, 1000}, BandCase{1, 700}, BandCase{9, 700},
                                           BandCase{10, 500}, BandCase{19, 500}, BandCase{20, 330},
                                           BandCase{29, 330}, BandCase{30, 200}, BandCase{55, 200}),
                         [](const auto& info) {
                             // The level makes the name, so a level may be listed once: test names
                             // within a suite must be unique.
                             return "Level" + std::to_string(info.param.level);
                         });

// The payment for killing a whole stage is twice the cheaper price, spread over the enemies' total
// hit points. Each hit of 1 << 30 is far more than an enemy has, and the sum still comes to b, so
// damage beyond the remaining hit points pays nothing.
TEST_F(Economy, CoinsPerDamageAddUpToTheStagePayment) {
    Start(3);
    gc->coin = 0;
    gc->GenChar(0, 2);
    gc->StartGame();
    double b = gc->CheaperPrice() * 2;
    EXPECT_NEAR(gc->RatioHP() * gc->enemyHP, b, 1e-6);
    // The loop walks a copy of the list, so it stays valid and the enemies stay alive even if a
    // kill changes listEnemy.
    for (auto& e : std::vector<std::shared_ptr<Character>>(gc->listEnemy))
        e->GetDame(1 << 30, 0, 1);
    EXPECT_NEAR(gc->coinLevel, b, 1e-6);
}

// With no coins the click asks for a video, whose reward is two units, but one cell is free. The
// first unit fills it and the second is remembered in CreateFull, which reads -1 when nothing is
// owed.
TEST_F(Economy, AdPurchaseGivesTwoUnitsAndOwesOneWhenTheBoardFills) {
    Start(3);
    gc->coin = 0;
    // The two units of ID 2 come first so that listChar[0] and listChar[1] are the pair merged
    // below.
    for (int id : {2, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        gc->GenChar(id, table->GetBox(false)->node()->siblingIndex());
    ASSERT_EQ(table->FreeCount(false), 1);
    gc->ClickBuyMelee(false);
    EXPECT_EQ(adsFake.requests, 1);
    Step(40);
    EXPECT_EQ(table->FreeCount(false), 0);
    EXPECT_EQ(ma::store().getInt("CreateFull", -1), 0);
    EXPECT_EQ(ma::store().getInt("TimesBuy1", 0), 0) << "the purchase stopped at the full board";
    // Two equal units merge: the owed unit takes the freed cell.
    auto a = gc->listChar[0], b = gc->listChar[1];
    ASSERT_EQ(a->ID, b->ID);
    // The cells are read before the drag, because the merge changes what stands on them.
    int cellA = a->BoxTarget->node()->siblingIndex(), cellB = b->BoxTarget->node()->siblingIndex();
    DragCell(cellA, cellB);
    EXPECT_EQ(ma::store().getInt("CreateFull", -1), -1);
    EXPECT_EQ(UnitOn(cellA)->ID, 0);
    EXPECT_EQ(UnitOn(cellB)->ID, 3);
    EXPECT_EQ(table->FreeCount(false), 0);
}

// A video gives two units but counts as one purchase: TimesBuy0 rises by one and RatioBuy0 gains
// one entry, while the price stays at 160. With earn off, the second video ends without a reward
// and the board keeps its two units.
TEST_F(Economy, AdPurchaseWithRoomGivesTwoUnitsAndCountsOnce) {
    Start(3);
    gc->coin = 0;
    gc->ClickBuyRange(false);
    Step(40);
    EXPECT_EQ(gc->listChar.size(), 2u);
    EXPECT_EQ(ma::store().getInt("TimesBuy0", 0), 1);
    EXPECT_EQ(gc->GetPrice(0), 160) << "the stored price is unchanged";
    EXPECT_EQ(ma::store().getString("RatioBuy0"), "1.15-1.15");
    EXPECT_EQ(analyticsFake.events.back(), "EarnCoin:BuyWarrior");
    adsFake.earn = false;
    gc->ClickBuyRange(false);
    Step(40);
    EXPECT_EQ(gc->listChar.size(), 2u) << "closed without the reward: nothing";
}

// A second video purchase pressed while the first one's units are still on their way: the
// first units take their cells and their count before the second purchase reads them.
TEST_F(Economy, TwoAdPurchasesInQuickSuccessionCountTwice) {
    Start(3);
    gc->coin = 0;
    gc->ClickBuyRange(false);
    Step(10);
    ASSERT_TRUE(gc->listChar.empty()) << "the units come half a second after the video";
    gc->ClickBuyRange(false);
    EXPECT_EQ(gc->listChar.size(), 2u) << "the first video's units are placed at the press";
    Step(40);
    EXPECT_EQ(gc->listChar.size(), 4u);
    // Four units came from two videos, so the count is 2 and the history holds the leading entry
    // plus two.
    EXPECT_EQ(ma::store().getInt("TimesBuy0", 0), 2);
    EXPECT_EQ(ma::store().getString("RatioBuy0"), "1.15-1.15-1.15");
    EXPECT_EQ(adsFake.requests, 2);
}

// The factor 3 applies to the coins of the level, 100 to 300. AddCoin must also save the balance
// at once, as text under Coin, equal to the value in memory.
TEST_F(Economy, ClaimingAMultipliedRewardContinuesWithoutAnInterstitial) {
    Start(3);
    gc->coinLevel = 100;
    gc->AddCoinRewardAds(3, false);
    EXPECT_EQ(gc->coinLevel, 300);
    Step(61);
    EXPECT_EQ(hud.calls.back(), "OnClickNextResult1");
    gc->AddCoin(50);
    EXPECT_EQ(ma::store().getDoubleText("Coin", 0), gc->coin);
}

}  // namespace
}  // namespace ma::test
