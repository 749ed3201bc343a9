// The PVP mode as a player meets it from stage 10: the guided first match, finding an
// opponent for a ticket, changing it for a video, the battle and its result screens, the way
// back home, and what the next launch finds (after a quit, after the program was killed, on
// a new day, in a new week). Offline, the gate stops every guarded press before a ticket goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scenario/scenario_session.h"
#include "support/child_process.h"
#include "support/local_http_server.h"
#include "support/step_until.h"

namespace ma::scenario {
namespace {

using testing_support::LocalHttpServer;
using testing_support::stepUntil;

/// A player on `level` (0-based) who finished the lessons, with PVP switched on as the
/// shipped remote configuration sets it (kept from an earlier run's fetch).
json pvpSave(int level, const std::string& board, bool introDone = true) {
    // Builds on the general laterStage save and then adds the PVP keys, so a key set here wins
    // over one already there. The level counts from 0: passing 9 gives the home screen that reads
    // "Stage: 10", the first one where PVP opens.
    json p = laterStage(level, "5000", board);
    p["isPvPTurnedOn"] = 1;
    // With introDone false the key is not added, and the guided first match starts at launch. That
    // lesson writes DoneLevel9 = 1 itself when its match starts, so the default save looks like
    // one where it has already been played.
    if (introDone) p["DoneLevel9"] = 1;
    return p;
}

/// A board that beats the opponents of the lower tiers.
std::string winningBoard() {
    return boardText({{1, "m9"}, {2, "m9"}, {3, "m9"}, {6, "s9"}, {7, "s9"}});
}

/// The PVP record as an earlier run saved it on `date` (local time), with the player's card.
std::string savedRecord(const std::string& date, int cup, int ticket,
                        const std::vector<int>& met = {}) {
    // The date is stored as six separate numbers, not as text. "secord" is the key as the stored
    // record spells it, here and in the launch tests, so it must keep that spelling.
    auto dt = DateTime::parse(date).value();
    // Only cup and ticket vary between callers. The id, the name "Tester" and typeRank stay the
    // same whatever the cup count, so a test that passes 9 or 40 cups differs from another in just
    // those numbers.
    json card = {{"STTRank", 0}, {"id", 77},         {"namePlayer", "Tester"}, {"country", ""},
                 {"cup", cup},   {"ticket", ticket}, {"flagRank", ""},         {"typeRank", 9}};
    // The result is dumped to text because the preference holds the record as a string inside the
    // save's own JSON. record() below does the reverse. With no met list given, idPlayerFake is an
    // empty array.
    return json{{"year", dt.year()},   {"month", dt.month()},   {"day", dt.day()},
                {"hour", dt.hour()},   {"minute", dt.minute()}, {"secord", dt.second()},
                {"inforPlayer", card}, {"idPlayerFake", met}}
        .dump();
}

// Reads the record from the preferences, not from the live state, so a check through it shows what
// the next launch would find. Gives a null value when the preference holds no text.
json record(Session& s) {
    json text = s.pref("PVPSAVELOAD");
    if (!text.is_string()) return nullptr;
    return json::parse(text.get<std::string>());
}

/// For waits on a network answer: a frame at a time, giving the request real time to land.
template <class Pred>
bool stepUntilAnswered(Session& s, Pred pred) {
    // Up to 3000 frames with a pause of at least 1 ms each, so an answer gets three seconds of
    // real time or more before the wait gives up.
    for (int i = 0; i < 3000; ++i) {
        if (pred()) return true;
        s.frames(1);
        // Frames move only the game's clock, while the answer travels in real time. Without this
        // sleep the loop could use up its frames before the reply arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop tests before each frame, so the effect of the last frame is still to be looked at
    // here.
    return pred();
}

// Waits for either result screen and does not say which one came. A test that needs a win or a
// loss has to check bgState itself afterwards. The larger limit of 120 leaves room for a whole
// battle.
bool battleDecided(Session& s) {
    return stepUntil(
        s,
        [&] {
            const std::string bg = bgState(s);
            return bg == "WinPVP" || bg == "LosePVP";
        },
        120);
}

// Expects the home screen with PVP open and the guided match already done. The assertions need a
// void function, and a failed one leaves only this helper, not the test that called it.
void enterLobby(Session& s) {
    // A return after an hour or more first offers the offline earnings over the home screen.
    if (s.shown("OfflineManager/OfflinePopup")) {
        s.tap("OfflineManager/ButtonCollect");
        ASSERT_TRUE(stepUntil(s, [&] { return s.shown("HomeState/ButtonPvp"); }));
    }
    s.tap("HomeState/ButtonPvp");
    // The order of the two waits matters. The lobby's button appears while the curtain may still
    // cover it, so waiting for the button first proves the change has happened; the curtain check
    // alone could pass before the curtain has even come up.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("PVP/btnFind"); }));
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown("FindOpponent/anim"); }));
}

/// Waits until the transition curtain is gone: while it shows it takes every touch.
bool curtainGone(Session& s) {
    // The same wait as in the helpers above, but returned as a bool so that the test can assert it
    // on its own line. Call it after waiting for the new screen, for a curtain that has not
    // appeared yet also counts as gone.
    return stepUntil(s, [&] { return !s.shown("FindOpponent/anim"); });
}

// Needs the lobby open, its curtain gone and at least one ticket, since finding spends one: 10
// becomes 9. It ends on the choose screen with the start button free to press, and the battle has
// not begun.
void findOpponent(Session& s) {
    s.tap("PVP/btnFind");
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("GamePlayPVPState/buttonStart"); }));
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown("FindOpponent/anim"); }));
}

