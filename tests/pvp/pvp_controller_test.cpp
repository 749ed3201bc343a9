#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/static_data.h"
#include "pvp/pvp_drift.h"
#include "pvp/pvp_fixture.h"
#include "pvp/pvp_ranks.h"

namespace ma::test {
namespace {

// Naming ------------------------------------------------------------------------------------

TEST(PvpNaming, FourDigitNames) {
    // The id is padded with zeros to four digits, so 7 gives 0007 while 1234 is left as it is.
    const std::pair<int, const char*> cases[] = {{7, "Player.0007"},   {45, "Player.0045"},
                                                 {512, "Player.0512"}, {1234, "Player.1234"},
                                                 {1, "Player.0001"},   {9998, "Player.9998"}};
    for (auto [id, name] : cases) EXPECT_EQ(PVPController::NamePlayerFor(id), name);
}

TEST(PvpNaming, TypedNamesAreCleanedAndCapped) {
    // Control characters and broken UTF-8 bytes are dropped, spaces at both ends are trimmed, and
    // the name is cut at 16 characters, not bytes. The cut is followed by another trim: "fifteen
    // chars   Y" has 17 characters, the cut removes the Y, and the three spaces left at the end go
    // too. Some literals are split because a hex escape would otherwise swallow a following letter
    // such as d or b.
    const std::pair<const char*, const char*> cases[] = {
        {"Ace", "Ace"},
        {"  Ace  ", "Ace"},
        {"A\tb\nc\x7f"
         "d",
         "Abcd"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},  // 20 letters, 16 kept whole
        {"bad\xff\xc3"
         "byte",
         "badbyte"},
        {"\xc2\x85"
         "x",
         "x"},
        {"fifteen chars  X", "fifteen chars  X"},
        {"fifteen chars   Y", "fifteen chars"},
        {"", ""},
        {"\x01\x02", ""},
    };
    for (auto [typed, clean] : cases) EXPECT_EQ(PVPController::CleanName(typed), clean) << typed;
}

TEST_F(PvpTest, RenameKeepsTheIdAndFallsBackToTheNumberedName) {
    EXPECT_EQ(c->Rename(77, "Rook\nQueen"), "RookQueen");
    EXPECT_EQ(c->player().id, 77);
    // A name of blanks cleans to an empty string, which selects the numbered name for the new id,
    // here 78.
    EXPECT_EQ(c->Rename(78, " \t"), "Player.0078");
    EXPECT_NE(keys::PVPSAVELOAD.get().find("Player.0078"), std::string::npos) << "saved at once";
}

// Drift -------------------------------------------------------------------------------------

PvpTuning drift(int inAdd, int inSub, CupRandom inCup, int endAdd, int endSub, CupRandom endCup) {
    // A chance of 100 makes a change certain and -1 rules it out. A cup range leaves out its upper
    // end, so {3, 4} gives exactly 3. With such values the drift tests have one possible result
    // each.
    PvpTuning t;
    t.randomInHour = {inAdd, inSub, 0};
    t.randomCupInHour = inCup;
    t.randomEndGame = {endAdd, endSub, 0};
    t.randomCupEndGame = endCup;
    return t;
}

// The amount is ⌊b × minutes / 1800⌋, at most 10 × b, with b drawn from the end-of-game range and
// fixed at 3 here. For 20000 minutes that is 33, capped to 30, so 5 cups become 35 and 40 become
// 10. For 500 minutes it is 0. The gain chance grows with the time in the same way, and when no
// gain is drawn the amount is taken away instead.
TEST(PvpDrift, CatchUpForClosedTime) {
    Engine eng;
    struct Case {
        int add;
        long long minutes;
        int cup;
        int expected;
    };
    const Case cases[] = {
        {100, 20000, 5, 35},  // capped at 10 × b
        {-1, 20000, 40, 10},
        {-1, 20000, 20, 0},  // a loss stops at 0
        {200, 900, 5, 6},  // ⌊3 × 900 / 1800⌋; a gain chance of ⌊200 × 900 / 1800⌋ = 100
        {-1, 900, 5, 4},
        {-1, 500, 5, 5},  // too short to lose a cup
        {-1, 20000, 0, 0},
        {50, 3600, 5, 11},  // ⌊50 × 3600 / 1800⌋ = 100: the gain always happens
        {100, 0, 5, 5},
        {-1, -600, 5, 5},  // a clock set back moves nothing
    };
    for (const auto& k : cases) {
        auto t = drift(k.add, 0, {}, 0, 0, {3, 4});
        DataPlayerFake g;
        g.cup = k.cup;
        CatchUp(g, k.minutes, t);
        EXPECT_EQ(g.cup, k.expected) << k.add << " " << k.minutes << " from " << k.cup;
    }
}

TEST(PvpDrift, HourlyAndEndGameSteps) {
    Engine eng;
    struct Case {
        const char* what;
        int add, sub;
        int cup;
        int hourly, endGame;
    };
    const Case cases[] = {
        {"gain", 100, -1, 10, 12, 13},      {"loss", -1, 100, 10, 8, 7},
        {"loss at zero", -1, 100, 0, 0, 0}, {"loss stops at zero", -1, 100, 1, 0, 0},
        {"no change", -1, -1, 10, 10, 10},
    };
    for (const auto& k : cases) {
        // The two ranges give different fixed amounts, 2 for the hourly step and 3 for the end of
        // a game, so a step that read the wrong range would show up: from 10 cups a gain must give
        // 12 and 13.
        auto t = drift(k.add, k.sub, {2, 3}, k.add, k.sub, {3, 4});
        DataPlayerFake g;
        g.id = 5;
        g.cup = k.cup;
        HourlyDrift(g, t);
        EXPECT_EQ(g.cup, k.hourly) << k.what;
        g.cup = k.cup;
        // The second and third arguments are the id of the opponent just played and its cups after
        // the result. Id 5 is not 9, so this call drifts as usual. The call with id 5 assigns 42
        // whatever the chances say.
        EndGameDrift(g, 9, 50, t);
        EXPECT_EQ(g.cup, k.endGame) << k.what;
        EndGameDrift(g, 5, 42, t);
        EXPECT_EQ(g.cup, 42) << "the opponent takes the cups its result gave it";
    }
}

TEST_F(PvpTest, TheChosenOpponentSitsOutTheDriftAndEveryoneElseRetiers) {
    // The hourly gain is certain and always 30 cups, which is enough to lift a player from Iron to
    // Sliver in one step. Any player still at 0 must therefore have been skipped.
    ASSERT_TRUE(c->LoadTuning(tuningText(3, R"("randomInHour":{"add":100,"subtract":0},)"
                                            R"("randomCupInHour":{"min":30,"max":31},)"
                                            R"("randomEndGame":{"add":-1,"subtract":-1},)"
                                            R"("randomCupEndGame":{"min":1,"max":2},)")));
    c->RegisterMessager();
    // Player 2 is marked as the chosen opponent before the message goes out. It must keep its cups
    // while its battle is open, and its tier stays Iron with them.
    c->playerPake = 2;
    MessageManager::Instance()->SendMessage(
        Message(TeeMessageType::OnDataPVPChange, {static_cast<int>(TypeRandom::Ahour)}));
    EXPECT_EQ(c->FindPlayer(1)->cup, 30);
    EXPECT_EQ(c->FindPlayer(1)->typeRank, TypeRank::Sliver);
    EXPECT_EQ(c->FindPlayer(1)->flagRank, "rank:Sliver");
    EXPECT_EQ(c->FindPlayer(2)->cup, 0);
    EXPECT_EQ(c->FindPlayer(2)->typeRank, TypeRank::Iron);
    EXPECT_EQ(c->FindPlayer(3)->cup, 30);
}

// Start-up ------------------------------------------------------------------------------------

TEST_F(PvpTest, FirstLaunchCreatesNamesAndStartsTheWeek) {
    // Loading comes first because it gives the player an id and a name and fills the pool of
    // opponents. The login check then works on that record.
    c->LoadAndPrepare(Now());
    EXPECT_GE(c->player().id, 1);
    EXPECT_EQ(c->player().namePlayer, PVPController::NamePlayerFor(c->player().id));
    EXPECT_EQ(c->idPlayerFake1.size(), 30u);
    c->CheckFirstLogin(Now());
    EXPECT_EQ(keys::CountWatchAds.get(), 5);
    EXPECT_EQ(keys::TimeLoadTicket.get(), Now());
    EXPECT_FALSE(c->isRewardRank) << "no season ended on a first launch";
    for (const auto& g : c->datas) {  // Wednesday's range in the test tuning: 30 to 35
        EXPECT_GE(g.cup, 30);
        EXPECT_LE(g.cup, 35);
    }
    EXPECT_NE(keys::PVPSAVELOAD.get().find("\"1/"), std::string::npos)
        << "the renewed record is stored at once";
}

// Starting the first launch again would put the ad count back to 5 and empty the achieved rank.
// Both are changed by hand after the first run, so their survival shows that the first launch had
// already been recorded without a pause or quit.
TEST_F(PvpTest, AKilledFirstRunIsNotAFirstLaunchAgain) {
    c->LoadAndPrepare(Now());
    c->CheckFirstLogin(Now());
    const int id = c->player().id;
    keys::RankAchived.set("Bronze");
    keys::CountWatchAds.set(2);
    // No pause and no quit: the process is killed; the next launch later that day.
    SetNow(Now().addSeconds(3600));
    c->LoadAndPrepare(Now());
    c->CheckFirstLogin(Now());
    EXPECT_EQ(c->player().id, id);
    EXPECT_EQ(keys::RankAchived.get(), "Bronze");
    EXPECT_EQ(keys::CountWatchAds.get(), 2);
}

// One later launch, with the renewals expected of it. In the cases below a weekly renewal comes
// together with a daily one.
struct Relaunch {
    const char* what;
    DateTime later;
    bool daily;
    bool weekly;
};

// The day renews by calendar date: Thursday 9:00 is only 23 hours after the save and still counts
// as a new day. The week goes by full days since the save. Monday 9:00 is 4 days and 23 hours
// later and keeps the old week, while Monday 11:00 is 5 days and 1 hour later and starts a new
// one.
TEST_F(PvpTest, LaterLaunchesRenewByDayAndWeek) {
    // Last saved on Wednesday 2026-12-23 at 10:00.
    const Relaunch cases[] = {
        {"same day", At(2026, 12, 23, 18, 0), false, false},
        {"next day", At(2026, 12, 24, 9, 0), true, false},
        {"Saturday", At(2026, 12, 26, 23, 0), true, false},
        {"Sunday after", At(2026, 12, 27, 9, 0), true, false},
        {"Monday, a day late by the hour", At(2026, 12, 28, 9, 0), true, false},
        {"Monday after", At(2026, 12, 28, 11, 0), true, true},
        {"weeks later", At(2027, 1, 20, 9, 0), true, true},
    };
    for (const auto& k : cases) {
        // The fixture is rebuilt for each case, so keys and records changed by one launch cannot
        // reach the next.
        TearDown();
        SetUp();
        const DateTime saved = At(2026, 12, 23, 10, 0);
        // Without this the login check would treat the launch as the first one and skip the
        // comparison of dates that is tested here.
        keys::IsFirstLogin.set(false);
        c->LoadAndPrepare(saved);
        c->player().ticket = 7;
        c->player().cup = 44;
        c->saveLoadPVP.data.matchWin = 4;
        c->saveLoadPVP.data.idPlayerFake = {1, 2};
        keys::CountWatchAds.set(0);
        keys::RankAchived.set("Bronze");
        // The clock is set before saving because the record is stamped with the current time, and
        // the renewals are worked out from that stamp.
        SetNow(saved);
        c->SaveData();

        SetNow(k.later);
        c->LoadAndPrepare(k.later);
        c->CheckFirstLogin(k.later);
        EXPECT_EQ(c->player().ticket, k.daily ? 10 : 7) << k.what;
        EXPECT_EQ(c->saveLoadPVP.data.matchWin, k.daily ? 0 : 4) << k.what;
        EXPECT_EQ(keys::CountWatchAds.get(), k.daily ? 5 : 0) << k.what;
        EXPECT_EQ(c->isRewardRank, k.weekly) << k.what;
        EXPECT_EQ(c->saveLoadPVP.data.idPlayerFake.size(), k.weekly ? 0u : 2u) << k.what;
        // The pool is every generated player not yet met: 30 less the two saved ids is 28. A new
        // week empties the met list and brings back all 30.
        EXPECT_EQ(c->idPlayerFake1.size(), k.weekly ? 30u : 28u) << k.what << ": the pool";
        EXPECT_EQ(keys::RankAchived.get(), k.weekly ? "" : "Bronze") << k.what;
        EXPECT_EQ(c->player().cup, 44) << k.what << ": cups wait for the season reward";
        EXPECT_EQ(c->saveLoadPVP.SavedTime(), k.later) << k.what << ": saved at start-up";
    }
}

// Counts hourly drift messages on the bus. The payload is tested for null before it is read, and
// messages that carry more than the type are left out.
struct DriftCounter : IMessageHandle {
    int hourly = 0;
    void Handle(const Message& m) override {
        if (m.data && m.intAt(0) == static_cast<int>(TypeRandom::Ahour) && m.data->size() == 1)
            ++hourly;
    }
};

TEST_F(PvpTest, TheFirstFramesRunTheStartUpCheckAndTheDriftEvery30To59Minutes) {
    DriftCounter counter;
    MessageManager::Instance()->AddSubcriber(TeeMessageType::OnDataPVPChange, &counter);
    auto run = [&](double seconds) {
        // The game is stepped at 60 ticks for each second, so 0.1 seconds is 6 ticks and the hour
        // below passes without real waiting.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) eng->tick(Engine::kFixedStep);
    };
    run(0.1);
    EXPECT_GE(c->player().id, 1) << "named on the first frame";
    EXPECT_EQ(counter.hourly, 0);
    run(0.2);
    EXPECT_EQ(counter.hourly, 1) << "the drift starts with the start-up check";
    EXPECT_EQ(keys::CountWatchAds.get(), 5);
    run(29 * 60);
    EXPECT_EQ(counter.hourly, 1);
    // About 60 minutes have now passed since the first drift. The longest wait is 59 minutes, so a
    // second one must have come. The shortest is 30, so there is room for two more at most, which
    // gives 2 to 3 in total.
    run(31 * 60);
    EXPECT_GE(counter.hourly, 2);
    EXPECT_LE(counter.hourly, 3);

    auto& bus = *MessageManager::Instance();
    // The count is taken as a starting value because others may listen to the same message.
    // Switching the node off must remove exactly one subscription for each generated player, and
    // switching it on must restore them without doubling any.
    const size_t heard = bus.subscriberCount(TeeMessageType::OnStartPVP);
    c->node()->setActive(false);
    EXPECT_EQ(bus.subscriberCount(TeeMessageType::OnStartPVP), heard - c->datas.size());
    c->node()->setActive(true);
    EXPECT_EQ(bus.subscriberCount(TeeMessageType::OnStartPVP), heard) << "back on the bus";
    // The counter lives on this test's stack, so it has to leave the bus before the function
    // returns, or the bus would keep a dangling pointer.
    MessageManager::Instance()->RemoveSubcriber(TeeMessageType::OnDataPVPChange, &counter);
}

// Opponents ---------------------------------------------------------------------------------

bool isMelee(int id) {
    // Melee ids run from 0 to maxMelee and higher ids are range units. A negative id is not melee.
    return id >= 0 && id <= StaticData::maxMelee;
}

TEST_F(PvpTest, CandidateArmiesHaveBothKindsAtMostFifteenAndFitTheBudget) {
    // The rank stage's two budgets are drawn once for all its candidates, so usually only the
    // first can be accepted; the player stage starts every candidate from the player's power.
    for (int budget : {300, 1000, 2500, 5000, 30000, 150000}) {
        // The power used by the rank stage is pinned and the player's power is set to match, so
        // both stages work from the same known budget.
        FixRankPower(budget);
        c->powerPlayer = budget;
        // The list is sorted from strongest to weakest. The limit on the total further down relies
        // on this, as it takes the last entry for the weakest kind.
        c->listMonsterForRandom = c->GetListMonsterForRandom(budget);
        for (size_t i = 1; i < c->listMonsterForRandom.size(); ++i)
            EXPECT_GE(c->listMonsterForRandom[i - 1].power, c->listMonsterForRandom[i].power)
                << "strongest first";
        auto candidates = c->RandomEnemyForOpponent();
        ASSERT_FALSE(candidates.empty()) << budget;
        for (const auto& army : candidates) {
            int melee = 0, total = 0;
            for (const auto& e : army) {
                melee += isMelee(e.id);
                total += e.power;
            }
            EXPECT_GE(melee, 1) << budget;
            EXPECT_GE(static_cast<int>(army.size()) - melee, 1) << budget;
            EXPECT_LE(army.size(), 15u) << budget;
            // The weakest kind may join once more while the strict budget is still positive.
            EXPECT_LT(total, budget + c->listMonsterForRandom.back().power) << budget;
        }
    }

    struct Exact {
        int budget;
        std::vector<int> first;
    };
    const Exact exact[] = {
        {300, {1, 11}},      // m2, then s1 while the strict budget is still positive
        {1000, {2, 1, 11}},  // the rank stage's s4 + s1 has no melee; the player stage's m3, m2, s1
    };
    for (const auto& k : exact) {
        FixRankPower(k.budget);
        c->powerPlayer = k.budget;
        c->listMonsterForRandom = c->GetListMonsterForRandom(k.budget);
        auto candidates = c->RandomEnemyForOpponent();
        ASSERT_FALSE(candidates.empty());
        std::vector<int> ids;
        for (const auto& e : candidates.front()) ids.push_back(e.id);
        EXPECT_EQ(ids, k.first) << k.budget;
    }
}

// Up to five wins in a row the budgets are 90 and 100 percent of the player's power, and from the
// sixth win 115 and 125 percent. Fractions are cut off: 333 gives 382.95 and 416.25, so 382 and
// 416.
TEST_F(PvpTest, PlayerStageBudgetsFollowTheWinStreak) {
    struct Case {
        int streak;
        int power;
        int strict, loose;
    };
    const Case cases[] = {{0, 1000, 900, 1000},
                          {5, 1000, 900, 1000},
                          {6, 1000, 1150, 1250},
                          {9, 333, 382, 416},
                          {0, 0, 0, 0}};
    for (const auto& k : cases) {
        c->saveLoadPVP.data.continuousVictory = k.streak;
        c->powerPlayer = k.power;
        EXPECT_EQ(c->PlayerStageBudgets(), std::make_pair(k.strict, k.loose)) << k.streak;
    }
}

// When neither stage can build an army with both kinds, the opponent gets a copy of the player's
// own units, here 3, 3 and 14, and its power is their sum. The match is otherwise set up as usual,
// with an opponent chosen, the units spawned and one hero created.
TEST_F(PvpTest, WithoutAnAffordableRangeKindTheOpponentMirrorsTheBoard) {
    FixRankPower(200);        // only m1 (148) and s1 (116) fit, ...
    board.powers[11] = 5000;  // ... and s1 no longer does
    board.playerKinds = {3, 3, 14};
    c->powerPlayer = 100000;  // nor can the player stage find a range kind
    c->RestPlayScreen();
    ASSERT_EQ(c->listMonster.size(), 3u);
    EXPECT_EQ(c->listMonster[0].id, 3);
    EXPECT_EQ(c->listMonster[2].id, 14);
    EXPECT_EQ(c->powerOpponent, 2 * board.powers[3] + board.powers[14]);
    EXPECT_EQ(board.spawned.size(), 3u);
    EXPECT_TRUE(c->playerPake.has_value());
    EXPECT_EQ(board.heroCreated, 1);
}

// With a budget of 1 no kind is affordable, and copying an empty board gives no units either. The
// last resort is the weakest unit of each kind, ids 0 and 11, with a power of 148 + 116 = 264.
TEST_F(PvpTest, AnEmptyBoardMirroredStillMeetsAnArmyAndAWinPaysNothingWithoutOne) {
    FixRankPower(1);
    board.playerKinds = {};
    c->RestPlayScreen();
    ASSERT_EQ(c->listMonster.size(), 2u) << "the weakest melee and the weakest range kind";
    EXPECT_EQ(c->listMonster[0].id, 0);
    EXPECT_EQ(c->listMonster[1].id, 11);
    EXPECT_EQ(c->powerOpponent, 148 + 116);
    EXPECT_EQ(board.spawned.size(), 2u);

    // Should the battle still end with no army on the field, the result gives nothing.
    c->listMonster.clear();
    // An empty army makes the result void even with units left on the player's side: no cups, no
    // gems and no win counted.
    auto r = c->ApplyWin(true);
    EXPECT_EQ(r.cups, 0);
    EXPECT_EQ(c->player().cup, 0);
    EXPECT_EQ(keys::Gem.get(), 0);
    EXPECT_EQ(c->saveLoadPVP.data.matchWin, 0);
}

std::vector<InforMonster> army(int melee, int range) {
    // Ids cycle through 0 to 10 for melee and 11 to 21 for range units. The box is left at 0
    // because the placement under test assigns it.
    std::vector<InforMonster> a;
    for (int i = 0; i < melee; ++i) a.push_back({i % 11, 0, 1});
    for (int i = 0; i < range; ++i) a.push_back({11 + i % 11, 0, 1});
    return a;
}

TEST_F(PvpTest, BoxBandsAndFullBands) {
    struct Case {
        int melee, range;
        int meleeFrom, rangeTo;  // bands that hold while they have room
    };
    // Melee units belong on boxes 5 to 14 and range units on 0 to 4. Ten and five fill both bands
    // exactly. Twelve melee units do not fit in ten boxes and may use any box, while six range
    // units spill over only as far as box 9.
    const Case cases[] = {{10, 5, 5, 4}, {3, 2, 5, 4},   {12, 3, 0, 14}, {3, 12, 5, 14},
                          {1, 6, 5, 9},  {15, 0, 0, 14}, {0, 15, 0, 14}};
    // The boxes are drawn at random, so each mix is placed 20 times to give a collision or a wrong
    // band more chances to appear.
    for (int round = 0; round < 20; ++round)
        for (const auto& k : cases) {
            c->listMonster = army(k.melee, k.range);
            board.spawned.clear();
            c->SetUpEnemyWithPos();
            std::set<int> boxes;
            for (const auto& e : c->listMonster) {
                boxes.insert(e.pos);
                if (isMelee(e.id)) {
                    EXPECT_GE(e.pos, k.meleeFrom) << k.melee << "/" << k.range;
                } else {
                    EXPECT_LE(e.pos, k.rangeTo) << k.melee << "/" << k.range;
                }
            }
            EXPECT_EQ(boxes.size(), c->listMonster.size()) << "one unit per box";
            ASSERT_EQ(board.spawned.size(), c->listMonster.size());
            EXPECT_EQ(board.spawned.back().second, c->listMonster.back().pos);
        }
}

// A loss releases the opponent but stores its army, boxes and power. RetryLastOpponent selects it
// again from that record, and the next RestPlayScreen must place the saved units instead of
// drawing new ones.
TEST_F(PvpTest, RetryRespawnsTheSameArmyOnTheSameBoxes) {
    c->LoadAndPrepare(Now());
    board.playerKinds = {2, 13};
    c->powerPlayer = board.PowerOfPlayer();
    c->RestPlayScreen();
    // Copied before the loss, because the board's list is filled again by the retry and is then
    // compared with this one.
    const auto first = board.spawned;
    const int opponent = *c->playerPake;
    const int power = c->powerOpponent;
    c->SetListPlayerFake(opponent);
    c->ApplyLose();
    EXPECT_FALSE(c->playerPake.has_value());
    c->RetryLastOpponent();
    c->RestPlayScreen();
    EXPECT_EQ(*c->playerPake, opponent);
    EXPECT_EQ(board.spawned, first);
    EXPECT_EQ(c->powerOpponent, power);
    ASSERT_EQ(c->saveLoadPVP.data.listMonster.size(), first.size()) << "the army lost to is saved";
}

// Choosing an opponent leaves the pool as it is. Only SetListPlayerFake, called when a match
// starts, moves an id from the pool to the saved met list.
TEST_F(PvpTest, ThePoolShrinksOnlyWhenAMatchStartsAndNeverRunsDry) {
    ASSERT_TRUE(c->LoadTuning(tuningText(3)));
    c->LoadAndPrepare(Now());
    c->RestPlayScreen();
    c->ClearOpponent();  // changed opponent without playing
    EXPECT_EQ(c->idPlayerFake1.size(), 3u);
    for (int id : {1, 2, 3}) c->SetListPlayerFake(id);
    EXPECT_TRUE(c->idPlayerFake1.empty());
    EXPECT_EQ(c->saveLoadPVP.data.idPlayerFake, (std::vector<int32_t>{1, 2, 3}));
    std::set<int> drawn;
    // With the pool empty, opponents come from all generated players except the last one met,
    // which is 3. Only 1 and 2 remain, and 40 draws make it practically certain that both turn up.
    for (int i = 0; i < 40; ++i) {
        c->ClearOpponent();
        c->RestPlayScreen();
        ASSERT_TRUE(c->playerPake.has_value());
        drawn.insert(*c->playerPake);
    }
    EXPECT_EQ(drawn, (std::set<int>{1, 2})) << "everyone but the last opponent";

    // The next launch builds the pool from the saved met list.
    c->SaveData();
    c->LoadAndPrepare(Now());
    EXPECT_TRUE(c->idPlayerFake1.empty());
}

TEST_F(PvpTest, ShownOpponentCupsStayNearThePlayersAndAboveZero) {
    // The shown value lies between 3 below and 2 above the player's cups and is never less than 1.
    // At 40 cups that is 37 to 42, and at 0 cups only 1 and 2 are left.
    for (auto [cup, lo, hi] : {std::tuple{0, 1, 2}, {1, 1, 3}, {40, 37, 42}}) {
        c->player().cup = cup;
        for (int i = 0; i < 100; ++i) {
            int shown = c->ShownOpponentCup();
            EXPECT_GE(shown, lo) << cup;
            EXPECT_LE(shown, hi) << cup;
        }
    }
}

// Tickets -----------------------------------------------------------------------------------

TEST_F(PvpTest, SpendingFromTenStartsTheReloadPeriodAndNothingElseDoes) {
    struct Case {
        int ticket;
        bool spent;
        bool restartsPeriod;
    };
    // The reload period starts when the count drops from 10 to 9. From 11 or 12 the count is still
    // at 10 or more afterwards, and from 5 a period is already running that must not start over.
    // With 0 tickets the call is refused and the count stays at 0.
    const Case cases[] = {{10, true, true},
                          {11, true, false},
                          {12, true, false},
                          {5, true, false},
                          {0, false, false}};
    for (const auto& k : cases) {
        const DateTime before = At(2026, 12, 23, 9, 0);
        keys::TimeLoadTicket.set(before);
        c->player().ticket = k.ticket;
        EXPECT_EQ(c->SpendTicket(), k.spent) << k.ticket;
        EXPECT_EQ(c->ticket(), k.spent ? k.ticket - 1 : k.ticket);
        EXPECT_EQ(keys::TimeLoadTicket.get(), k.restartsPeriod ? Now() : before) << k.ticket;
        auto saved = parseRecord<DataPVP>(keys::PVPSAVELOAD.get());
        if (k.spent) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->inforPlayer.ticket, k.ticket - 1) << "stored at once";
        }
    }
    c->player().ticket = 11;
    c->SpendTicket();
    EXPECT_FALSE(c->CheckTicketVisible()) << "ten tickets: no countdown";
}

