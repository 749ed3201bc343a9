// The back key (Esc on the desktop, the driver's "back"): the topmost open popup with a close
// button is closed as that button closes it; popups that decide something stay open.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/date_time.h"
#include "scenario/scenario_session.h"
#include "shop/shop_screens.h"
#include "support/step_until.h"

namespace ma::scenario {
namespace {

using testing_support::stepUntil;

// Plays whole game sessions and checks what one press of the back key closes, pays or leaves
// alone. The parameterised suite takes its save, opening taps, visibility test and after-check
// from a ClosableCase, while the standalone tests cover stacked popups and the screens that refuse
// the key. A press is sent as a command whose reply carries a closed flag; the session is then
// stepped so that closing animations finish before the screen is read. Tests that need the PVP
// lobby load the save from pvpPlayer first and reach the lobby through enterLobby.
bool back(Session& s) {
    return s.send({{"cmd", "back"}})["closed"].get<bool>();
}

/// A player past the lessons with PVP on, as the PVP scenarios start.
json pvpPlayer() {
    // The level is 0-based, so 12 is the stage the home screen numbers 13; the balance is passed
    // as text, the way the save holds it.
    json p = laterStage(12, "5000", strongBoard());
    p["isPvPTurnedOn"] = 1;
    p["DoneLevel9"] = 1;
    return p;
}

// Expects the home screen to be up already. A failed wait returns from this helper alone, so the
// caller still runs its next line.
void enterLobby(Session& s) {
    s.tap("HomeState/ButtonPvp");
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("PVP/btnFind"); }));
    // The find button showing is not enough: the animation must also be gone before a test taps
    // another lobby button.
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown("FindOpponent/anim"); }));
}

// One row of the table. The test uses it in a fixed order: load save, open, shown must be true,
// press back, shown must be false, then closedAsItsButton with the state captured while the popup
// was open.
struct ClosableCase {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits or underscores.
    const char* name;
    json save;
    /// Opens the popup; the game is on the home screen, nothing open.
    std::function<void(Session&)> open;
    /// True while the popup shows.
    std::function<bool(Session&)> shown;
    /// What its close button does, seen after Esc (beside the popup being gone).
    std::function<void(Session&, const json& before)> closedAsItsButton;
};