TEST(PvpScenario, TheGuidedFirstMatchLeadsFromTheHomeScreenToAResultAndBack) {
    Session s;
    s.prefs(pvpSave(9, strongBoard(), false));
    s.step(4);
    // Step one: the hand points at the PVP button, the rest of the screen is dimmed.
    EXPECT_TRUE(s.shown("GameController/hand"));
    EXPECT_TRUE(s.shown("GameController/listMask[0]"));
    EXPECT_FALSE(s.shown("UIController/ButtonStart"));
    json st = s.state();
    EXPECT_EQ(st["pvp"]["ticket"], 10);
    EXPECT_NE(st["pvp"]["namePlayer"], "") << "the player is named on the first launch";
    // The dim takes every other touch: Fight is not reachable.
    EXPECT_EQ(s.tap("GameController/listBtnMaks[0]")["hit"], "GameController/listBtnMaks[0]");
    // Each step of the lesson has its own pair, listMask[n] for the dim and listBtnMaks[n] for the
    // spot that takes the press. Seeing mask 1 proves the first press was accepted; the curtain
    // must also go before the next press can land.
    ASSERT_TRUE(stepUntil(
        s, [&] { return s.shown("GameController/listMask[1]") && !s.shown("FindOpponent/anim"); }));
    st = s.state();
    EXPECT_EQ(st["playPVP"], 1);
    // countPVP is not a count of presses. It stands at 0 while the hand waits on the home screen,
    // reads 2 once the lobby is open and 3 after the opponent is found.
    EXPECT_EQ(st["countPVP"], 2);
    EXPECT_EQ(st["machines"]["subCanvas"], "PVP");
    EXPECT_EQ(st["machines"]["bg"], "PVPInfor");
    EXPECT_EQ(s.text("PVPInfor/textTicket"), "10/10");
    EXPECT_EQ(s.text("PVPInfor/textRank"), "Rank Iron");

    // Step two: find; a ticket goes and the choose screen opens without the change button.
    s.tap("GameController/listBtnMaks[1]");
    ASSERT_TRUE(stepUntil(
        s, [&] { return s.shown("GameController/listMask[2]") && !s.shown("FindOpponent/anim"); }));
    st = s.state();
    EXPECT_EQ(st["countPVP"], 3);
    EXPECT_EQ(st["pvp"]["ticket"], 9);
    EXPECT_EQ(st["machines"]["MainCanvas"], "GamePlayPVPState");
    ASSERT_TRUE(st["pvp"]["playerPake"].is_object());
    // Card 0 is the opponent and card 1 the player, the reverse of what one might expect.
    EXPECT_EQ(s.text("GamePlayPVPState/flag[0]/textName"), st["pvp"]["playerPake"]["namePlayer"]);
    EXPECT_EQ(s.text("GamePlayPVPState/flag[1]/textName"), st["pvp"]["namePlayer"]);
    EXPECT_FALSE(s.shown("GamePlayPVPState/buttonNext"));
    EXPECT_FALSE(st["listEnemy"].empty()) << "the opponent's army stands on the board";
    // The state above already says 9. This reads the stored record as well, because a kill before
    // the battle must not give the ticket back.
    ASSERT_EQ(record(s)["inforPlayer"]["ticket"], 9) << "the spent ticket is saved at once";

    // Step three: start.
    const int opponentId = st["pvp"]["playerPake"]["id"];
    s.tap("GameController/listBtnMaks[2]");
    s.step(0.5);
    st = s.state();
    EXPECT_EQ(st["start"], 1);
    EXPECT_EQ(st["machines"]["subCanvas"], "NoState");
    EXPECT_FALSE(s.shown("GameController/hand"));
    EXPECT_FALSE(s.shown("GameController/blackScreenPVP"));
    EXPECT_EQ(s.pref("DoneLevel9"), 1);
    // The opponent joins the met list when the match starts, not when found, so exactly one id is
    // expected here although the ticket went a step earlier.
    const json met = record(s)["idPlayerFake"];
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0], opponentId);

    ASSERT_TRUE(battleDecided(s));
    st = s.state();
    // Either outcome is accepted, because this test is about the path through the screens. Each
    // branch checks its own rewards and leaves by its own return button.
    if (bgState(s) == "WinPVP") {
        const std::string plus = s.text("WinPVP/plusCupText");
        // The player began with 0 cups, so the new total equals the gain. A total of 4, for
        // example, would have to appear as "+4" on the win screen.
        EXPECT_EQ("+" + std::to_string(st["pvp"]["cup"].get<int>()), plus);
        EXPECT_EQ(s.pref("Gem"), 3);
        s.tap("WinPVP/buttonReturn");
    } else {
        EXPECT_EQ(st["pvp"]["cup"], 0);
        s.tap("LosePVP/buttonReturn");
    }
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "PVPInfor" && s.shown("PVP/btnFind"); }));
    ASSERT_TRUE(curtainGone(s));
    EXPECT_EQ(s.text("PVPInfor/textTicket"), "9/10");
    // One ticket is missing, so the reload timer runs. With 10/10 the label is hidden, as the test
    // of a later day checks.
    EXPECT_TRUE(s.shown("PVPInfor/textTimeReloadTicket"));

    // Back home: the ordinary stage again.
    s.tap("PVPInfor/buttonBack");
    ASSERT_TRUE(stepUntil(s, [&] { return s.state()["machines"]["MainCanvas"] == "HomeState"; }));
    st = s.state();
    EXPECT_EQ(st["playPVP"], 0);
    EXPECT_EQ(st["machines"]["subCanvas"], "NoState");
    EXPECT_TRUE(stepUntil(s, [&] { return s.shown("UIController/ButtonStart"); }));
    EXPECT_EQ(s.text("HomeState/TextStage"), "Stage: 10");
}

