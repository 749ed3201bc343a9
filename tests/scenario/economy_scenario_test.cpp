// A later stage as a returning player plays it: buying, merging, fighting, the result popups
// and what the balance and the save hold afterwards.
#include <gtest/gtest.h>

#include <cmath>

#include "core/helper_func.h"
#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

// Plays later stages from a prepared save and follows the money and the board through buying,
// merging, fighting and the result popup. Balances are read from the live state and from the saved
// preferences, because the two must agree after each settlement. A battle's reward stays in
// coinLevel while the result popup is open and reaches the balance only when the next stage is set
// up, so the tests step past that point before comparing. The last tests cover units bought for a
// video, which arrive after a delay and must end up in the save.
double coinOf(Session& s) {
    return s.state()["coin"].get<double>();
}

/// Sum of the hit points the enemy army has lost.
double enemyDamage(const json& st) {
    double left = 0;
    for (const auto& u : st["listEnemy"]) left += u["HP"].get<double>();
    // A unit missing from the list counts as fully lost. With a total of 520 and survivors holding
    // 300 and 90, the damage is 130.
    return st["enemyHP"].get<double>() - left;
}

/// Fights and waits for the result popup of the outcome.
void fightUntilPopup(Session& s, const std::string& popup) {
    // A battle that does not end, or ends with the other outcome, fails here. The failure leaves
    // only this helper, not the test that called it.
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_TRUE(s.stepUntilShown("UIController/" + popup, 3)) << popup;
}

TEST(EconomyScenario, LaterStageBuyMergeWinSettlesTheReward) {
    Session s;
    s.prefs(laterStage(3, "1000", strongBoard()));
    s.step(4);
    ASSERT_EQ(s.state()["listChar"].size(), 3u);
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 4");
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[0]"));
    EXPECT_TRUE(s.shown("HomeState/ButtonBuy[1]"));
    EXPECT_EQ(s.text("HomeState/TextsPrice[1]"), "160");

    s.tap("HomeState/ButtonBuy[1]");
    s.step(0.5);
    s.tap("HomeState/ButtonBuy[1]");
    s.step(0.5);
    json st = s.state();
    ASSERT_EQ(st["listChar"].size(), 5u);
    // The price rises with each purchase: the first costs 160, the second 183, and the next would
    // cost 210. That leaves 657 of the 1000 coins.
    EXPECT_DOUBLE_EQ(st["coin"].get<double>(), 1000 - 160 - 183);
    EXPECT_EQ(s.pref("Coin"), "657");
    EXPECT_EQ(s.pref("Price1"), "210");
    EXPECT_EQ(s.text("HomeState/TextsPrice[1]"), "210");
    EXPECT_EQ(s.text("HomeState/textCoin"), "657");

    // The units just bought are the last two in the list. Their cells are read from the state, so
    // the test does not depend on where the game places them.
    int a = st["listChar"][3]["cell"], b = st["listChar"][4]["cell"];
    s.drag(a, b);
    s.step(1);
    st = s.state();
    ASSERT_EQ(st["listChar"].size(), 4u);
    EXPECT_EQ(st["listChar"].back()["IdStr"], "m2");
    // The merged unit stands on the cell dropped on, not on the one the drag began from.
    EXPECT_EQ(st["listChar"].back()["cell"], b);
    EXPECT_NE(s.pref("DataYourChar").get<std::string>().find("m2"), std::string::npos);

    fightUntilPopup(s, "Victory");
    st = s.state();
    EXPECT_FALSE(st["isLose"].get<bool>());
    // Levels 2 to 4 pay twice the cheaper price for the whole enemy army.
    EXPECT_NEAR(st["coinLevel"].get<double>(), 2 * 160, 1e-6);
    EXPECT_EQ(s.text("UIController/VictoryPopup/TextCoin"), "+320");
    EXPECT_DOUBLE_EQ(st["coin"].get<double>(), 657) << "paid only at the next set-up";

    // Continue is invisible for the first seconds of the popup, so the tap has to wait.
    s.step(4);
    s.tap("UIController/VictoryPopup/ButtonContinue");
    s.step(3);
    st = s.state();
    EXPECT_EQ(st["level"], 4);
    EXPECT_EQ(s.pref("Level"), 4);
    // 657 left after the purchases plus the reward of 320.
    EXPECT_NEAR(st["coin"].get<double>(), 977, 1e-6);
    EXPECT_EQ(s.pref("Coin"), "977");
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 5");
    EXPECT_FALSE(s.shown("UIController/Victory"));
    // The board comes back from the save made before the battle.
    EXPECT_EQ(st["listChar"].size(), 4u);
}