// The rows are built while gtest registers its tests, before a test body runs. They therefore hold
// a save and functions that receive the session as an argument, and capture nothing.
std::vector<ClosableCase> closableCases() {
    std::vector<ClosableCase> cases;
    cases.push_back({"Settings", laterStage(3, "500"),
                     [](Session& s) { s.tap("UIController/ButtonSetting"); },
                     [](Session& s) { return s.shown("UIController/PopupSetting"); },
                     [](Session& s, const json& before) {
                         // The snapshot dates from before the press, so the pair of checks shows
                         // the pause being lifted by the closing itself.
                         EXPECT_TRUE(before["isPause"].get<bool>()) << "open, the game stops";
                         EXPECT_FALSE(s.state()["isPause"].get<bool>()) << "closed, it goes on";
                     }});
    cases.push_back({"UnitInfo", laterStage(3, "500"),
                     [](Session& s) { s.tap("UIController/ButtonCharInfo"); },
                     [](Session& s) { return s.shown("UIController/PopupInfo"); },
                     [](Session& s, const json& before) {
                         EXPECT_TRUE(before["isPause"].get<bool>());
                         EXPECT_FALSE(s.state()["isPause"].get<bool>());
                     }});
    {
        // Two of the first unit, and the second one never seen: the merge announces it.
        json save = laterStage(3, "500", boardText({{1, "m1"}, {2, "m1"}}));
        // The merged unit must be absent from this list, otherwise the merge has nothing new to
        // announce and the popup under test does not open.
        save["CharUnlock"] = "m1s1";
        cases.push_back({"NewUnit", save, [](Session& s) { s.drag(1, 2); },
                         [](Session& s) { return s.shown("UIController/PopupNewChar"); },
                         [](Session& s, const json& before) {
                             // The state has no such field of its own: the test body copies the
                             // count in after opening the popup and before the press. Exactly one
                             // more, say 0 then 1, ties the interstitial to the closing.
                             EXPECT_EQ(s.ads()["interstitials_shown"].get<int>(),
                                       before["interstitials"].get<int>() + 1)
                                 << "its OK ends with an interstitial";
                         }});
    }
    cases.push_back({"GemShopInfo", pvpPlayer(),
                     [](Session& s) {
                         s.tap("HomeState/btnShop");
                         // The shop gets its opening time before a button inside it is tapped.
                         s.step(0.5);
                         s.tap("ShopGem/btnInfo[0]");
                     },
                     [](Session& s) { return s.shown("ShopGem/PopUpInfo"); },
                     [](Session& s, const json&) {
                         EXPECT_TRUE(s.shown("ShopGem")) << "the shop under it stays";
                     }});
    cases.push_back({"GemShop", pvpPlayer(), [](Session& s) { s.tap("HomeState/btnShop"); },
                     [](Session& s) { return s.shown("ShopGem"); },
                     [](Session& s, const json&) {
                         // Both the flag and the screen are checked: the shop has to release the
                         // game state as well as uncover the home button.
                         EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());
                         EXPECT_TRUE(s.shown("HomeState/btnShop"));
                     }});
    // The way in leads through the gem shop, yet a single press must clear shopIsOpen. This row
    // would fail if the gem shop were still open beneath the hero shop.
    cases.push_back(
        {"HeroShop", pvpPlayer(),
         [](Session& s) {
             s.tap("HomeState/btnShop");
             s.step(0.5);
             s.tap("ShopGem/btnHeroShop");
         },
         [](Session& s) { return s.shown("ShopController/UpgradeBtn"); },
         [](Session& s, const json&) { EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>()); }});
    // The leaderboard is recognised by the state bgState reports, not by a node, and closing it
    // means that state going back to the lobby's.
    cases.push_back({"Leaderboard", pvpPlayer(),
                     [](Session& s) {
                         enterLobby(s);
                         s.tap("PVPInfor/buttonViewRank");
                     },
                     [](Session& s) { return bgState(s) == "ViewRank"; },
                     [](Session& s, const json&) { EXPECT_EQ(bgState(s), "PVPInfor"); }});
    // The dialog lies over the lobby, so its presence is read from its own node, while bgState is
    // used to show that the lobby itself was not left.
    cases.push_back({"RankDetail", pvpPlayer(),
                     [](Session& s) {
                         enterLobby(s);
                         s.tap("PVPInfor/buttonRankDetail");
                     },
                     [](Session& s) { return s.node("RankDetail/dialog")["exists"].get<bool>(); },
                     [](Session& s, const json&) {
                         EXPECT_EQ(bgState(s), "PVPInfor") << "the lobby under it stays";
                     }});
    cases.push_back({"TicketPopup", pvpPlayer(),
                     [](Session& s) {
                         enterLobby(s);
                         s.tap("PVPInfor/buttonTicket");
                     },
                     [](Session& s) { return s.shown("ShopTicket/textWatchAds"); },
                     [](Session& s, const json& before) {
                         // The popup also offers a video, so an unchanged ticket count shows that
                         // the press took neither way of getting one.
                         EXPECT_EQ(s.state()["pvp"]["ticket"], before["pvp"]["ticket"])
                             << "closing buys nothing";
                         EXPECT_EQ(bgState(s), "PVPInfor");
                     }});
    cases.push_back({"NameEntry", pvpPlayer(),
                     [](Session& s) {
                         enterLobby(s);
                         s.tap("PVPInfor/buttonRename");
                         // The keys can be tapped only once the name screen is the current state.
                         ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "SetUpNameState"; }));
                         // One letter is typed so that the entry differs from the saved name;
                         // without it, keeping the name and confirming it could look alike.
                         s.tap("SetUpNameState/keys/Q");
                     },
                     [](Session& s) { return bgState(s) == "SetUpNameState"; },
                     [](Session& s, const json& before) {
                         EXPECT_EQ(bgState(s), "PVPInfor");
                         EXPECT_EQ(s.state()["pvp"]["namePlayer"], before["pvp"]["namePlayer"])
                             << "back keeps the old name";
                     }});
    return cases;
}