struct WelcomeBackCase {
    const char* name;
    const char* button;  ///< how the player answers the welcome back
    bool paid;           ///< whether that answer pays the offer
};

class LessonBehindWelcomeBack : public ::testing::TestWithParam<WelcomeBackCase> {};

// Back after hours away on the PVP stage, before the guided first match: the welcome back is
// answered first, on its own, and the lesson's dim and hand come once it is closed, never one
// over the other. However it is answered, the lesson then leads into the lobby.
TEST_P(LessonBehindWelcomeBack, TheLessonStartsOnceTheWelcomeBackIsClosed) {
    const WelcomeBackCase& c = GetParam();
    const char* welcome = "OfflineManager/OfflinePopup";
    Session s;
    json save = pvpSave(9, strongBoard(), false);
    // The session's clock starts at 10:00 by default, so a quit at 07:00 makes three hours, enough
    // for the offline earnings to be offered.
    save["OfflineTime"] = quitTimeText("2026-12-23T07:00:00");  // three hours away
    s.prefs(save);
    s.step(4);
    ASSERT_TRUE(s.shown(welcome));
    EXPECT_FALSE(s.shown("GameController/blackScreenPVP")) << "no dim under the welcome back";
    EXPECT_FALSE(s.shown("GameController/hand"));
    EXPECT_FALSE(s.shown("UIController/ButtonStart"));
    EXPECT_TRUE(s.state()["isPause"].get<bool>());
    // The balance is noted while the offer is still open, so that the comparison after the tap
    // sees only what the answer paid.
    const double coin = s.state()["coin"].get<double>();

    s.tap(c.button);
    s.step(0.5);
    ASSERT_FALSE(s.shown(welcome));
    json st = s.state();
    // Compares two truths, whether the coins grew and whether they should have. The amount is left
    // open, so the doubled offer passes on growth alone, and declining must not raise the balance.
    EXPECT_EQ(st["coin"].get<double>() > coin, c.paid);
    EXPECT_FALSE(st["isPause"].get<bool>());
    EXPECT_TRUE(s.shown("GameController/blackScreenPVP")) << "the lesson starts after it";
    EXPECT_TRUE(s.shown("GameController/listMask[0]"));
    EXPECT_TRUE(s.shown("GameController/hand"));
    EXPECT_FALSE(s.shown("UIController/ButtonStart")) << "Fight waits for the guided match";
    // Still 0: the lesson is showing, but none of its steps has been taken yet.
    EXPECT_EQ(st["countPVP"], 0);

    s.tap("GameController/listBtnMaks[0]");
    ASSERT_TRUE(stepUntil(
        s, [&] { return s.shown("GameController/listMask[1]") && !s.shown("FindOpponent/anim"); }));
    st = s.state();
    EXPECT_EQ(st["countPVP"], 2);
    EXPECT_EQ(st["machines"]["bg"], "PVPInfor");
}

INSTANTIATE_TEST_SUITE_P(
    PvpScenario, LessonBehindWelcomeBack,
    ::testing::Values(WelcomeBackCase{"Collect", "OfflineManager/ButtonCollect", true},
                      WelcomeBackCase{"DoubledForAVideo", "OfflineManager/ButtonX2Collect", true},
                      WelcomeBackCase{"Declined", "OfflineManager/ButtonXOffline", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PvpScenario, BeforeThePvpStageThePadlockCoversThePvpButtonAndItLeadsNowhere) {
    // pvpSave switches PVP on and marks the lesson as done, so the low level (5, below 9) is the
    // one thing that keeps the mode shut.
    Session s;
    s.prefs(pvpSave(5, strongBoard()));
    s.step(4);
    ASSERT_TRUE(s.shown("HomeState/ButtonPvp"));
    EXPECT_TRUE(s.shown("HomeState/lockBtn"));
    EXPECT_FALSE(s.shown("HomeState/textTimeEndEventHome"));
    // The padlock sits on the button: a press lands on the button and changes nothing.
    s.tap("HomeState/ButtonPvp");
    // Three seconds are enough for the way into the lobby to show itself, so a press that did lead
    // somewhere would be seen in the state below.
    s.step(3);
    json st = s.state();
    EXPECT_EQ(st["playPVP"], 0);
    EXPECT_EQ(st["machines"]["MainCanvas"], "HomeState");
}

TEST(PvpScenario, TheHomeScreenCountsDownToTheEndOfTheWeek) {
    Session s({.now = "2026-12-23T13:45:30"});  // a Wednesday
    s.prefs(pvpSave(12, strongBoard()));
    s.step(4);
    EXPECT_FALSE(s.shown("HomeState/lockBtn"));
    ASSERT_TRUE(s.shown("HomeState/textTimeEndEventHome"));
    // The label ticks once a second: four seconds in it shows 13:45:33 or 13:45:34.
    const std::string text = s.text("HomeState/textTimeEndEventHome");
    // The week ends at midnight between Sunday and Monday. From Wednesday 13:45:34 to Sunday
    // 13:45:34 is 4 days, and 10:14:26 remain until midnight; one second earlier gives 10:14:27.
    EXPECT_TRUE(text == "4 DAY 10:14:26" || text == "4 DAY 10:14:27") << text;
}

TEST(PvpScenario, ChangingTheOpponentCostsAVideoNotATicket) {
    Session s;
    s.prefs(pvpSave(12, winningBoard()));
    s.step(4);
    enterLobby(s);
    findOpponent(s);
    json st = s.state();
    ASSERT_EQ(st["pvp"]["ticket"], 9);
    ASSERT_TRUE(s.shown("GamePlayPVPState/buttonNext"));
    // Requests are compared with this starting count, so videos asked for earlier in the session
    // do not matter.
    const int before = s.ads()["rewarded_requests"];

    // A video closed early changes nothing.
    s.ads({{"rewarded", "close"}});
    // The request is counted even though the video pays nothing. What must stay as it was is the
    // opponent, and no search may begin.
    s.tap("GamePlayPVPState/buttonNext");
    s.step(1);
    EXPECT_EQ(s.ads()["rewarded_requests"], before + 1);
    EXPECT_FALSE(s.shown("GamePlayPVPState/loadingFindOpponet"));
    EXPECT_TRUE(s.state()["pvp"]["playerPake"].is_object());

    // A watched one searches for three seconds and brings an opponent.
    s.ads({{"rewarded", "earn"}});
    s.tap("GamePlayPVPState/buttonNext");
    s.step(0.5);
    EXPECT_TRUE(s.shown("GamePlayPVPState/loadingFindOpponet"));
    EXPECT_FALSE(s.shown("GamePlayPVPState/buttonStart"));
    EXPECT_FALSE(s.shown("GamePlayPVPState/buttonNext"));
    EXPECT_TRUE(s.state()["listEnemy"].empty()) << "the old army is gone while searching";
    // Together with the half second above this makes 3.5 seconds, just past the three-second
    // search.
    s.step(3);
    st = s.state();
    EXPECT_FALSE(s.shown("GamePlayPVPState/loadingFindOpponet"));
    EXPECT_TRUE(s.shown("GamePlayPVPState/buttonStart"));
    // The new opponent is not compared with the old one. The test asks only that someone is there
    // and that the name on the card fits.
    ASSERT_TRUE(st["pvp"]["playerPake"].is_object());
    EXPECT_EQ(s.text("GamePlayPVPState/flag[0]/textName"), st["pvp"]["playerPake"]["namePlayer"]);
    EXPECT_FALSE(st["listEnemy"].empty());
    EXPECT_EQ(st["pvp"]["ticket"], 9) << "no ticket for a change";
    EXPECT_TRUE(record(s)["idPlayerFake"].empty()) << "nobody is met before a match starts";

    // Back to the lobby forgets the opponent; no ticket comes back.
    s.tap("GamePlayPVPState/buttonBack");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "PVPInfor"; }));
    st = s.state();
    EXPECT_TRUE(st["pvp"]["playerPake"].is_null());
    EXPECT_TRUE(st["listEnemy"].empty());
    EXPECT_EQ(st["pvp"]["ticket"], 9);
}

