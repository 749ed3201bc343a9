// The PVP screens over recording stand-ins of the rules and the battle: what a press asks of
// them, what the labels show, and the curtain, countdown, popup and health-bar behaviours
// that have no rule of their own.
#include <gtest/gtest.h>

#include "pvp/screens/pvp_screens_build.h"
#include "screens/screens_fixture.h"

namespace ma::test {
namespace {

// The typed name --------------------------------------------------------------------------------

struct NameCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    std::string typed;
    // True while the name is still being typed: a space at the end is kept then, since another
    // letter may follow it. When false, spaces at both ends are trimmed, so four spaces leave an
    // empty name.
    bool typing;
    std::string kept;
};

class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

// The limit counts characters and not bytes: the CutNeverSplits name keeps 17 bytes, because its
// 16th character takes two. Controls and broken UTF-8 bytes are dropped, and the characters around
// them move together.
TEST_P(SafeNameTest, KeepsWholeCharactersWithoutControlsUpTo16) {
    const NameCase& c = GetParam();
    EXPECT_EQ(SafePlayerName(c.typed, c.typing), c.kept);
}

// Some literals are split in two because a hex escape swallows every hex digit after it: \x85
// directly followed by b would be read as one longer escape. The name with a NUL passes its length
// of 5, since the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeNameTest,
    ::testing::Values(
        NameCase{"Numbered", "Player.0007", false, "Player.0007"},
        NameCase{"TabsAndNewlines", "Ab\tc\nd\r", false, "Abcd"},
        NameCase{"DeleteAndNul", std::string("x\x7fy\0z", 5), false, "xyz"},
        NameCase{"C1Control",
                 "a\xc2\x85"
                 "b",
                 false, "ab"},
        NameCase{"SeventeenCut", "ABCDEFGHIJKLMNOPQ", false, "ABCDEFGHIJKLMNOP"},
        NameCase{"AccentsCountOnce",
                 "\xc3\x91"
                 "and\xc3\xba",
                 false,
                 "\xc3\x91"
                 "and\xc3\xba"},
        // Fifteen letters and then a two-byte letter: the 16th is whole, the 17th dropped.
        NameCase{"CutNeverSplits", "ABCDEFGHIJKLMNO\xc3\xa9x", false, "ABCDEFGHIJKLMNO\xc3\xa9"},
        NameCase{"EmojiIsOne",
                 "\xf0\x9f\x90\xb2"
                 "Drake",
                 false,
                 "\xf0\x9f\x90\xb2"
                 "Drake"},
        NameCase{"BrokenBytesDropped",
                 "a\xff\xc3"
                 "b",
                 false, "ab"},
        NameCase{"TruncatedAtTheEnd", "abc\xe2\x82", false, "abc"},
        NameCase{"Trimmed", "  Ann  ", false, "Ann"}, NameCase{"OnlySpaces", "    ", false, ""},
        NameCase{"TypingKeepsASpace", "Ann ", true, "Ann "}),
    [](const auto& info) { return std::string(info.param.name); });

// The screens over fakes -------------------------------------------------------------------------

struct FakeRules : PvpScreenRules {
    PvpCardView me{12, "Player.0012", "VN", 25};
    // Empty until RestPlayScreen fills it, so a test can see that the choose screen asked for an
    // opponent.
    std::optional<PvpCardView> opponent;
    // refillTime is what RefillOnShow answers, the seconds until the next ticket arrives; reload
    // is the full period that follows it.
    int ticket = 10, watchAds = 5, reload = 300, refillTime = 0;
    int spent = 0, arrived = 0, restPlay = 0, cleared = 0, started = 0, adTickets = 0, refills = 0;
    bool gemsEnough = true;
    std::vector<PvpRankRow> rows;