// gtest finds this overload through the namespace of ClosableCase, so it must stay beside the
// type. Failure messages then print the row's name in place of the raw bytes of the struct.
void PrintTo(const ClosableCase& c, std::ostream* os) {
    *os << c.name;
}

class BackKeyCloses : public ::testing::TestWithParam<ClosableCase> {};

TEST_P(BackKeyCloses, TheTopPopupAsItsCloseButtonDoes) {
    const ClosableCase& c = GetParam();
    // Keeps the connection popup out of the way, so that the popup opened by the row is the
    // topmost one. The test about that popup passes false.
    Session s({.noInternetGate = true});
    // The save goes in before the first step, because the game sets itself up from it during the
    // steps that follow.
    s.prefs(c.save);
    s.step(4);
    c.open(s);
    s.step(0.5);  // the opening animations end
    ASSERT_TRUE(c.shown(s));
    // Taken with the popup open, so it includes the pause and whatever opening cost, and later
    // differences come from the press. It is not const because the advertisement count is added
    // next.
    json before = s.state();
    before["interstitials"] = s.ads()["interstitials_shown"];
    EXPECT_TRUE(back(s));
    s.step(0.5);  // the closing animations end
    EXPECT_FALSE(c.shown(s));
    c.closedAsItsButton(s, before);
    // Holds for every row: closing a popup must not move the player to another stage.
    EXPECT_EQ(s.state()["level"], before["level"]);
}

INSTANTIATE_TEST_SUITE_P(Popups, BackKeyCloses, ::testing::ValuesIn(closableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// This popup has two ways out, a plain payment and a doubled one for a video. The balance going up
// with no new video request shows that the press took the first.
TEST(BackKeyScenario, TheWelcomeBackPopupTakesThePlainOffer) {
    Session s({.noInternetGate = true});
    json save = laterStage(3, "500");
    // Away for three hours, packed as the platform writes it.
    const DateTime quit = DateTime::parse("2026-12-23T07:00:00")->addSeconds(0);
    // The time stays in the low 62 bits and the value 2 goes into the two bits above them. The
    // save keeps the result as decimal text.
    save["OfflineTime"] = std::to_string(quit.ticks | (int64_t{2} << 62));
    s.prefs(save);
    s.step(4);
    ASSERT_TRUE(s.shown("OfflineManager/OfflinePopup"));
    // Read while the popup is open, before the offer is paid, so the later comparison sees only
    // what closing adds.
    const double coin = s.state()["coin"].get<double>();
    const int videos = s.ads()["rewarded_requests"].get<int>();
    EXPECT_TRUE(back(s));
    s.step(0.5);
    EXPECT_FALSE(s.shown("OfflineManager/OfflinePopup"));
    EXPECT_TRUE(s.shown("UIController/UIHome"));
    EXPECT_GT(s.state()["coin"].get<double>(), coin) << "the offer is paid";
    EXPECT_EQ(s.ads()["rewarded_requests"].get<int>(), videos) << "no doubling video";
}

TEST(BackKeyScenario, WithNothingOpenNothingHappens) {
    Session s({.noInternetGate = true});
    s.prefs(laterStage(3, "500"));
    s.step(4);
    const json before = s.state();
    // The reply itself must say that nothing was closed; a true here would claim a press that had
    // no effect.
    EXPECT_FALSE(back(s));
    s.step(0.5);
    const json after = s.state();
    // The snapshots lie half a second of play apart, so only fields that an idle home screen keeps
    // are compared.
    for (const char* key : {"level", "coin", "isPause", "shopIsOpen", "machines"})
        EXPECT_EQ(after[key], before[key]) << key;
}

// Stacks the rank dialog on the leaderboard, then needs two presses to get back to the lobby. One
// press closing both layers would fail at the first bgState check.
TEST(BackKeyScenario, OnlyTheTopPopupCloses) {
    Session s({.noInternetGate = true});
    s.prefs(pvpPlayer());
    s.step(4);
    enterLobby(s);
    s.tap("PVPInfor/buttonViewRank");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "ViewRank"; }));
    s.step(0.5);
    s.tap("ViewRank/buttonRankDetail");
    s.step(0.5);
    ASSERT_TRUE(s.shown("RankDetail/dialog"));
    EXPECT_TRUE(back(s));
    s.step(0.5);
    EXPECT_FALSE(s.node("RankDetail/dialog")["exists"].get<bool>());
    EXPECT_EQ(bgState(s), "ViewRank") << "the leaderboard under it stays";
    EXPECT_TRUE(back(s));
    s.step(0.5);
    EXPECT_EQ(bgState(s), "PVPInfor");
}