TEST(PvpScenario, ALossOffersARetryAgainstTheSameOpponentForAVideo) {
    Session s;
    // No unit on the board: the match is lost as it starts.
    s.prefs(pvpSave(12, boardText({})));
    s.step(4);
    enterLobby(s);
    findOpponent(s);
    json st = s.state();
    // A copy taken before the match, because the retry is judged by whether the same id comes
    // back.
    const json opponent = st["pvp"]["playerPake"];
    ASSERT_TRUE(opponent.is_object());
    s.tap("GamePlayPVPState/buttonStart");
    ASSERT_TRUE(battleDecided(s));
    ASSERT_EQ(bgState(s), "LosePVP");
    EXPECT_TRUE(s.shown("LosePVP/buttonRetry"));
    EXPECT_EQ(s.state()["pvp"]["ticket"], 9);

    s.tap("LosePVP/buttonRetry");
    // The retry returns to the choose screen rather than straight into a battle, so the player has
    // to press start again.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("GamePlayPVPState/buttonStart"); }));
    st = s.state();
    ASSERT_TRUE(st["pvp"]["playerPake"].is_object());
    EXPECT_EQ(st["pvp"]["playerPake"]["id"], opponent["id"]);
    EXPECT_EQ(st["pvp"]["ticket"], 9) << "a rematch costs a video, not a ticket";
}

TEST(PvpScenario, NextAfterAResultSpendsATicketAndWithoutOneOpensTheTicketPopup) {
    Session s;
    s.prefs(pvpSave(12, boardText({})));
    // Adds to the save written just above. One ticket is left, and its reload clock began at
    // 09:59, a minute before the session starts, so no refill comes to spoil the count of 1, then
    // 0.
    s.prefs({{"PVPSAVELOAD", savedRecord("2026-12-23T09:00:00", 0, 1)},
             {"IsFirstLogin", 0},
             {"TimeLoadTicket", "2026-12-23T09:59:00"}});
    s.step(4);
    enterLobby(s);
    EXPECT_EQ(s.text("PVPInfor/textTicket"), "1/10");
    findOpponent(s);
    s.tap("GamePlayPVPState/buttonStart");
    ASSERT_TRUE(battleDecided(s));
    ASSERT_EQ(s.state()["pvp"]["ticket"], 0);
    s.tap("LosePVP/buttonNext");
    // With 0 tickets the same Next button opens the shop popup instead of a search. The result
    // screen stays underneath, which is why Next can be pressed again once the popup has closed.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("ShopTicket/textWatchAds"); }));
    EXPECT_EQ(s.text("ShopTicket/textWatchAds"), "ADS WATCHED 5/5");
    EXPECT_EQ(bgState(s), "LosePVP") << "no match starts without a ticket";

    // One ticket for a video; the popup closes and the allowance drops.
    s.tap("ShopTicket/buttonAds");
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown("ShopTicket/textWatchAds"); }));
    EXPECT_EQ(s.state()["pvp"]["ticket"], 1);
    // Each video for a ticket takes one from the allowance: 5 becomes 4 while the tickets go from
    // 0 to 1.
    EXPECT_EQ(s.pref("CountWatchAds"), 4);
    s.tap("LosePVP/buttonNext");
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("GamePlayPVPState/buttonStart"); }));
    // The ticket just earned is spent at once by the second Next, so the count is back at 0 on the
    // choose screen.
    EXPECT_EQ(s.state()["pvp"]["ticket"], 0);
}