TEST_F(PvpTest, RefillOnShow) {
    struct Case {
        int ticket;
        double elapsed;
        int expectTicket;
        int expectTime;
        bool restarts;
    };
    // One ticket comes for every 300 seconds, so 700 seconds bring 2 and 1000 bring 3. The start
    // time moves only when tickets were gained and the count is still below 10. At 10 the returned
    // time is 0, and when nothing was gained the running period goes on, so 120 seconds leave 180.
    const Case cases[] = {
        {7, 700, 9, 300, true},   // 300 - (700 mod 2)
        {15, 300, 10, 0, false},  // a refill caps what was bought
        {15, 299, 15, 1, false}, {9, 300, 10, 0, false},    {9, 5000, 10, 0, false},
        {5, 0, 5, 300, false},   {3, 1000, 6, 299, true},    // 300 - (1000 mod 3)
        {4, 120, 4, 180, false}, {4, -3600, 4, 300, false},  // a start in the future counts as now
    };
    for (const auto& k : cases) {
        const DateTime start = Now().addSeconds(-k.elapsed);
        keys::TimeLoadTicket.set(start);
        c->player().ticket = k.ticket;
        EXPECT_EQ(c->RefillTicketsOnShow(), k.expectTime) << k.ticket << " " << k.elapsed;
        EXPECT_EQ(c->ticket(), k.expectTicket) << k.ticket << " " << k.elapsed;
        EXPECT_EQ(keys::TimeLoadTicket.get(), k.restarts ? Now() : start);
    }
}