TEST(BackKeyScenario, TheShopsCloseFromTheTop) {
    Session s({.noInternetGate = true});
    s.prefs(pvpPlayer());
    s.step(4);
    s.tap("HomeState/btnShop");
    s.step(0.5);
    s.tap("ShopGem/btnHeroShop");
    s.step(0.5);
    // Opened from here, the gem shop comes up over the hero shop, which stays. With the info popup
    // on top that makes three layers.
    s.tap("ShopController/GemBtn");
    s.step(0.5);
    s.tap("ShopGem/btnInfo[0]");
    s.step(0.5);
    ASSERT_TRUE(s.shown("ShopGem/PopUpInfo"));
    ASSERT_TRUE(s.shown("ShopController/UpgradeBtn"));
    // What should still be visible after a press, from the top layer down.
    struct Shown {
        bool info, gem, hero;
    };
    // Each press removes one layer: the first leaves gem and hero, the second leaves hero, the
    // third leaves none. The order of the rows is the order of the presses.
    for (Shown after :
         {Shown{false, true, true}, Shown{false, false, true}, Shown{false, false, false}}) {
        EXPECT_TRUE(back(s));
        s.step(0.5);
        EXPECT_EQ(s.shown("ShopGem/PopUpInfo"), after.info);
        EXPECT_EQ(s.shown("ShopGem"), after.gem);
        EXPECT_EQ(s.shown("ShopController/UpgradeBtn"), after.hero);
    }
    // The flag is checked only after the last layer, and a fourth press then finds nothing to
    // close.
    EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());
    EXPECT_FALSE(back(s));
}

TEST(BackKeyScenario, AResultPopupIsNeverLeftByEsc) {
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000", strongBoard()));
    s.step(4);
    s.tap("UIController/ButtonStart");
    ASSERT_TRUE(s.stepUntilDone());
    ASSERT_TRUE(s.stepUntilShown("UIController/Victory", 5));
    // The wait matters: with Continue on screen, a refusal cannot be put down to the button not
    // being there yet.
    s.step(4);  // Continue shows
    const json before = s.state();
    const int videos = s.ads()["rewarded_requests"].get<int>();
    // Several presses in a row, so that a refused one is shown not to prepare the popup for the
    // next.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(back(s));
    // Long enough for a stage change to come through had a press been taken as Continue.
    s.step(3);
    EXPECT_TRUE(s.shown("UIController/Victory"));
    EXPECT_EQ(s.state()["level"], before["level"]) << "no stage change";
    EXPECT_EQ(s.state()["coin"], before["coin"]) << "no reward decided";
    EXPECT_EQ(s.ads()["rewarded_requests"].get<int>(), videos);
    // A shop left open beneath the result (as a scripted path could) is not reached either.
    OpenGemShop();
    s.step(0.5);
    ASSERT_TRUE(s.shown("ShopGem"));
    // The shop alone would close on this key, so the refusal shows that the result popup blocks
    // the search for something lower down.
    EXPECT_FALSE(back(s));
    s.step(0.5);
    EXPECT_TRUE(s.shown("ShopGem"));
    EXPECT_TRUE(s.shown("UIController/Victory"));
}