TEST(EconomyScenario, LaterStageDefeatKeepsSeventyPercentAndReplays) {
    Session s;
    // A single weak unit, so the battle is lost but some damage is done; the reward check below
    // needs more than zero.
    s.prefs(laterStage(3, "100", boardText({{2, "m1"}})));
    s.step(4);
    fightUntilPopup(s, "Lose");
    json st = s.state();
    EXPECT_TRUE(st["isLose"].get<bool>());
    // The whole army is worth 320 coins, as in the victory above, spread over 520 hit points.
    // Damage of 130 is worth 80 coins, and 70 percent of that is 56.
    double expected = 320.0 / 520.0 * enemyDamage(st) * 70 / 100;
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(st["coinLevel"].get<double>(), expected, 1e-6);
    // The label drops the fraction, while the balance checked after Continue keeps it.
    EXPECT_EQ(s.text("UIController/LosePopup/TextCoin"),
              "+" + HelperFunc::ConvertCoin(std::trunc(expected)));

    s.step(4);
    s.tap("UIController/LosePopup/ButtonContinue");
    s.step(3);
    st = s.state();
    EXPECT_EQ(st["level"], 3) << "a defeat replays the stage";
    EXPECT_NEAR(st["coin"].get<double>(), 100 + expected, 1e-6);
    EXPECT_NEAR(std::stod(s.pref("Coin").get<std::string>()), 100 + expected, 1e-6);
    EXPECT_FALSE(s.shown("UIController/Lose"));
}

/// The multiplier of the segment shown under the arrow, or 0 when none is.
int activeSegment(Session& s, const std::string& popup) {
    // Several segments can carry the same multiplier and are told apart by an index from 0. The
    // first missing index ends the search for that multiplier only, and the outer loop goes on
    // with the next.
    for (int n = 1; n <= 10; ++n)
        for (int i = 0; i < 3; ++i) {
            json seg = s.node("UIController/" + popup + "/Bar/" + std::to_string(n) + "[" +
                              std::to_string(i) + "]");
            if (!seg.value("exists", false)) break;
            if (seg["sprite"] == "bar:active") return n;
        }
    return 0;
}

// One claim: the battle's outcome, how the video ends, and what follows from the two.
struct ClaimCase {
    const char* name;
    bool win;
    // How the advertisement service answers: "earn" grants the reward, "close" ends the video
    // without it.
    const char* adAnswer;
    bool paid;
    // Separate from paid, because a defeat with a watched video is paid but leaves MulCoin alone.
    bool setsMulCoin;
};

class ClaimScenario : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimScenario, PaysTheSegmentUnderTheArrowOnlyForAWatchedAd) {
    const ClaimCase& c = GetParam();
    const std::string popup = c.win ? "VictoryPopup" : "LosePopup";
    const std::string p = "UIController/" + popup + "/";
    Session s;
    json save = laterStage(3, "1000", c.win ? strongBoard() : boardText({{2, "m1"}}));
    // Starts at 0, so a 1 at the end can only come from this claim.
    save["MulCoin"] = 0;
    s.prefs(save);
    s.step(4);
    const double startCoin = coinOf(s);
    fightUntilPopup(s, c.win ? "Victory" : "Lose");
    const double coinLevel = s.state()["coinLevel"].get<double>();
    // The popup works with whole coins but the balance does not, so both values are kept for the
    // checks below.
    const double shownCoin = std::trunc(coinLevel);
    ASSERT_GT(shownCoin, 0);