TEST(PvpScenario, AWinIntoBronzeShowsTheRankUpOnceAndItsClaimPaysTenGems) {
    Session s;
    s.prefs(pvpSave(12, winningBoard()));
    // Iron covers 0 to 9 cups, so 9 is its last place and a win that adds even one cup crosses
    // into Bronze. Gems are set to 0 so that the payments add up plainly: 3 for the win, then 10
    // for the claim, 13 in all.
    s.prefs({{"PVPSAVELOAD", savedRecord("2026-12-23T09:00:00", 9, 5)},
             {"IsFirstLogin", 0},
             {"Gem", 0}});
    s.step(4);
    enterLobby(s);
    findOpponent(s);
    s.tap("GamePlayPVPState/buttonStart");
    ASSERT_TRUE(battleDecided(s));
    ASSERT_EQ(bgState(s), "WinPVP") << "the board is far stronger than an Iron opponent";
    EXPECT_EQ(s.pref("Gem"), 3);
    // The popup comes two seconds after the win screen; until then the buttons wait.
    EXPECT_FALSE(s.shown("PVP/rankUp"));
    // The popup is due after two seconds; the limit of 4 leaves some slack without hiding a long
    // delay.
    ASSERT_TRUE(stepUntil(
        s, [&] { return s.shown("PVP/rankUp"); }, 4));
    EXPECT_EQ(s.text("RankUp/txtRank"), "Bronze");
    EXPECT_EQ(s.text("RankUp/addCoin"), "+10");
    s.step(2);
    s.tap("RankUp/btnClaim");
    // The claim leads straight back to the lobby, with no need to press return on the win screen.
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "PVPInfor"; }));
    EXPECT_FALSE(s.shown("PVP/rankUp"));
    EXPECT_EQ(s.pref("Gem"), 13);
    ASSERT_TRUE(curtainGone(s));
    EXPECT_EQ(s.text("PVPInfor/textRank"), "Rank Bronze");
    EXPECT_EQ(s.text("PVPInfor/textGem"), "13");

    // Another win in Bronze the same week shows no popup again.
    findOpponent(s);
    s.tap("GamePlayPVPState/buttonStart");
    ASSERT_TRUE(battleDecided(s));
    // A Bronze opponent may win, and then there is no popup to judge, so the check is made only
    // after a win. The four seconds are twice the delay of the first popup.
    if (bgState(s) == "WinPVP") {
        s.step(4);
        EXPECT_FALSE(s.shown("PVP/rankUp"));
    }
}

TEST(PvpScenario, TheLobbyLeadsToTheHeroShopAndTicketsShortOfGemsToTheGemShop) {
    Session s;
    s.prefs(pvpSave(12, winningBoard()));
    // Five gems are too few for the purchase, which is what sends the player on to the gem shop.
    // Both the tickets and the gems must be untouched afterwards.
    s.prefs({{"Gem", 5}});
    s.step(4);
    enterLobby(s);
    ASSERT_TRUE(s.shown("PVPInfor/buttonHero"));
    s.tap("PVPInfor/buttonHero");
    s.step(1);
    EXPECT_TRUE(s.shown("ShopController/BackBtn"));
    s.tap("ShopController/BackBtn");
    s.step(1);
    EXPECT_FALSE(s.shown("ShopController/BackBtn"));

    s.tap("PVPInfor/buttonTicket");
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("ShopTicket/buttonGem"); }));
    s.tap("ShopTicket/buttonGem");
    s.step(1);
    // Asks whether the node exists, not whether it is shown: the popup is removed when it closes,
    // not just hidden.
    EXPECT_FALSE(s.node("ShopTicket/buttonGem")["exists"].get<bool>()) << "the popup goes";
    EXPECT_TRUE(s.shown("ShopGem")) << "five gems buy no tickets: the gem shop opens";
    EXPECT_EQ(s.state()["pvp"]["ticket"], 10);
    EXPECT_EQ(s.pref("Gem"), 5);
}

TEST(PvpScenario, TheLeaderboardAndRankPopupShowTheWeek) {
    Session s;
    s.prefs(pvpSave(12, winningBoard()));
    s.step(4);
    enterLobby(s);
    s.tap("PVPInfor/buttonViewRank");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "ViewRank"; }));
    s.step(0.5);
    EXPECT_EQ(s.text("ViewRank/textRank"), "Rank Iron");
    EXPECT_EQ(s.text("ViewRank/textCup"), "0-9");
    // A new player with 0 cups stands last among ten consecutive places.
    const json st = s.state();
    // The place of the first row is read rather than fixed. If it says 91, the rows must run 91,
    // 92 and so on to 100, with the player in row 9, the last one shown.
    int first = std::stoi(s.text("ViewRank/rows[0]/textSTT").get<std::string>());
    for (int r = 1; r < 10; ++r)
        EXPECT_EQ(
            std::stoi(
                s.text("ViewRank/rows[" + std::to_string(r) + "]/textSTT").get<std::string>()),
            first + r);
    EXPECT_EQ(s.text("ViewRank/rows[9]/textName"), st["pvp"]["namePlayer"]);
    EXPECT_EQ(s.text("ViewRank/rows[9]/cup"), "0");

    s.tap("ViewRank/buttonRankDetail");
    s.step(0.5);
    ASSERT_TRUE(s.shown("RankDetail/dialog"));
    s.tap("RankDetail/buttonBack");
    s.step(0.5);
    EXPECT_FALSE(s.node("RankDetail/dialog")["exists"].get<bool>());
    s.tap("ViewRank/buttonClose");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "PVPInfor"; }));
}