TEST(BackKeyScenario, TheNoInternetPopupStaysUntilTheGameIsOnline) {
    Session s({.noInternetGate = false});
    s.prefs(pvpPlayer());
    // The connection is cut before the first step, so the game is offline from its start.
    s.send({{"cmd", "network"}, {"online", false}});
    s.step(4);
    enterLobby(s);
    // Entering the lobby asks the gate, and offline its popup comes up.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("CheckInternet/CheckInternetPopup"); }));
    // A shop left open beneath the gate is not reached either.
    OpenGemShop();
    s.step(0.5);
    ASSERT_TRUE(s.shown("ShopGem"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(back(s));
    s.step(1);
    EXPECT_TRUE(s.shown("CheckInternet/CheckInternetPopup"));
    EXPECT_TRUE(s.state()["isPause"].get<bool>()) << "the gate keeps the game paused";
    EXPECT_TRUE(s.shown("ShopGem")) << "nothing beneath the gate is closed";
}

TEST(BackKeyScenario, ATestAdvertisementIsLeftToItsOwnCloseButton) {
    Session s({.noInternetGate = true});
    s.prefs(pvpPlayer());
    s.step(4);
    // Interactive advertisements stay on screen as a panel until closed, which gives the key
    // something to meet.
    s.ads({{"interactive", true}});
    // A shop open beneath the video: Esc reaches neither.
    s.tap("HomeState/btnShop");
    s.step(0.5);
    ASSERT_TRUE(s.shown("ShopGem"));
    s.tap("ShopGem/btnFreeGem");
    s.step(0.5);
    Node::Ptr ad = LocalAdService::shared().rewardedPanel();
    ASSERT_TRUE(ad && ad->activeInHierarchy()) << "the test video shows";
    EXPECT_FALSE(back(s));
    s.step(0.5);
    // Fetched again rather than reused, since the service may have changed its panel during the
    // step.
    ad = LocalAdService::shared().rewardedPanel();
    EXPECT_TRUE(ad && ad->activeInHierarchy()) << "the video stays";
    EXPECT_TRUE(s.shown("ShopGem"));
    // The advertisement service is shared beyond this session, so the setting is put back for the
    // tests that follow.
    s.ads({{"interactive", false}});
}

TEST(BackKeyScenario, AnInterstitialClosesAsItsCloseButtonDoes) {
    Session s({.noInternetGate = true});
    json save = laterStage(3, "500", boardText({{1, "m1"}, {2, "m1"}}));
    save["CharUnlock"] = "m1s1";
    s.prefs(save);
    s.step(4);
    // Must be on before the popup is closed, because that closing is what brings up the
    // interstitial.
    s.ads({{"interactive", true}});
    s.drag(1, 2);
    s.step(0.5);
    ASSERT_TRUE(s.shown("UIController/PopupNewChar"));
    // The new unit's OK ends with an interstitial, which the next Esc closes.
    EXPECT_TRUE(back(s));
    s.step(0.5);
    Node::Ptr ad = LocalAdService::shared().interstitialPanel();
    ASSERT_TRUE(ad && ad->activeInHierarchy());
    // Unlike the rewarded video, an interstitial accepts the key: nothing is earned or lost by
    // closing it.
    EXPECT_TRUE(back(s));
    s.step(0.5);
    ad = LocalAdService::shared().interstitialPanel();
    // No panel at all and an inactive panel both count as closed.
    EXPECT_FALSE(ad && ad->activeInHierarchy());
    EXPECT_FALSE(s.shown("UIController/PopupNewChar"));
    EXPECT_FALSE(back(s)) << "nothing is left open";
    s.ads({{"interactive", false}});
}

TEST(BackKeyScenario, TheBackCommandTakesNoArguments) {
    Session s({.noInternetGate = true});
    s.step(1);
    // The refusal comes back as text, so anything but an empty string means the command was turned
    // down. An extra argument must not be silently ignored.
    EXPECT_NE(s.refused({{"cmd", "back"}, {"popup", "PopupSetting"}}), "");
}

}  // namespace
}  // namespace ma::scenario