    PvpCardView Player() const override { return me; }
    int TierOf(int cup) const override { return cup >= 20 ? 2 : (cup >= 10 ? 1 : 0); }
    int MaxCupRank(int tier) const override { return tier == 2 ? 34 : (tier == 1 ? 19 : 9); }
    // Tier 2 ends at 29 here but at 34 in MaxCupRank, so a label shows which of the two it reads:
    // the lobby prints 25/34, the leaderboard 20-29.
    PvpTierView Tier(int tier) const override { return {tier, tier * 10, tier * 10 + 9, 5}; }
    std::optional<PvpCardView> Opponent() const override { return opponent; }
    // Differs from the 30 cups of the opponent that RestPlayScreen makes, so the test can tell
    // that the card prints this number.
    int ShownOpponentCup() const override { return 24; }
    int powerPlayer() const override { return 700; }
    void SetPowerPlayer(int) override {}
    int powerOpponent() const override { return 650; }
    bool isRewardRank() const override { return false; }
    int Ticket() const override { return ticket; }
    bool SpendTicket() override {
        if (ticket <= 0) return false;
        --ticket;
        ++spent;
        return true;
    }
    // Adds no ticket itself; it counts the call and returns the wait, which the lobby's countdown
    // then runs down.
    int RefillOnShow() override {
        ++refills;
        return refillTime;
    }
    void ReloadTicketArrived() override {
        ++ticket;
        ++arrived;
    }
    int timeReloadTicket() const override { return reload; }
    // The seconds are not padded: 299 gives 4:59, but 65 would give 1:5.
    std::string TicketTimeText(int seconds, bool) const override {
        return std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60);
    }
    int CountWatchAds() const override { return watchAds; }
    bool BuyTicketsByGem() override { return gemsEnough; }
    bool GrantAdTicket() override {
        if (watchAds <= 0) return false;
        --watchAds;
        ++ticket;
        ++adTickets;
        return true;
    }
    void RestPlayScreen() override {
        ++restPlay;
        opponent = PvpCardView{101, "MossyKnight", "FI", 30};
    }
    void ClearEnemy() override { ++cleared; }
    void ClearOpponent() override { opponent.reset(); }
    void StartMatch() override { ++started; }
    void Rematch() override {}
    int ApplyWin(bool) override { return 2; }
    int ApplyLose() override { return 0; }
    std::optional<int> RankUpAfterWin() override { return std::nullopt; }
    int ClaimRankUp() override { return 0; }
    int ClaimSeasonReward() override { return 0; }
    std::vector<PvpRankRow> ViewListRank() override { return rows; }
    void Rename(int, const std::string& name) override { me.namePlayer = name; }
};

// Answers the screens from plain fields, which the tests set to feed the health bars, the network
// gate and the mode. Requests that matter to a test are counted, and the rest do nothing.
struct FakePvpGame : PvpScreenGame {
    bool pause = false, gateOnline = true;
    int gates = 0, resets = 0, starts = 0, mode = 0, count = 0;
    float mine = 0, theirs = 0, myMax = 100, theirMax = 200;
    // Runs the action at once and in both cases; offline, it sets pause before that. A caller that
    // must not go on offline therefore has to look at IsPause. ClearBattlePause does nothing here,
    // so pause stays set.
    void CheckInternet(std::function<void()> action) override {
        ++gates;
        if (!gateOnline) pause = true;
        if (action) action();
    }
    bool IsPause() const override { return pause; }
    void ClearBattlePause() override {}
    void ResetLevel() override { ++resets; }
    void StartGameLevel() override {}
    void StartGame() override { ++starts; }
    void SaveBoard() override {}
    void OnCreateHero() override {}
    void HeroIdle() override {}
    int PowerOfPlayer() const override { return 700; }
    int PlayerUnitCount() const override { return 3; }
    float PlayerHPSum() const override { return mine; }
    float EnemyHPSum() const override { return theirs; }
    float charHP() const override { return myMax; }
    float enemyHPPVP() const override { return theirMax; }
    void ShowBox() override {}
    void HideBox() override {}
    void ShowPvpScenery(bool) override {}
    void ShowMapPVE() override {}
    void ShowDragon(bool) override {}
    int countPVP() const override { return count; }
    void setCountPVP(int v) override { count = v; }
    int playPVP() const override { return mode; }
    void setPlayPVP(int v) override { mode = v; }
};

class PvpScreensTest : public ScreensTest {
protected:
    // The PVP screens are handed the world, s and the fakes, so the base set-up and Build have to
    // run first.
    void SetUp() override {
        ScreensTest::SetUp();
        StaticData::level = 12;
        Build();
        p = BuildPVPScreens(eng.world(), s, rules, pvpGame);
        Tick(0.1f);
    }
    // The 2.5 seconds also run down any countdown the lobby starts, which the reload test has to
    // include in its sums.
    void OpenLobby() {
        pvpGame.mode = 1;
        s.subCanvas->changeState("PVP");
        Tick(2.5f);
    }

    // The screens work on these two fakes, so a test can change a field after the build and see
    // the effect. p is declared last and is therefore destroyed before them.
    FakeRules rules;
    FakePvpGame pvpGame;
    PVPScreens p;
};