TEST(PvpScenario, TheNameTypedInTheLobbyIsKeptSafeAndShort) {
    Session s;
    s.prefs(pvpSave(12, winningBoard()));
    s.step(4);
    enterLobby(s);
    s.tap("PVPInfor/buttonRename");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "SetUpNameState"; }));
    // A given name such as "Player.0042" has 11 characters. Twelve presses clear it with one to
    // spare, so the test also covers a press on an empty field.
    for (int i = 0; i < 12; ++i) s.tap("SetUpNameState/keys/back");
    for (const char* k : {"N", "O", "V", "A", "space", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                          "0", "Q", "W", "E"})
        s.tap(std::string("SetUpNameState/keys/") + k);
    // NOVA, the space and ten digits make 15 characters and Q is the sixteenth, so W and E are
    // dropped. The underscore is the field's cursor and is missing from the name that gets saved.
    EXPECT_EQ(s.text("SetUpNameState/inputName"), "NOVA 1234567890Q_") << "16 characters at most";
    s.tap("SetUpNameState/buttonOk");
    ASSERT_TRUE(stepUntil(s, [&] { return bgState(s) == "PVPInfor"; }));
    EXPECT_EQ(s.text("PVPInfor/textName"), "NOVA 1234567890Q");
    EXPECT_EQ(s.state()["pvp"]["namePlayer"], "NOVA 1234567890Q");
    EXPECT_EQ(record(s)["inforPlayer"]["namePlayer"], "NOVA 1234567890Q") << "saved at once";
}

TEST(PvpScenario, QuittingAndRelaunchingKeepsCupsTicketsAndMetOpponents) {
    TempDir dir;
    // Declared outside the block because the first session has to end before the second opens the
    // same folder, and these values are what the two are compared by.
    int cups = 0, ticket = 0, opponent = 0;
    {
        Session first({.dataDir = dir.str()});
        first.prefs(pvpSave(12, winningBoard()));
        first.step(4);
        enterLobby(first);
        findOpponent(first);
        opponent = first.state()["pvp"]["playerPake"]["id"];
        first.tap("GamePlayPVPState/buttonStart");
        ASSERT_TRUE(battleDecided(first));
        json st = first.state();
        cups = st["pvp"]["cup"];
        ticket = st["pvp"]["ticket"];
        first.send({{"cmd", "app"}, {"event", "quit"}});
    }
    // Back within the reload period of the ticket spent: nothing has refilled yet.
    Session second({.dataDir = dir.str(), .now = "2026-12-23T10:02:00"});
    second.step(4);
    json st = second.state();
    EXPECT_EQ(st["pvp"]["cup"], cups);
    EXPECT_EQ(st["pvp"]["ticket"], ticket);
    const json met = record(second)["idPlayerFake"];
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0], opponent);
    enterLobby(second);
    EXPECT_EQ(second.text("PVPInfor/textTicket"), std::to_string(ticket) + "/10");
}

TEST(PvpScenario, ALaunchOnALaterDayRefillsTheTickets) {
    TempDir dir;
    {
        Session first({.dataDir = dir.str()});
        first.prefs(pvpSave(12, winningBoard()));
        first.prefs(
            {{"PVPSAVELOAD", savedRecord("2026-12-23T09:00:00", 5, 3)}, {"IsFirstLogin", 0}});
        first.step(4);
        // The saved record is from the same day, so the first run must leave the 3 tickets alone.
        // Otherwise the 10 seen in the second run would prove nothing.
        ASSERT_EQ(first.state()["pvp"]["ticket"], 3);
        first.send({{"cmd", "app"}, {"event", "quit"}});
    }
    // Only 22 hours after the first run began, but the date has changed, so a full 24 hours are
    // not needed for the refill.
    Session next({.dataDir = dir.str(), .now = "2026-12-24T08:00:00"});
    next.step(4);
    EXPECT_EQ(next.state()["pvp"]["ticket"], 10);
    EXPECT_EQ(next.state()["pvp"]["cup"], 5);
    enterLobby(next);
    EXPECT_EQ(next.text("PVPInfor/textTicket"), "10/10");
    EXPECT_FALSE(next.shown("PVPInfor/textTimeReloadTicket"));
    EXPECT_FALSE(next.node("RewardRank/buttonClaim")["exists"].get<bool>())
        << "a new day is not a new week";
}