// From 23:58 to 0:03 is exactly 300 seconds. The period has to be measured from full dates, as the
// time of day alone would make the difference negative.
TEST_F(PvpTest, RefillCountsAPeriodThatRunsAcrossMidnight) {
    SetNow(At(2026, 12, 24, 0, 3, 0));
    keys::TimeLoadTicket.set(At(2026, 12, 23, 23, 58, 0));
    c->player().ticket = 6;
    EXPECT_EQ(c->RefillTicketsOnShow(), 300);
    EXPECT_EQ(c->ticket(), 7);
}

TEST(PvpTickets, CountdownFormats) {
    struct Case {
        int seconds;
        const char* lobby;
        const char* leaderboard;
    };
    // The lobby pads seconds to two digits and the leaderboard does not, so 7 seconds read 0:07
    // and 0:7. Minutes are not turned into hours, so 3601 seconds give 60:01, and a negative time
    // reads as zero.
    const Case cases[] = {{42, "0:42", "0:42"}, {7, "0:07", "0:7"},     {299, "4:59", "4:59"},
                          {245, "4:05", "4:5"}, {60, "1:00", "1:0"},    {0, "0:00", "0:0"},
                          {-5, "0:00", "0:0"},  {3601, "60:01", "60:1"}};
    for (const auto& k : cases) {
        EXPECT_EQ(PVPController::FormatTicketTime(k.seconds), k.lobby);
        EXPECT_EQ(PVPController::FormatTicketTime(k.seconds, false), k.leaderboard);
    }
}

