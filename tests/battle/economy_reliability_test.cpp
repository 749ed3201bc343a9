// The economy under hostile numbers and at every write point: nothing is lost, no amount
// turns negative, infinite or not a number.
#include <cmath>
#include <limits>
#include <string>

#include "battle_fixture.h"
#include "core/amounts.h"
#include "core/saved_keys.h"
#include "screens/bonus_coins.h"

namespace ma::test {
namespace {

using EconomyLimits = BattleTest;

// Marks the tutorial steps as done. The tests call it before Start, so that the first set-up
// already sees the flags.
void PastTheLessons() {
    for (const char* k : {"DoneTutLv1", "DoneTutLv2", "DoneLevel1", "DoneLevel2"})
        ma::store().setInt(k, 1);
}

TEST_F(EconomyLimits, TheHeroOfAnyLevelHasPositiveSaturatedDamage) {
    // Levels from 1 to 10000 with a growth factor of 2.3 push the damage far past what an int
    // holds. Converting such a value without a limit could give a negative number, which the
    // checks for more than 0 would catch.
    for (int level : {1, 2, 51, 100, 10000}) {
        ma::store().setInt("LevelHero", level);
        ma::store().setFloat("HeroUpgradeAttack", 2.3f);
        // The controller is created in the first round, after the keys are written, and reused for
        // the higher levels.
        if (!gc) Start(3);
        gc->OnCreateHero();
        ASSERT_TRUE(gc->hero);
        EXPECT_GT(gc->hero->Dame, 0) << "level " << level;
        gc->OnCreateHeroEnemy();
        if (gc->heroEnemy) {
            EXPECT_GT(gc->heroEnemy->Dame, 0) << "level " << level;
        }
    }
    // The loop ends with level 10000, so this is that hero's damage, held at the largest int.
    EXPECT_EQ(gc->hero->Dame, std::numeric_limits<int>::max());
}

TEST_F(EconomyLimits, AWinWithAHeroOfLevelFiftyOnePaysAPositiveReward) {
    PastTheLessons();
    ma::store().setInt("LevelHero", 51);
    ma::store().setFloat("HeroUpgradeAttack", 2.3f);
    ma::store().setString("Coin", "1000");
    Start(3);
    gc->OnCreateHero();
    gc->ClickBuyMelee(false);
    gc->StartGame();
    ASSERT_TRUE(RunBattle());
    EXPECT_GE(gc->coinLevel, 0);
    // The purchase takes 160 from 1000 and the reward may not be negative, so the balance cannot
    // fall below 840.
    EXPECT_GE(ma::keys::Coin.get(), 840);
    EXPECT_TRUE(std::isfinite(gc->coinLevel));
}

TEST_F(EconomyLimits, DamagedPercentsAndPricesNeverPayNegativeOrBuyForFree) {
    PastTheLessons();
    ma::store().setInt("stage1l", -500);
    ma::store().setString("Price0", "-1000");
    ma::store().setString("Coin", "100");
    Start(3);
    gc->ClickBuyRange(false);
    EXPECT_EQ(gc->coin, 100) << "a price of -1000 reads as 160: not affordable";
    EXPECT_EQ(adsFake.requests, 1) << "the advertisement is offered instead";
    Step(40);
    gc->coinLevel = 1000;
    gc->GameLose();
    // 70 percent of 1000 is 700. Taken literally, -500 percent would give -5000.
    EXPECT_EQ(gc->coinLevel, 700) << "-500 percent reads as the default 70";
}

TEST_F(EconomyLimits, PricesSaturateAtTheCeilingAndTheBalanceIsNeverStoredAsInfinity) {
    PastTheLessons();
    // The price starts just under the ceiling and the balance at it. The first purchase leaves
    // 1e14, which the price already exceeds, so the later clicks test a balance that is too small.
    ma::store().setString("Price1", "9e14");
    ma::store().setInt("TimesBuy1", 40000);
    ma::store().setString("Coin", "1e15");
    Start(3);
    for (int i = 0; i < 6; ++i) {
        gc->ClickBuyMelee(false);
        EXPECT_LE(gc->GetPrice(1), amounts::kCeiling);
        EXPECT_GE(gc->coin, 0);
    }
    const std::string saved = ma::store().getString("Coin");
    EXPECT_EQ(saved.find("inf"), std::string::npos);
    // The price has stopped at the ceiling and is written in plain digits, not in exponent form.
    EXPECT_EQ(ma::store().getString("Price1"), "1000000000000000");
    // The offline offer on a ceiling price is finite and within the ceiling.
    auto offer = OfflineManager::OfflineCoins(gc->CheaperPrice(), 1e9f);
    ASSERT_TRUE(offer);
    EXPECT_TRUE(std::isfinite(*offer));
    EXPECT_LE(*offer, amounts::kCeiling);
}

TEST_F(EconomyLimits, RewardsAndAdditionsRefuseNegativeFactors) {
    Start(3);
    gc->coin = 500;
    gc->AddCoin(-5);
    EXPECT_EQ(gc->coin, 500);
    // Comparisons with NaN are false, so a test for amounts below zero does not stop it, and one
    // such addition would spoil the balance for good.
    gc->AddCoin(std::nan(""));
    EXPECT_EQ(gc->coin, 500);
    gc->coinLevel = 100;
    gc->AddCoinRewardAds(-3, false);
    // A negative factor turns the reward into 0 instead of leaving it at 100.
    EXPECT_EQ(gc->coinLevel, 0);
    gc->UpdateCoin(-1e9, {});
    EXPECT_GE(gc->coinLevel, 0);
}

TEST_F(EconomyLimits, TheStageRewardIsSavedWhenTheResultIsShown) {
    PastTheLessons();
    ma::store().setString("Coin", "1000");
    Start(5);
    gc->coinLevel = 250;
    gc->GameWin();
    EXPECT_EQ(ma::keys::Coin.get(), 1250) << "saved at once, not at the next stage set-up";
    EXPECT_EQ(gc->coin, 1000) << "the balance shown still grows at the set-up";
    // Tripling makes the reward 750. Since 250 is already saved, 500 more is added, which gives
    // 1750 and not 2000.
    gc->AddCoinRewardAds(3, false);
    EXPECT_EQ(ma::keys::Coin.get(), 1750) << "a claim is saved when it is earned";
    // The set-up brings the shown balance from 1000 up to the saved 1750 and must not add the
    // reward to the saved amount again.
    gc->ResetLevel();
    EXPECT_EQ(gc->coin, 1750);
    EXPECT_EQ(ma::keys::Coin.get(), 1750) << "paid once";
    gc->StartGameLevel();
    EXPECT_EQ(gc->coin, 1750) << "reading the balance again does not pay it twice";
}

// A kill after any single commit: the save holds the whole purchase or none of it.
class PurchaseWritePoint : public BattleTest, public ::testing::WithParamInterface<int> {
public:
    // The flag is static and outlives the suite, so it is put back afterwards; otherwise later
    // suites would run on disk as well.
    static void SetUpTestSuite() { saveOnDisk = true; }
    static void TearDownTestSuite() { saveOnDisk = false; }
};

TEST_P(PurchaseWritePoint, CoinsNeverGoWithoutTheUnitNorThePriceStayBehind) {
    PastTheLessons();
    ma::store().setString("Coin", "1000");
    Start(3);
    // Set after Start, so the commits of the set-up do not count. The game goes on in memory while
    // the file stays as the last permitted commit left it.
    ma::store().stopWritingAfter(GetParam());
    gc->ClickBuyMelee(false);
    ASSERT_EQ(gc->coin, 840);
    KeyValueStore disk(dataDir_.path + "/save.db");
    // The defaults for price and count are the values before a purchase, so keys not yet written
    // read as an untouched state.
    const double coin = disk.getDoubleText("Coin", -1);
    const bool unit = disk.getString("DataYourChar").find("m1") != std::string::npos;
    const double price = disk.getDoubleText("Price1", 160);
    const int times = disk.getInt("TimesBuy1", 0);
    const bool none = coin == 1000 && !unit && price == 160 && times == 0;
    // After one purchase the balance is 1000 - 160 = 840, the price has risen from 160 to 183 and
    // the count is 1. A mixture of old and new values matches neither condition.
    const bool all = coin == 840 && unit && price == 183 && times == 1;
    EXPECT_TRUE(none || all) << "coin " << coin << ", unit " << unit << ", price " << price
                             << ", bought " << times;
}

// The end of the range is excluded, so 0 to 8 commits are let through.
INSTANTIATE_TEST_SUITE_P(EveryCommit, PurchaseWritePoint, ::testing::Range(0, 9));

class ResultWritePoint : public BattleTest, public ::testing::WithParamInterface<int> {
public:
    static void SetUpTestSuite() { saveOnDisk = true; }
    static void TearDownTestSuite() { saveOnDisk = false; }
};

TEST_P(ResultWritePoint, TheShownRewardIsOnDiskWithTheCatchUpPrices) {
    PastTheLessons();
    ma::store().setString("Coin", "1000");
    Start(5);
    gc->isLose = true;  // the ten-fold victory after a defeat also moves both prices
    gc->coinLevel = 4000;
    ma::store().stopWritingAfter(GetParam());
    gc->GameWin();
    // The reward in memory is 4000 * 10 = 40000 whether or not the file could be written.
    ASSERT_EQ(gc->coinLevel, 40000);
    KeyValueStore disk(dataDir_.path + "/save.db");
    const double coin = disk.getDoubleText("Coin", -1);
    const double price0 = disk.getDoubleText("Price0", 160);
    const bool none = coin == 1000 && price0 == 160;
    const bool all = coin == 41000 && price0 == 16000;
    EXPECT_TRUE(none || all) << "coin " << coin << ", price " << price0;
    // With no commits permitted the old state is correct. From one commit on, the coins and the
    // price must both be there, which fails if they are written separately.
    if (GetParam() > 0) {
        EXPECT_TRUE(all) << "the result is one commit";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommit, ResultWritePoint, ::testing::Range(0, 4));

class SaveOnDisk : public BattleTest {
public:
    static void SetUpTestSuite() { saveOnDisk = true; }
    static void TearDownTestSuite() { saveOnDisk = false; }
};

TEST_F(SaveOnDisk, AStageResultIsCheckpointedSoALostJournalCostsNoMore) {
    PastTheLessons();
    ma::store().setString("Coin", "1000");
    Start(5);
    gc->coinLevel = 300;
    gc->GameWin();
    // The copy below takes the main file alone, so the result must have been moved there from the
    // journal first.
    ma::store().waitForCheckpoint();
    // The main file alone, as a journal lost or damaged after the result would leave it.
    const std::string image = dataDir_.path + "/without-journal.db";
    // Copied under another name, so that opening the copy cannot bring in the journal that belongs
    // to save.db.
    std::filesystem::copy_file(dataDir_.path + "/save.db", image);
    KeyValueStore mainFileOnly(image);
    // The saved 1000 and the reward of 300, read without help from the journal.
    EXPECT_EQ(mainFileOnly.getDoubleText("Coin", -1), 1300);
}

}  // namespace
}  // namespace ma::test