TEST_F(PvpScreensTest, TheLobbyShowsTheCardTicketsAndTheTierCups) {
    OpenLobby();
    EXPECT_EQ(p.bg->currentStateName(), "PVPInfor");
    EXPECT_EQ(p.pvpInfor->textRank->text, "Rank Sliver");
    EXPECT_EQ(p.pvpInfor->textCup->text, "25/34");
    EXPECT_EQ(p.pvpInfor->textName->text, "Player.0012");
    EXPECT_EQ(p.pvpInfor->flag->sprite, "flag:VN");
    EXPECT_EQ(p.pvpInfor->iconRank->sprite, "rank:2");
    EXPECT_EQ(p.pvpInfor->textTicket->text, "10/10");
    EXPECT_FALSE(Shown(p.pvpInfor->textTimeReloadTicket)) << "no countdown at the cap";
    EXPECT_GE(pvpGame.gates, 1) << "entering the lobby probes the network";
}

TEST_F(PvpScreensTest, TheReloadCountdownShowsAtOnceAndItsTicketArrivesAtZero) {
    rules.ticket = 8;
    // OpenLobby uses 2.5 of these 3 seconds, so no ticket is in yet; the next 1.2 seconds reach
    // 3.7 and pass the end.
    rules.refillTime = 3;
    OpenLobby();
    ASSERT_TRUE(Shown(p.pvpInfor->textTimeReloadTicket));
    EXPECT_EQ(rules.arrived, 0);
    Tick(1.2f);
    EXPECT_EQ(rules.arrived, 1) << "3 seconds after the refill the ticket is in";
    EXPECT_EQ(p.pvpInfor->textTicket->text, "9/10");
    // A full period starts for the next one; the label shows its first second gone.
    EXPECT_EQ(p.pvpInfor->textTimeReloadTicket->text, "4:59");
    // No more than 300 seconds of the new period are left, so this brings one more ticket. It
    // fills the count to 10, where the countdown hides.
    Tick(300);
    EXPECT_EQ(rules.arrived, 2);
    EXPECT_EQ(p.pvpInfor->textTicket->text, "10/10");
    EXPECT_FALSE(Shown(p.pvpInfor->textTimeReloadTicket));
}

TEST_F(PvpScreensTest, ComingBackToTheLobbyFromTheBackgroundRefillsTheTickets) {
    OpenLobby();
    // Opening the lobby refills too, so the test compares with the count so far rather than with a
    // fixed number.
    const int before = rules.refills;
    rules.ticket = 4;
    eng.appEvents().pause();
    eng.appEvents().resume();
    EXPECT_EQ(rules.refills, before + 1);
    EXPECT_EQ(p.pvpInfor->textTicket->text, "4/10");
    // Away from the lobby the resume asks nothing.
    pvpGame.mode = 0;
    s.subCanvas->changeState("NoState");
    eng.appEvents().pause();
    eng.appEvents().resume();
    EXPECT_EQ(rules.refills, before + 1);
}

TEST_F(PvpScreensTest, FindSpendsOneTicketAndOpensTheChooseScreenBehindTheCurtain) {
    OpenLobby();
    ASSERT_FALSE(Shown(p.findOpponent->anim));
    // Tap returns the node that took the press, so comparing it with the button tells a real hit
    // from a press caught by something lying over it.
    EXPECT_EQ(Tap(p.pvp->btnFind), p.pvp->btnFind.get());
    // The ticket is taken at the press itself, before the curtain has closed and the screen has
    // changed.
    EXPECT_EQ(rules.spent, 1);
    EXPECT_EQ(p.pvp->textTicket->text, "9/10");
    EXPECT_TRUE(Shown(p.findOpponent->anim));
    // Pressing again while the curtain covers the screen does not reach find.
    EXPECT_NE(Tap(p.pvp->btnFind), p.pvp->btnFind.get());
    Tick(2.5f);
    EXPECT_EQ(rules.spent, 1);
    EXPECT_EQ(s.MainCanvas->currentStateName(), "GamePlayPVPState");
    EXPECT_EQ(p.bg->currentStateName(), "ChooseBackdrop");
    EXPECT_EQ(rules.restPlay, 1);
    // flag[0] is the opponent's card and flag[1] the player's.
    EXPECT_EQ(p.gamePlayPVP->flag[0].textName->text, "MossyKnight");
    EXPECT_EQ(p.gamePlayPVP->flag[0].textCup->text, "24/34");
    EXPECT_EQ(p.gamePlayPVP->flag[0].textPower->text, "650");
    EXPECT_EQ(p.gamePlayPVP->flag[1].textCup->text, "25/34");
    EXPECT_EQ(p.gamePlayPVP->flag[1].textPower->text, "700");
}