// The finished countdown pays its ticket, and the next period counts from the current time, not
// from the old start.
TEST_F(PvpTest, CountdownEndAddsOneTicketAndRestartsThePeriod) {
    c->player().ticket = 8;
    keys::TimeLoadTicket.set(At(2026, 12, 23, 9, 0));
    c->TicketCountdownDone();
    EXPECT_EQ(c->ticket(), 9);
    EXPECT_EQ(keys::TimeLoadTicket.get(), Now());
}

TEST_F(PvpTest, FiveAdTicketsADayAndGemPacks) {
    c->LoadAndPrepare(Now());
    c->CheckFirstLogin(Now());
    c->player().ticket = 0;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(c->BuyTicketWithAd()) << i;
    EXPECT_FALSE(c->BuyTicketWithAd()) << "the sixth of the day";
    EXPECT_EQ(c->ticket(), 5);
    EXPECT_EQ(PVPController::CountWatchAds(), 0);

    SetNow(At(2026, 12, 24, 8, 0));
    // With the flag cleared, the check takes the path of a returning player, so the new ad tickets
    // come from the change of date and not from a first launch.
    keys::IsFirstLogin.set(false);
    c->CheckFirstLogin(Now());
    EXPECT_EQ(PVPController::CountWatchAds(), 5) << "a new day brings five more";

    // A pack costs 20 gems and adds 5 tickets. One gem too few changes nothing, and 9 tickets
    // become 14 because the limit of 10 applies to refills, not to purchases.
    for (auto [gems, ok, left] : {std::tuple{19, false, 19}, {20, true, 0}, {45, true, 25}}) {
        keys::Gem.set(gems);
        c->player().ticket = 9;
        EXPECT_EQ(c->BuyTicketsWithGem(), ok) << gems;
        EXPECT_EQ(keys::Gem.get(), left);
        EXPECT_EQ(c->ticket(), ok ? 14 : 9) << "no cap on bought tickets";
    }
}