TEST(PvpScenario, ANewWeekOffersTheSeasonRewardOnce) {
    TempDir dir;
    {
        Session first({.dataDir = dir.str()});
        first.prefs(pvpSave(12, winningBoard()));
        first.prefs({{"PVPSAVELOAD", savedRecord("2026-12-23T09:00:00", 40, 6)},
                     {"IsFirstLogin", 0},
                     {"Gem", 5}});
        first.step(4);
        first.send({{"cmd", "app"}, {"event", "quit"}});
    }
    {
        Session week({.dataDir = dir.str(), .now = "2026-12-28T12:00:00"});  // the next Monday
        week.step(4);
        EXPECT_TRUE(week.state()["pvp"]["isRewardRank"].get<bool>());
        EXPECT_EQ(week.state()["pvp"]["cup"], 40) << "the cups wait for the claim";
        // Days have passed since the quit, so this also goes through the offline earnings popup
        // before the lobby.
        enterLobby(week);
        ASSERT_TRUE(week.shown("RewardRank/buttonClaim"));
        EXPECT_EQ(week.text("RewardRank/textDiamond"), "30");
        week.tap("RewardRank/buttonClaim");
        week.step(1);
        EXPECT_FALSE(week.node("RewardRank/buttonClaim")["exists"].get<bool>());
        // 5 gems from the save and 30 for the season make 35. The claim is also what sets the 40
        // cups back to 0; until then they stay.
        EXPECT_EQ(week.pref("Gem"), 35);
        EXPECT_EQ(week.state()["pvp"]["cup"], 0);
        EXPECT_EQ(week.text("PVPInfor/textCup"), "0/9");
        // Leaving and coming back offers nothing more.
        week.tap("PVPInfor/buttonBack");
        ASSERT_TRUE(
            stepUntil(week, [&] { return week.state()["machines"]["MainCanvas"] == "HomeState"; }));
        week.step(2);
        enterLobby(week);
        EXPECT_FALSE(week.node("RewardRank/buttonClaim")["exists"].get<bool>());
        week.send({{"cmd", "app"}, {"event", "quit"}});
    }
    // A third launch on the same Monday. The claim must have been stored, or the reward would be
    // offered again and the gems could rise above 35.
    Session later({.dataDir = dir.str(), .now = "2026-12-28T14:00:00"});
    later.step(4);
    EXPECT_FALSE(later.state()["pvp"]["isRewardRank"].get<bool>());
    EXPECT_EQ(later.pref("Gem"), 35);
}

/// The real program on a data folder, driven line by line, so it can be killed mid-run.
class LiveGame {
public:
    // The seed and the clock are fixed, so each launch on the same folder begins at the same game
    // time and no ticket refills between them. The gate is off, so presses need no network. If the
    // start fails, ok() is false and the pid and both pipes stay at -1.
    explicit LiveGame(const std::string& dataDir) {
        const auto child = testing_support::spawnWithPipes(
            MA_BINARY_PATH, {"--headless", "--driver", "--seed", "3", "--now",
                             "2026-12-23T10:00:00", "--data-dir", dataDir, "--no-internet-gate"});
        ok_ = child.pid > 0;
        if (!ok_) return;
        pid_ = child.pid;
        in_ = child.in;
        out_ = child.out;
    }
    ~LiveGame() {
        // The child goes first, then the pipes. After an explicit Kill() the pid is -1, so the
        // process is not signalled a second time.
        if (pid_ > 0) Kill();
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }
    bool ok() const { return ok_; }
    // One command is one line of JSON, and one line comes back. The read blocks until the newline
    // or the end of the stream, so commands and replies stay in step.
    json send(const json& command) {
        const std::string line = command.dump() + "\n";
        if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        std::string reply;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n') reply += c;
        // Parsing without exceptions turns a cut or empty reply into a value that is not an
        // object. The check below then reports it along with the command that was sent.
        json j = json::parse(reply, nullptr, false);
        EXPECT_TRUE(j.is_object() && j.value("ok", false)) << line << " -> " << reply;
        return j;
    }
    void step(double seconds) { send({{"cmd", "step"}, {"seconds", seconds}}); }
    json tap(const std::string& path) { return send({{"cmd", "tap"}, {"node", path}}); }
    json state() { return send({{"cmd", "state"}}); }
    /// SIGKILL: no quit handler runs, nothing more is written.
    void Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        // Waiting for the child does more than clear it away: once this returns the process is
        // gone, so the next run can open the data folder without sharing it.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    bool ok_ = false;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

TEST(PvpScenario, AKillRightAfterATicketIsSpentOrAResultKeepsThem) {
    TempDir dir;
    int opponent = 0;
    {
        LiveGame game(dir.str());
        ASSERT_TRUE(game.ok());
        game.send({{"cmd", "prefs"}, {"set", pvpSave(12, winningBoard())}});
        game.step(4);
        game.tap("HomeState/ButtonPvp");
        // The waiting helpers take a Session, so here fixed steps of three seconds cover the
        // curtain before the next press.
        game.step(3);
        game.tap("PVP/btnFind");
        game.step(3);
        json st = game.state();
        ASSERT_EQ(st["pvp"]["ticket"], 9);
        opponent = st["pvp"]["playerPake"]["id"];
        game.tap("GamePlayPVPState/buttonStart");
        // Long enough for the start to be taken in, but not for the battle to be followed to a
        // result. What survives the kill is the spent ticket and the met opponent.
        game.step(0.2);
        game.Kill();
    }
    int cups = 0;
    {
        Session after({.dataDir = dir.str()});
        after.step(4);
        json st = after.state();
        EXPECT_EQ(st["pvp"]["ticket"], 9) << "the spent ticket stays spent";
        const json met = record(after)["idPlayerFake"];
        ASSERT_EQ(met.size(), 1u);
        EXPECT_EQ(met[0], opponent);
        after.send({{"cmd", "app"}, {"event", "quit"}});
    }
    {
        LiveGame game(dir.str());
        ASSERT_TRUE(game.ok());
        game.step(4);
        game.tap("HomeState/ButtonPvp");
        game.step(3);
        game.tap("PVP/btnFind");
        game.step(3);
        game.tap("GamePlayPVPState/buttonStart");
        std::string bg;
        // 240 steps of half a second are 120 seconds of game time, matching the limit
        // battleDecided uses.
        for (int i = 0; i < 240 && bg != "WinPVP" && bg != "LosePVP"; ++i) {
            game.step(0.5);
            bg = game.state()["machines"].value("bg", "");
        }
        ASSERT_TRUE(bg == "WinPVP" || bg == "LosePVP");
        // The cups are read as soon as the result screen is seen, and the kill follows at once, so
        // the value must already be stored by then.
        cups = game.state()["pvp"]["cup"];
        game.Kill();
    }
    Session after({.dataDir = dir.str()});
    after.step(4);
    json st = after.state();
    EXPECT_EQ(st["pvp"]["cup"], cups) << "the result stays applied";
    // Two matches were started from 10 tickets, one in each killed run: 10, 9, 8. The session in
    // between spends none.
    EXPECT_EQ(st["pvp"]["ticket"], 8);
    EXPECT_EQ(record(after)["idPlayerFake"].size(), 2u);
}

/// A probe answered on 127.0.0.1, so the gate is on and the network switch can cut it.
struct Probe {
    LocalHttpServer http;
    // Atomic because the server's thread counts while the test's thread reads.
    std::atomic<int> hits{0};
    bool start() {
        // The handler is registered before the server starts, and it keeps a pointer to this
        // Probe. The tests declare the probe before the session, so it outlives the game that
        // calls it.
        http.server.Get("/probe", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 200;
            res.set_content("ok", "text/plain");
        });
        return http.start();
    }
};