    // Continue stays invisible for its first 3 seconds.
    EXPECT_EQ(s.node(p + "ButtonContinue")["scale"][0], 0.0);
    // Stops just short of the 3 seconds, to show that the button is still hidden near the end of
    // the wait.
    s.step(2.7);
    EXPECT_EQ(s.node(p + "ButtonContinue")["scale"][0], 0.0);
    ASSERT_TRUE(s.shown(p + "ButtonClaim"));

    // The answer has to be set before the tap, which requests the video at once.
    s.ads({{"rewarded", c.adAnswer}});
    json claim = s.tap(p + "ButtonClaim");
    EXPECT_EQ(claim["clicked"], true);
    s.step(0.1);
    // The arrow's place is not known in advance, so the multiplier is read from the bar after the
    // claim, and the labels and the balance are checked against it.
    const int num = activeSegment(s, popup);
    ASSERT_GT(num, 0) << "the arrow stands on a segment";
    EXPECT_EQ(s.text(p + "TextCoinClaim"), HelperFunc::ConvertCoin(shownCoin * num));
    EXPECT_EQ(s.ads()["rewarded_requests"], 1);

    if (c.paid) {
        EXPECT_EQ(s.text(p + "TextCoin"), "+" + HelperFunc::ConvertCoin(shownCoin * num));
        // Brings the time since the popup to about 3.8 seconds, past the moment at which Continue
        // would otherwise have grown.
        s.step(1);
        EXPECT_EQ(s.node(p + "ButtonContinue")["scale"][0], 0.0)
            << "Continue does not grow after a claim";
        // The game goes on by itself, without an interstitial.
        s.step(3);
        json st = s.state();
        EXPECT_FALSE(s.shown(p + "ButtonClaim"));
        EXPECT_EQ(st["level"], c.win ? 4 : 3);
        // The multiplier applies to the untruncated reward. With 56.4 coins on segment 3 the label
        // is made from 168, while the balance gains 169.2.
        EXPECT_NEAR(st["coin"].get<double>(), startCoin + coinLevel * num, 1e-6);
        EXPECT_EQ(s.ads()["interstitials_shown"], 0);
    } else {
        EXPECT_EQ(s.text(p + "TextCoin"), "+" + HelperFunc::ConvertCoin(shownCoin));
        EXPECT_TRUE(s.shown(p + "ButtonClaim")) << "Claim stays available";
        s.step(1);
        EXPECT_EQ(s.node(p + "ButtonContinue")["scale"][0], 1.0);
        // A video closed early must leave the reward as it was, so that Continue still pays it
        // once, unmultiplied.
        EXPECT_DOUBLE_EQ(s.state()["coinLevel"].get<double>(), coinLevel);
        s.tap(p + "ButtonContinue");
        s.step(3);
        EXPECT_NEAR(coinOf(s), startCoin + coinLevel, 1e-6);
    }
    EXPECT_EQ(s.pref("MulCoin"), c.setsMulCoin ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Result, ClaimScenario,
                         ::testing::Values(ClaimCase{"VictoryWatched", true, "earn", true, true},
                                           ClaimCase{"VictoryAdClosedEarly", true, "close", false,
                                                     false},
                                           ClaimCase{"DefeatWatched", false, "earn", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A balance and two prices, with the labels they should produce and the MulCoin left afterwards.
struct PriceLabelCase {
    const char* name;
    const char* coin;
    const char* price0;
    const char* price1;
    const char* label0;
    const char* label1;
    int mulCoinAfter;
};

class PriceLabelScenario : public ::testing::TestWithParam<PriceLabelCase> {};

TEST_P(PriceLabelScenario, UnaffordableUnitsShowFreeAndBothClearMulCoin) {
    const PriceLabelCase& c = GetParam();
    Session s;
    json save = laterStage(3, c.coin, strongBoard());
    save["Price0"] = c.price0;
    save["Price1"] = c.price1;
    // Starts at 1, so that clearing it can be seen.
    save["MulCoin"] = 1;
    s.prefs(save);
    s.step(4);
    EXPECT_EQ(s.text("HomeState/TextsPrice[0]"), c.label0);
    EXPECT_EQ(s.text("HomeState/TextsPrice[1]"), c.label1);
    json b0 = s.node("HomeState/ButtonBuy[0]"), b1 = s.node("HomeState/ButtonBuy[1]");
    const bool free0 = std::string(c.label0) == "Free", free1 = std::string(c.label1) == "Free";
    // No sprite name is needed: the two buttons must look alike exactly when both or neither are
    // free.
    EXPECT_EQ(b0["sprite"] == b1["sprite"], free0 == free1)
        << "a Free button has the advertisement look: " << b0["sprite"] << " " << b1["sprite"];
    EXPECT_EQ(s.pref("MulCoin"), c.mulCoinAfter);
}

// With 130 coins, a price of 160 is out of reach and shows Free, while 120 is affordable and keeps
// its number. One affordable unit is enough for MulCoin to stay 1; with 100 coins neither is, and
// it becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Home, PriceLabelScenario,
    ::testing::Values(PriceLabelCase{"NeitherAffordable", "100", "160", "120", "Free", "Free", 0},
                      PriceLabelCase{"OneAffordable", "130", "160", "120", "Free", "120", 1},
                      PriceLabelCase{"BothAffordable", "500", "160", "120", "160", "120", 1}),
    [](const auto& info) { return std::string(info.param.name); });

/// The units of the saved board.
size_t savedUnits(Session& s) {
    // The board is saved as JSON text inside a preference, with the player's own units under
    // "enemys". A missing or empty entry counts as no units, which also avoids parsing an empty
    // string.
    json text = s.pref("DataYourChar");
    if (!text.is_string() || text.get<std::string>().empty()) return 0;
    return json::parse(text.get<std::string>())["enemys"].size();
}

/// What the player does in the half second between the end of a video that bought units and
/// their arrival on the board.
enum class AfterTheVideo { Waits, PressesFight, PausesTheApp, QuitsTheApp };

struct AdPurchaseCase {
    const char* name;
    AfterTheVideo then;
};

class AdPurchaseScenario : public ::testing::TestWithParam<AdPurchaseCase> {};

// Two melee units bought for a video come half a second after it closes. Whatever the player
// does in that half second, they are the player's: Fight fights with them, and an app sent
// to the background (where a phone may end it) or quit keeps them in the save.
TEST_P(AdPurchaseScenario, TheUnitsBoughtForAVideoAreNeverLost) {
    const AdPurchaseCase& c = GetParam();
    // Declared before the session so that it outlives it, and named so that a second session can
    // start from the same save.
    TempDir dir;
    Session s({.dataDir = dir.str()});
    // 50 coins do not cover the price, which is what puts the second button on a video.
    s.prefs(laterStage(3, "50", boardText({{0, "m3"}})));
    s.step(4);
    ASSERT_EQ(s.text("HomeState/TextsPrice[1]"), "Free");
    ASSERT_EQ(s.state()["listChar"].size(), 1u);
    s.tap("HomeState/ButtonBuy[1]");
    s.frames(2);  // the video's reward and its close are delivered
    ASSERT_EQ(s.ads()["rewarded_requests"], 1);
    switch (c.then) {
        case AfterTheVideo::Waits: {
            EXPECT_EQ(s.state()["listChar"].size(), 1u) << "the units follow the close";
            // Just past the half second after which the units arrive.
            s.step(0.6);
            break;
        }
        case AfterTheVideo::PressesFight: {
            s.tap("UIController/ButtonStart");
            json st = s.state();
            EXPECT_EQ(st["start"], 1);
            // One unit from the save plus the two bought: Fight brings them in at once instead of
            // waiting for their delay.
            EXPECT_EQ(st["listChar"].size(), 3u) << "the battle starts with the units bought";
            EXPECT_EQ(savedUnits(s), 3u) << "and they are saved before it";
            // Runs past the original arrival time; a delivery still pending would show up as five
            // units.
            s.step(1);
            EXPECT_EQ(s.state()["listChar"].size(), 3u) << "none is added during the battle";
            EXPECT_EQ(savedUnits(s), 3u);
            break;
        }
        case AfterTheVideo::PausesTheApp: {
            s.send({{"cmd", "app"}, {"event", "pause"}});
            // Checked with no step in between, because a suspended app may get no further frame.
            EXPECT_EQ(savedUnits(s), 3u) << "saved as the app goes to the background";
            s.send({{"cmd", "app"}, {"event", "resume"}});
            s.step(1);
            break;
        }
        case AfterTheVideo::QuitsTheApp: {
            s.send({{"cmd", "app"}, {"event", "quit"}});
            // Reads the same directory as the session that quit, so it sees only what was really
            // saved.
            Session again({.dataDir = dir.str()});
            again.step(4);
            EXPECT_EQ(again.state()["listChar"].size(), 3u) << "the next launch has them";
            EXPECT_EQ(again.pref("TimesBuy1"), 1);
            // The checks after the switch ask the first session, which has quit, so this case ends
            // with its own.
            return;
        }
    }
    json st = s.state();
    EXPECT_EQ(st["listChar"].size(), 3u);
    EXPECT_EQ(savedUnits(s), 3u);
    // Counts purchases, not units: two units came from one video.
    EXPECT_EQ(s.pref("TimesBuy1"), 1) << "the purchase is counted once";
    EXPECT_EQ(st["coin"], 50) << "a video purchase costs no coins";
}

INSTANTIATE_TEST_SUITE_P(
    Home, AdPurchaseScenario,
    ::testing::Values(AdPurchaseCase{"Waits", AfterTheVideo::Waits},
                      AdPurchaseCase{"PressesFight", AfterTheVideo::PressesFight},
                      AdPurchaseCase{"PausesTheApp", AfterTheVideo::PausesTheApp},
                      AdPurchaseCase{"QuitsTheApp", AfterTheVideo::QuitsTheApp}),
    [](const auto& info) { return std::string(info.param.name); });

// On the second stage creating a unit saves nothing by itself (the lesson saves the board at
// its merge): units bought for a video are saved as a paid purchase is, and a relaunch finds
// them.
TEST(EconomyScenario, UnitsBoughtForAVideoOnTheSecondStageAreSaved) {
    // Lives outside the inner block, so the save remains after the first session is destroyed and
    // the relaunch can read it.
    TempDir dir;
    {
        Session s({.dataDir = dir.str()});
        s.prefs(laterStage(1, "50", boardText({{0, "m3"}})));
        s.step(4);
        ASSERT_EQ(s.text("HomeState/TextsPrice[1]"), "Free");
        s.tap("HomeState/ButtonBuy[1]");
        // Longer than the arrival delay, so the save is checked with the units already on the
        // board.
        s.step(1);
        ASSERT_EQ(s.state()["listChar"].size(), 3u);
        EXPECT_EQ(savedUnits(s), 3u);
        s.send({{"cmd", "app"}, {"event", "quit"}});
    }
    Session again({.dataDir = dir.str()});
    again.step(4);
    EXPECT_EQ(again.state()["listChar"].size(), 3u);
}

}  // namespace
}  // namespace ma::scenario