// Leaderboard -------------------------------------------------------------------------------

struct Window {
    const char* what;
    int playerCup;
    int playerRow;
    int firstPlace;
};

// Ten of the 31 places are shown, with the player in the fifth row where possible. At 245 cups six
// players are ahead, so the player is seventh and the window starts at place 3. Near the top it
// starts at 1, and near the bottom it stops at 22 so that ten rows remain.
TEST_F(PvpTest, LeaderboardWindow) {
    // 30 generated players with cups 300, 290, ... 10.
    for (size_t i = 0; i < c->datas.size(); ++i) c->datas[i].cup = 10 + 10 * static_cast<int>(i);
    const Window cases[] = {
        {"above everyone", 1000, 0, 1},
        {"tied with place 5", 260, 4, 2},  // shown below the one it ties, as place 6
        {"position 6 of 30", 245, 4, 3},   // fifth row, place 7
        {"last", 0, 9, 22},
        {"second to last", 15, 8, 22},
        {"third", 275, 3, 1},
    };
    for (const auto& k : cases) {
        c->player().cup = k.playerCup;
        auto rows = c->ViewListRank();
        ASSERT_EQ(rows.size(), 10u) << k.what;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].place, k.firstPlace + static_cast<int>(r)) << k.what << " row " << r;
            EXPECT_EQ(rows[r].isPlayer, static_cast<int>(r) == k.playerRow) << k.what;
            if (!rows[r].isPlayer) {
                // STTRank counts from 0 and place from 1. The rank includes the player's own
                // position, so everyone below the player is one further down than among the
                // generated players alone. The index refers to the order after the sort done by
                // this call.
                EXPECT_EQ(c->datas[static_cast<size_t>(rows[r].dataIndex)].STTRank + 1,
                          rows[r].place);
            }
        }
        EXPECT_EQ(c->player().STTRank + 1, rows[static_cast<size_t>(k.playerRow)].place);
    }
    for (size_t i = 1; i < c->datas.size(); ++i) EXPECT_GE(c->datas[i - 1].cup, c->datas[i].cup);
}