TEST(PvpScenario, TheShippedConfigurationOpensPvpFromStageTen) {
    Probe probe;
    ASSERT_TRUE(probe.start());
    Session s({.noInternetGate = false, .probeUrl = probe.http.url("/probe")});
    // Uses laterStage directly, without pvpSave's isPvPTurnedOn, so the 1 checked below has to
    // come from the configuration applied at boot.
    s.prefs(laterStage(9, "5000", strongBoard()));
    // The boot applies the remote configuration only once its own probe has answered.
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return s.state()["scene"] == "GameScene"; }));
    s.step(1);
    EXPECT_EQ(s.pref("isPvPTurnedOn"), 1);
    EXPECT_TRUE(s.shown("HomeState/ButtonPvp"));
    EXPECT_FALSE(s.shown("HomeState/lockBtn"));
    EXPECT_TRUE(s.shown("GameController/hand")) << "the guided first match begins";
}

TEST(PvpScenario, OfflineWithTheGateOnFindChangeAndStartAreBlockedAndNoTicketGoes) {
    Probe probe;
    ASSERT_TRUE(probe.start());
    Session s({.noInternetGate = false, .probeUrl = probe.http.url("/probe")});
    s.prefs(pvpSave(12, winningBoard()));
    s.step(4);
    ASSERT_NE(s.pref("CheckInternet"), 1) << "the gate is on";
    enterLobby(s);
    // Entering the lobby probes too; its answer must be in before the network goes, or its
    // late success would lift the gate the test is about.
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return probe.hits >= 2; }));
    // A hit is counted when the request reaches the server, before the game has its answer. These
    // frames give that last answer time to arrive.
    for (int i = 0; i < 20; ++i) {
        s.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.send({{"cmd", "network"}, {"online", false}});

    s.tap("PVP/btnFind");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return s.shown("CheckInternet/CheckInternetPopup"); }));
    s.step(2);
    json st = s.state();
    // The press was stopped before anything was spent: still 10 tickets, still the lobby, and no
    // opponent chosen.
    EXPECT_EQ(st["pvp"]["ticket"], 10);
    EXPECT_EQ(st["machines"]["bg"], "PVPInfor");
    EXPECT_TRUE(st["pvp"]["playerPake"].is_null());

    // Online again: the retry lifts the gate; the press is made again and goes through.
    s.send({{"cmd", "network"}, {"online", true}});
    s.tap("CheckInternet/buttonTryAgain");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return !s.shown("CheckInternet/CheckInternetPopup"); }));
    // Lifting the gate does not repeat the blocked press, so the player has to tap Find again.
    s.tap("PVP/btnFind");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return s.shown("GamePlayPVPState/buttonStart"); }));
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return !s.shown("FindOpponent/anim"); }));
    ASSERT_EQ(s.state()["pvp"]["ticket"], 9);
    const json opponent = s.state()["pvp"]["playerPake"];

    // Offline on the choose screen: neither a change nor a start happens.
    s.send({{"cmd", "network"}, {"online", false}});
    const int videos = s.ads()["rewarded_requests"];
    s.tap("GamePlayPVPState/buttonNext");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return s.shown("CheckInternet/CheckInternetPopup"); }));
    s.step(1);
    EXPECT_EQ(s.ads()["rewarded_requests"], videos) << "no video is asked for offline";
    EXPECT_EQ(s.state()["pvp"]["playerPake"], opponent);
    s.send({{"cmd", "network"}, {"online", true}});
    s.tap("CheckInternet/buttonTryAgain");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return !s.shown("CheckInternet/CheckInternetPopup"); }));
    // The retry has just lifted the gate, so the network is cut once more to test the start button
    // separately from the change button.
    s.send({{"cmd", "network"}, {"online", false}});
    s.tap("GamePlayPVPState/buttonStart");
    ASSERT_TRUE(stepUntilAnswered(s, [&] { return s.shown("CheckInternet/CheckInternetPopup"); }));
    s.step(1);
    st = s.state();
    EXPECT_EQ(st["start"], 0) << "the battle does not start offline";
    EXPECT_EQ(st["machines"]["MainCanvas"], "GamePlayPVPState");
    // The blocked start must not count as a meeting either. Only the ticket spent on the earlier,
    // successful search is gone, so 9 remain.
    EXPECT_TRUE(record(s)["idPlayerFake"].empty());
    EXPECT_EQ(st["pvp"]["ticket"], 9);
}

}  // namespace
}  // namespace ma::scenario