TEST_F(PvpScreensTest, FindWithoutATicketOpensTheTicketPopupAndStartsNothing) {
    rules.ticket = 0;
    OpenLobby();
    Tap(p.pvp->btnFind);
    Tick(0.1f);
    Node::Ptr popup = s.subCanvas->node()->findDeep("ShopTicket");
    ASSERT_TRUE(popup);
    EXPECT_NE(s.MainCanvas->currentStateName(), "GamePlayPVPState");
    EXPECT_FALSE(Shown(p.findOpponent->anim));
    // A second press does not stack a second popup.
    p.pvp->ClickShowPopupTicket();
    int popups = 0;
    // Each comparison adds 0 or 1, so this counts the direct children with that name.
    for (const auto& c : s.subCanvas->node()->children()) popups += c->name == "ShopTicket";
    EXPECT_EQ(popups, 1);
}

struct AdCase {
    const char* name;
    LocalScreenAds::Answer answer;
    int tickets;
    bool popupStays;
};

// PvpScreensTest already derives from gtest's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class TicketAdTest : public PvpScreensTest, public ::testing::WithParamInterface<AdCase> {};

TEST_P(TicketAdTest, OnlyAWatchedVideoPaysAndClosesThePopup) {
    const AdCase& c = GetParam();
    rules.ticket = 0;
    OpenLobby();
    p.pvp->ClickShowPopupTicket();
    Tick(0.1f);
    Node::Ptr popup = s.subCanvas->node()->findDeep("ShopTicket");
    ASSERT_TRUE(popup);
    auto shop = popup->getBehaviour<ShopTicket>();
    EXPECT_EQ(shop->textWatchAds->text, "ADS WATCHED 5/5");
    // The answer is chosen before the video is requested. Earn alone grants a ticket and removes
    // the popup; Close and Fail leave both as they were.
    localScreenAds().rewarded = c.answer;
    shop->BuyByAds();
    Tick(0.5f);
    EXPECT_EQ(rules.adTickets, c.tickets);
    EXPECT_EQ(static_cast<bool>(s.subCanvas->node()->findDeep("ShopTicket")), c.popupStays);
}