TEST_F(PvpTest, ABoardOfFewerThanTenShowsEveryone) {
    ASSERT_TRUE(c->LoadTuning(tuningText(3)));
    c->datas[0].cup = 5;
    c->datas[1].cup = 30;
    c->datas[2].cup = 20;
    // Three generated players and the player make four rows. With 25 cups the player stands
    // between 30 and 20, in row 1.
    for (auto [cup, row] : {std::pair{25, 1}, {0, 3}, {99, 0}}) {
        c->player().cup = cup;
        auto rows = c->ViewListRank();
        ASSERT_EQ(rows.size(), 4u) << cup;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].place, static_cast<int>(r) + 1) << cup;
            EXPECT_EQ(rows[r].isPlayer, static_cast<int>(r) == row) << cup;
        }
    }
}

// Ranking sorts the player records in place while they are subscribed to the bus. The
// subscriptions must still reach every record once afterwards.
TEST_F(PvpTest, SortingKeepsTheBusOnTheSameRecords) {
    ASSERT_TRUE(c->LoadTuning(tuningText(3, R"("randomInHour":{"add":100,"subtract":0},)"
                                            R"("randomCupInHour":{"min":1,"max":2},)"
                                            R"("randomEndGame":{"add":-1,"subtract":-1},)"
                                            R"("randomCupEndGame":{"min":1,"max":2},)")));
    c->RegisterMessager();
    c->datas[2].cup = 50;
    c->ViewListRank();
    // The player with 50 cups was stored last and is now first, which shows that the records
    // really moved before the message is sent.
    EXPECT_EQ(c->datas[0].id, 3);
    MessageManager::Instance()->SendMessage(
        Message(TeeMessageType::OnDataPVPChange, {static_cast<int>(TypeRandom::Ahour)}));
    int total = 0;
    for (const auto& g : c->datas) total += g.cup;
    // Each drift adds exactly 1 cup, so three of them on top of the 50 give 53.
    EXPECT_EQ(total, 53) << "each generated player drifted exactly once";
}