INSTANTIATE_TEST_SUITE_P(
    Ads, TicketAdTest,
    ::testing::Values(AdCase{"Watched", LocalScreenAds::Answer::Earn, 1, false},
                      AdCase{"ClosedEarly", LocalScreenAds::Answer::Close, 0, true},
                      AdCase{"NoVideo", LocalScreenAds::Answer::Fail, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PvpScreensTest, NoAdTicketIsLeftAfterFiveADay) {
    rules.watchAds = 0;
    OpenLobby();
    p.pvp->ClickShowPopupTicket();
    Tick(0.1f);
    auto shop = s.subCanvas->node()->findDeep("ShopTicket")->getBehaviour<ShopTicket>();
    // The first number is the count of videos left, not of those watched: 5/5 while all are left
    // and 0/5 here.
    EXPECT_EQ(shop->textWatchAds->text, "ADS WATCHED 0/5");
    EXPECT_EQ(shop->buttonAds->color.r, shop->AdsOff.color.r);
    const int requests = localScreenAds().rewardedRequests;
    shop->BuyByAds();
    Tick(0.2f);
    EXPECT_EQ(localScreenAds().rewardedRequests, requests) << "no video is asked for";
    EXPECT_EQ(rules.adTickets, 0);
}

TEST_F(PvpScreensTest, OfflineTheFindPressStopsBeforeTheTicket) {
    OpenLobby();
    // Set only after the lobby is open, because entering it goes through the same gate and would
    // leave pause set before the press.
    pvpGame.gateOnline = false;
    Tap(p.pvp->btnFind);
    Tick(2.5f);
    EXPECT_EQ(rules.spent, 0);
    EXPECT_EQ(p.bg->currentStateName(), "PVPInfor");
    EXPECT_FALSE(Shown(p.findOpponent->anim));
}

TEST_F(PvpScreensTest, TheHealthBarsFollowTheHitsAndIgnoreTheDriftMessages) {
    OpenLobby();
    p.pvp->StartChooseOppenent();
    Tick(2.5f);
    ASSERT_EQ(s.MainCanvas->currentStateName(), "GamePlayPVPState");
    // The fill is the sum divided by the maximum: 25 of 100 gives 0.25 and 150 of 200 gives 0.75.
    pvpGame.mine = 25;
    pvpGame.theirs = 150;
    MessageManager::Instance()->SendMessage(Message(TeeMessageType::OnDataPVPChange));
    EXPECT_FLOAT_EQ(p.gamePlayPVP->flag[1].sprHP->fill, 0.25f);
    EXPECT_FLOAT_EQ(p.gamePlayPVP->flag[0].sprHP->fill, 0.75f);
    // A drift message carries data: the bars stay.
    pvpGame.mine = 100;
    // Had the bar followed this message, 100 of 100 would have made it 1.
    MessageManager::Instance()->SendMessage(Message(TeeMessageType::OnDataPVPChange, {1}));
    EXPECT_FLOAT_EQ(p.gamePlayPVP->flag[1].sprHP->fill, 0.25f);
}

TEST_F(PvpScreensTest, WhileTheCurtainFadesAwayTheNewScreenTakesThePresses) {
    OpenLobby();
    p.findOpponent->Show(nullptr);
    Tick(0.5f);
    EXPECT_NE(Tap(p.pvp->btnFind), p.pvp->btnFind.get()) << "covered";
    Tick(1);
    p.findOpponent->Hide();
    Tick(0.1f);
    // The curtain is still visible here, so the hit that follows shows that presses pass through
    // it once it is leaving.
    ASSERT_TRUE(p.findOpponent->Shown());
    EXPECT_EQ(Tap(p.pvp->btnFind), p.pvp->btnFind.get());
}

TEST_F(PvpScreensTest, TheCurtainShownAgainWhileLeavingStillRunsTheChange) {
    FindOpponent* curtain = p.findOpponent.get();
    // Each change adds its own power of ten, so the sum names the ones that ran: 101 means the
    // first and the third did, each once, and the second did not.
    int ran = 0;
    curtain->Show([&] { ++ran; });
    Tick(1.2f);
    ASSERT_EQ(ran, 1);
    // A change asked for while the curtain covers the screen is not run twice...
    curtain->Show([&] { ran += 10; });
    Tick(1.2f);
    EXPECT_EQ(ran, 1);
    // ...but one asked for while it is on its way out is.
    curtain->Hide();
    Tick(0.3f);
    curtain->Show([&] { ran += 100; });
    Tick(1.2f);
    EXPECT_EQ(ran, 101);
    EXPECT_TRUE(curtain->Shown()) << "the pending hide was dropped";
}

TEST_F(PvpScreensTest, TheNameEntryTypesUpTo16AndKeepsTheOldNameWhenLeftBlank) {
    OpenLobby();
    p.pvpInfor->ClickRename();
    Tick(0.1f);
    ASSERT_EQ(p.bg->currentStateName(), "SetUpNameState");
    SetUpNameState* n = p.setUpName.get();
    // The underscore is the entry's cursor and not part of the name; Typed returns the text
    // without it.
    EXPECT_EQ(n->inputName->text, "Player.0012_");
    // Twenty presses are more than the 11 characters there are, so Backspace on an empty entry has
    // to do nothing.
    for (int i = 0; i < 20; ++i) n->Backspace();
    n->ClickContectName();
    EXPECT_EQ(rules.me.namePlayer, "Player.0012") << "a blank name changes nothing";
    EXPECT_EQ(p.bg->currentStateName(), "SetUpNameState");
    for (int i = 0; i < 20; ++i) n->Type("Z");
    EXPECT_EQ(n->Typed(), "ZZZZZZZZZZZZZZZZ");
    n->ClickContectName();
    EXPECT_EQ(rules.me.namePlayer, "ZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(p.bg->currentStateName(), "PVPInfor");
    EXPECT_EQ(p.pvpInfor->textName->text, "ZZZZZZZZZZZZZZZZ");
}

TEST_F(PvpScreensTest, TheLeaderboardFillsItsRowsInOrderAndMarksThePlayer) {
    // The rows start at position 3 and just index 4 is marked as the player, so position 7 gets
    // the player's colour.
    for (int i = 0; i < 10; ++i)
        rules.rows.push_back({i + 3, {100 + i, "P" + std::to_string(i), "JP", 50 - i}, i == 4});
    OpenLobby();
    p.pvpInfor->ClickViewRank();
    Tick(0.5f);
    ASSERT_EQ(p.bg->currentStateName(), "ViewRank");
    EXPECT_EQ(p.viewRank->textCup->text, "20-29") << "the tier's range, not the player's cups";
    for (size_t r = 0; r < 10; ++r) {
        EXPECT_EQ(p.viewRank->rows[r]->textSTT->text, std::to_string(r + 3));
        EXPECT_EQ(p.viewRank->rows[r]->flag->sprite, "flag:JP");
    }
    EXPECT_EQ(p.viewRank->rows[4]->node()->color.r, p.viewRank->BG_User.color.r);
    EXPECT_EQ(p.viewRank->rows[5]->node()->color.r, p.viewRank->BG_opponent.color.r);
}

}  // namespace
}  // namespace ma::test