TEST(PvpWeek, CountdownText) {
    // The week ends at midnight after Sunday. The days count up to Sunday and the clock shows what
    // is left of today, so Wednesday 13:45:30 has 4 days and 10:14:30 to go. At the very start of
    // a day the clock reads 24:00:00 and the day count does not go up.
    const std::pair<DateTime, const char*> cases[] = {
        {DateTime::fromCivil(2026, 12, 23, 13, 45, 30), "4 DAY 10:14:30"},  // Wednesday
        {DateTime::fromCivil(2026, 12, 27, 0, 0, 0), "0 DAY 24:00:00"},     // Sunday
        {DateTime::fromCivil(2026, 12, 28, 23, 59, 59), "6 DAY 00:00:01"},  // Monday
        {DateTime::fromCivil(2026, 12, 26, 23, 0, 5), "1 DAY 00:59:55"},
        {DateTime::fromCivil(2026, 12, 26, 20, 59, 0), "1 DAY 03:01:00"},
    };
    for (auto [t, text] : cases) EXPECT_EQ(PVPController::WeeklyCountdownText(t), text);
}

// Results -----------------------------------------------------------------------------------

void chooseOpponent(PVPController& c, int id, int cups, int powerOpponent, int powerPlayer) {
    // Sets up a chosen opponent without going through RestPlayScreen, which makes both powers and
    // the opponent's cups exact. The id must belong to a generated player, as the lookup is used
    // unchecked. The army needs its one unit because a win over an empty army pays nothing.
    c.playerPake = id;
    c.FindPlayer(id)->cup = cups;
    c.listMonster = {{0, 5, powerOpponent}};
    c.powerOpponent = powerOpponent;
    c.powerPlayer = powerPlayer;
}

TEST_F(PvpTest, WinCups) {
    struct Case {
        const char* what;
        bool unitsLeft;
        int powerOpponent, powerPlayer;
        int opponentCup;
        int cups;
        int opponentAfter;
    };
    // The player gets 3 cups against an opponent at least as strong, 2 against a weaker one, and 1
    // when no units are left. The opponent's loss depends on power alone: 2 if it was at least as
    // strong and 1 if weaker, stopping at 0. Every one of these wins also pays 3 gems, which takes
    // 4 to 7.
    const Case cases[] = {
        {"equal power", true, 1000, 1000, 5, 3, 3},
        {"stronger opponent", true, 1500, 1000, 1, 3, 0},
        {"weaker opponent", true, 800, 1000, 5, 2, 4},
        {"weaker opponent at 0", true, 800, 1000, 0, 2, 0},
        {"both sides fell", false, 800, 1000, 5, 1, 4},
        {"both fell, stronger", false, 2000, 1000, 5, 1, 3},
    };
    for (const auto& k : cases) {
        c->player().cup = 20;
        keys::Gem.set(4);
        chooseOpponent(*c, 7, k.opponentCup, k.powerOpponent, k.powerPlayer);
        auto r = c->ApplyWin(k.unitsLeft);
        EXPECT_EQ(r.cups, k.cups) << k.what;
        EXPECT_EQ(r.label, "+" + std::to_string(k.cups));
        EXPECT_EQ(c->player().cup, 20 + k.cups) << k.what;
        EXPECT_EQ(c->FindPlayer(7)->cup, k.opponentAfter) << k.what;
        EXPECT_EQ(keys::Gem.get(), 7) << k.what;
        EXPECT_FALSE(c->playerPake.has_value());
        EXPECT_EQ(c->playPVP, 1);
        // The stored text is parsed again, so the check covers what a later launch would read and
        // not just the values in memory.
        auto saved = parseRecord<DataPVP>(keys::PVPSAVELOAD.get());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->inforPlayer.cup, 20 + k.cups) << "stored with the gems";
    }
}

TEST_F(PvpTest, LossCups) {
    struct Case {
        const char* what;
        int powerOpponent, powerPlayer;
        int cup, cupAfter;
        int opponentGain;
    };
    // The opponent gains 1 cup from a weaker player and 2 from one of equal or greater power. A
    // weaker player loses nothing.
    const Case cases[] = {
        {"weaker player keeps cups", 1500, 1000, 1, 1, 1},
        {"stronger player at 1", 800, 1000, 1, 0, 2},
        {"equal player at 1", 1000, 1000, 1, 0, 2},
        {"stronger player at 5", 800, 1000, 5, 5, 2},
        {"stronger player at 0", 800, 1000, 0, 0, 2},
    };
    for (const auto& k : cases) {
        c->player().cup = k.cup;
        // A streak is set beforehand so that its reset to 0 by the loss can be seen.
        c->saveLoadPVP.data.continuousVictory = 4;
        chooseOpponent(*c, 9, 10, k.powerOpponent, k.powerPlayer);
        c->ApplyLose();
        EXPECT_EQ(c->player().cup, k.cupAfter) << k.what;
        EXPECT_EQ(c->FindPlayer(9)->cup, 10 + k.opponentGain) << k.what;
        EXPECT_EQ(c->saveLoadPVP.data.continuousVictory, 0);
        EXPECT_EQ(c->saveLoadPVP.data.powerOpponent, k.powerOpponent);
    }
}

TEST_F(PvpTest, EachWinInARowRaisesTheNextOpponents) {
    // The first five wins raise the first two percentages, from -10 and 0 to -5 and 5. Later wins
    // raise the other two, so the eighth leaves them at 18 and 28. The opponent is chosen anew in
    // each round because a win releases it.
    for (int win = 1; win <= 8; ++win) {
        chooseOpponent(*c, 3, 5, 100, 1000);
        c->ApplyWin(true);
        const auto& d = c->saveLoadPVP.data;
        EXPECT_EQ(d.continuousVictory, win);
        EXPECT_EQ(d.pecentPower1, -10 + std::min(win, 5)) << win;
        EXPECT_EQ(d.pecentPower2, std::min(win, 5)) << win;
        EXPECT_EQ(d.pecentPower3, 15 + std::max(0, win - 5)) << win;
        EXPECT_EQ(d.pecentPower4, 25 + std::max(0, win - 5)) << win;
        EXPECT_EQ(d.matchWin, win);
    }
}

TEST_F(PvpTest, RankUpOncePerTierPerWeek) {
    c->player().cup = 9;
    keys::Gem.set(0);
    chooseOpponent(*c, 3, 5, 1000, 1000);
    c->ApplyWin(true);  // 9 → 12
    EXPECT_EQ(c->player().typeRank, TypeRank::Bronze);
    EXPECT_EQ(c->CheckRankUp(), TypeRank::Bronze);
    // The win paid 3 gems and the tier pays 10 more, which makes 13. The claim uses up the offer,
    // so a second call returns 0.
    EXPECT_EQ(c->ClaimRankUp(), 10);
    EXPECT_EQ(keys::Gem.get(), 13);
    EXPECT_EQ(c->ClaimRankUp(), 0) << "one claim per popup";

    chooseOpponent(*c, 3, 5, 1000, 1000);
    c->ApplyWin(true);  // still Bronze
    EXPECT_EQ(c->CheckRankUp(), std::nullopt);
    EXPECT_EQ(keys::RankAchived.get(), "Bronze");

    // RankAchived holds the tier already rewarded. Once it is empty, the same tier can be offered
    // again although the player's cups have not changed.
    keys::RankAchived.set("");  // what a weekly renewal does
    EXPECT_EQ(c->CheckRankUp(), TypeRank::Bronze);

    c->SetInforRank(3);
    EXPECT_EQ(c->CheckRankUp(), std::nullopt) << "Iron pays nothing";
}

// The reward follows the tier held before the reset: Gold pays 30, so 2 gems become 32. Cups, tier
// and flag then go back to the start together, and the reset is stored at once, so a restart
// cannot bring the old cups back.
TEST_F(PvpTest, SeasonRewardPaysTheTierAndResetsCups) {
    c->SetInforRank(44);  // Gold
    keys::Gem.set(2);
    // The tier alone is not enough. Without isRewardRank the claim pays nothing and leaves the
    // cups in place for the real claim below.
    EXPECT_EQ(c->ClaimSeasonReward(), 0) << "not offered";
    c->isRewardRank = true;
    EXPECT_EQ(c->ClaimSeasonReward(), 30);
    EXPECT_EQ(keys::Gem.get(), 32);
    EXPECT_EQ(c->player().cup, 0);
    EXPECT_EQ(c->player().typeRank, TypeRank::Iron);
    EXPECT_EQ(c->player().flagRank, "rank:Iron");
    EXPECT_FALSE(c->isRewardRank);
    EXPECT_EQ(c->ClaimSeasonReward(), 0) << "once per week";
    auto saved = parseRecord<DataPVP>(keys::PVPSAVELOAD.get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->inforPlayer.cup, 0);
}

TEST_F(PvpTest, AnUnclaimedSeasonRewardWaitsAcrossAQuit) {
    keys::IsFirstLogin.set(false);
    const DateTime saved = At(2026, 12, 23, 10, 0);
    c->LoadAndPrepare(saved);
    c->SetInforRank(40);
    SetNow(saved);
    c->SaveData();
    struct Launch {
        DateTime at;
        bool offered;
    };
    // The new week's launch offers it; the player quits without opening PVP; the next launch
    // still offers it; once claimed it is gone.
    for (auto [at, offered] :
         {Launch{At(2026, 12, 29, 9, 0), true}, {At(2026, 12, 29, 12, 0), true}}) {
        SetNow(at);
        // The same controller object plays both launches, so the flag is cleared to imitate a new
        // process. The second launch falls on the same day as the first, which means that its
        // offer has to come from stored data and not from another change of week.
        c->isRewardRank = false;
        c->LoadAndPrepare(at);
        c->CheckFirstLogin(at);
        EXPECT_EQ(c->isRewardRank, offered);
    }
    EXPECT_EQ(c->ClaimSeasonReward(), 30);
    c->isRewardRank = false;
    // Another check on the same day after the claim must not bring the offer back, or the season
    // would pay twice.
    c->CheckFirstLogin(At(2026, 12, 29, 14, 0));
    EXPECT_FALSE(c->isRewardRank);
}

TEST_F(PvpTest, ClearDataStartsTheModeOver) {
    // The players are put on the bus before the clearing, so their old subscriptions exist and
    // must be gone once the list is rebuilt.
    c->RegisterMessager();
    c->LoadAndPrepare(Now());
    c->SetInforRank(70);
    c->saveLoadPVP.data.idPlayerFake = {1};
    c->isRewardRank = true;
    c->ClearData();
    EXPECT_EQ(c->player().cup, 0);
    EXPECT_TRUE(c->saveLoadPVP.data.idPlayerFake.empty());
    EXPECT_FALSE(c->isRewardRank);
    EXPECT_GE(c->player().id, 1);
    EXPECT_EQ(MessageManager::Instance()->subscriberCount(TeeMessageType::OnStartPVP),
              c->datas.size())
        << "the rebuilt players, and only they, hear the bus";
    // Sending a message reaches every subscriber, so a subscription left over from the old list
    // would be called here on a record that no longer exists.
    MessageManager::Instance()->SendMessage(
        Message(TeeMessageType::OnDataPVPChange, {static_cast<int>(TypeRandom::Ahour)}));
}

}  // namespace
}  // namespace ma::test
