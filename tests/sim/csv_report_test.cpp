// The battle CSV reads back what it wrote, and the report's figures count what the rows say.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/csv.h"
#include "sim/report.h"

namespace ma::sim {
namespace {

// Builds one battle with the fields the tests vary as arguments and fixed values for the rest.
// Both unit prices are set to `price`, so with the defaults a battle leaves 1000 coins against a
// price of 100 and counts as able to buy. A test makes a defeat unaffordable by passing a
// `coinsAfter` below 100. Changing these defaults shifts the broke and flat figures expected
// further down.
BattleRow Row(const std::string& strategy, int run, int stage, int attempt, bool won, double play,
              double coinsAfter = 1000, double price = 100) {
    BattleRow r;
    r.tuning = "t";
    r.strategy = strategy;
    r.run = run;
    r.seed = 7;
    r.stage = stage;
    r.attempt = attempt;
    r.won = won;
    r.coinsBefore = 500;
    r.coinsAfter = coinsAfter;
    r.priceRange = price;
    r.priceMelee = price;
    r.units = 2;
    r.levels = "m2 s1";
    r.playSeconds = play;
    r.battleSeconds = 10;
    return r;
}

// Each case goes through CsvLine, ReadCsv and CsvLine again, and the two texts are compared rather
// than the two doubles. Writing rounds to two decimals, so 183.456 comes back as 183.46 and would
// not equal the value it started from, while the text must be stable from the first write on.
TEST(SimCsv, ReadsBackWhatItWrote) {
    struct Case {
        const char* name;
        double coins;
        const char* expectText;
    };
    // The values sit where number formatting tends to slip: -0.0001 rounds to zero and must not
    // keep its minus sign, and 1.5e15 must appear with all its digits instead of an exponent.
    for (const Case& c :
         {Case{"whole", 160, "160.00"}, Case{"cents", 183.456, "183.46"},
          Case{"negative zero", -0.0001, "0.00"}, Case{"large", 1.5e15, "1500000000000000.00"}}) {
        SCOPED_TRACE(c.name);
        BattleRow r = Row("greedy", 3, 12, 2, true, 61.25);
        r.coinsBefore = c.coins;
        r.stalled = true;
        r.adsWatched = 4;
        const std::string line = CsvLine(r);
        // The commas on both sides make the match cover a whole field, so a longer number that
        // merely contains the expected digits does not pass.
        EXPECT_NE(line.find("," + std::string(c.expectText) + ","), std::string::npos) << line;
        // The header goes in ahead of the row, and exactly one row must come out, so ReadCsv has
        // to skip the header without counting it as a battle.
        std::istringstream in(CsvHeader() + "\n" + line + "\n");
        std::vector<BattleRow> rows;
        std::string error;
        ASSERT_TRUE(ReadCsv(in, rows, error)) << error;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(CsvLine(rows[0]), line) << "a row read back writes the same bytes";
        EXPECT_TRUE(rows[0].stalled);
        EXPECT_EQ(rows[0].levels, "m2 s1");
    }
}

TEST(SimCsv, RefusesALineThatIsNotABattle) {
    for (const char* bad : {"t,greedy,1", "t,greedy,x,7,1,1,1,0,0,0,0,0,m1,0,0,0,0,0,0",
                            "t,greedy,1,7,1,1,1,0,0,0,0,0,m1,0,0,0,0,0,0,extra"}) {
        std::istringstream in(std::string(bad) + "\n");
        std::vector<BattleRow> rows;
        std::string error;
        EXPECT_FALSE(ReadCsv(in, rows, error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

TEST(SimReport, FirstTryRateAttemptsWallsAndStalls) {
    // Three games of one strategy over stages 1 to 3.
    std::vector<BattleRow> rows = {
        // run 0: every stage at the first try
        Row("greedy", 0, 1, 1, true, 1),
        Row("greedy", 0, 2, 1, true, 2),
        Row("greedy", 0, 3, 1, true, 3),
        // run 1: stage 2 at the third try
        Row("greedy", 1, 1, 1, true, 1),
        Row("greedy", 1, 2, 1, false, 2),
        Row("greedy", 1, 2, 2, false, 3),
        Row("greedy", 1, 2, 3, true, 4),
        Row("greedy", 1, 3, 1, true, 5),
        // run 2: stalls on stage 2, broke after each defeat (coins below the price)
        Row("greedy", 2, 1, 1, true, 1),
        Row("greedy", 2, 2, 1, false, 2, 50),
        Row("greedy", 2, 2, 2, false, 3, 60),
        Row("greedy", 2, 2, 3, false, 4, 70),
    };
    // The stall is marked on the last battle of the game, here run 2's third defeat on stage 2.
    // That single row yields one stalled game, the 1 at index 1 of `stalls`, and leaves two games
    // that reached the end.
    rows.back().stalled = true;
    ReportOptions o;
    o.stages = 3;
    auto figures = ComputeFigures(rows, o);
    ASSERT_EQ(figures.size(), 1u);
    // This refers to the figures made with the first options. The later ComputeFigures calls
    // return fresh results, so changing `o` does not alter `f`.
    const StrategyFigures& f = figures[0];
    EXPECT_EQ(f.games, 3);
    EXPECT_EQ(f.battles, 12);
    EXPECT_EQ(f.stalled, 1);
    EXPECT_EQ(f.reachedEnd, 2);
    // The per-stage vectors are indexed by stage minus one. Run 2 never gets past stage 2, so
    // stage 3 was played by two games, and its first-try rate is 2 of 2, not 2 of 3.
    EXPECT_EQ(f.played, (std::vector<int>{3, 3, 2}));
    EXPECT_DOUBLE_EQ(f.firstTryWin[0], 1.0);
    EXPECT_DOUBLE_EQ(f.firstTryWin[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(f.firstTryWin[2], 1.0);
    // Attempts on stage 2: 1, 3 and 3 (the stalled game's three tries).
    EXPECT_DOUBLE_EQ(f.attemptsP50[1], 3);
    EXPECT_DOUBLE_EQ(f.attemptsP95[1], 3);
    EXPECT_DOUBLE_EQ(f.attemptsP50[0], 1);
    EXPECT_EQ(f.stalls, (std::vector<int>{0, 1, 0}));
    // Only run 2 counts here: its defeats leave 50, 60 and 70 coins against a price of 100. Run 1
    // also loses twice on stage 2, but keeps the default 1000 coins each time.
    EXPECT_EQ(f.longestUnaffordableDefeats, 3);
    EXPECT_EQ(f.longestUnaffordableStage, 2);
    EXPECT_EQ(f.unaffordableDefeats, (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(f.gamesOverBrokeLimit, 0) << "three in a row is still within the limit";
    EXPECT_TRUE(f.walls.empty()) << "a third is above the 30 percent line";
    // The limit is inclusive, so a streak of three passes it only once it drops to 2.
    o.brokeLimit = 2;
    EXPECT_EQ(ComputeFigures(rows, o)[0].gamesOverBrokeLimit, 1);
    // The rate of 1/3 on stage 2 now lies below the line of 0.5, while stages 1 and 3 stay at 1.0.
    // `walls` holds stage numbers, not indexes, hence 2.
    o.wallRate = 0.5;
    EXPECT_EQ(ComputeFigures(rows, o)[0].walls, (std::vector<int>{2}));
}

TEST(SimReport, AnAffordableDefeatEndsTheBrokeRun) {
    std::vector<BattleRow> rows = {
        Row("saver", 0, 5, 1, false, 1, 50),  Row("saver", 0, 5, 2, false, 2, 50),
        Row("saver", 0, 5, 3, false, 3, 150),  // could buy again here
        Row("saver", 0, 5, 4, false, 4, 50),  Row("saver", 0, 5, 5, true, 5, 50),
    };
    ReportOptions o;
    o.stages = 5;
    // The defeats leave 50, 50, 150 and 50 coins against a price of 100, which gives streaks of
    // two and one. Adding up the unaffordable defeats without the reset at 150 would give 3.
    EXPECT_EQ(ComputeFigures(rows, o)[0].longestUnaffordableDefeats, 2);
}

TEST(SimReport, ADefeatThatAddsNoCoinsIsFlat) {
    struct Case {
        const char* name;
        bool won;
        double before, after;
        int flat;
    };
    for (const Case& c :
         {Case{"a defeat's share", false, 500, 520, 0},
          Case{"balance at its cap", false, 1e15, 1e15, 1}, Case{"nothing hit", false, 40, 40, 1},
          Case{"a victory is never flat", true, 500, 500, 0}}) {
        SCOPED_TRACE(c.name);
        BattleRow r = Row("saver", 0, 40, 1, c.won, 1, c.after);
        // Replaces the 500 coins that Row always sets, since flatness is judged by comparing the
        // balance before and after the battle.
        r.coinsBefore = c.before;
        ReportOptions o;
        EXPECT_EQ(ComputeFigures({r}, o)[0].flatDefeats, c.flat);
    }
}

TEST(SimReport, TwoTuningsGetAPanelEachAndTheReportNeedsNothingOnline) {
    std::vector<BattleRow> rows = {Row("greedy", 0, 1, 1, true, 1),
                                   Row("greedy", 0, 2, 1, true, 2)};
    // Same strategy, run and stage as the first row, with only the tuning changed, so two figures
    // can result only if the tuning is part of the grouping.
    BattleRow b = rows[0];
    b.tuning = "other";
    rows.push_back(b);
    ReportOptions o;
    o.stages = 2;
    auto figures = ComputeFigures(rows, o);
    ASSERT_EQ(figures.size(), 2u);
    const std::string html = HtmlReport(figures, o, rows.size());
    // The trailing `<` pins the end of the title, so the tuning `t` cannot be matched by a longer
    // name that begins with the same letter.
    EXPECT_NE(html.find("first-try win rate - t<"), std::string::npos);
    EXPECT_NE(html.find("first-try win rate - other<"), std::string::npos);
    // Nothing is loaded from elsewhere: no scripts, style sheets, pictures or fonts.
    for (const char* outside : {"<script", "<link", " src=", " href=", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    EXPECT_NE(html.find("defeats before a unit is affordable - t<"), std::string::npos);
    // Counts of games are whole: the stall plot's axis has no tick between 0 and 1.
    const size_t stalls = html.find("stalled games per stage - t<");
    ASSERT_NE(stalls, std::string::npos);
    // Cuts out the text from this title to the next closing svg tag, so ticks of other plots
    // cannot satisfy or spoil the two checks. No row here is stalled, yet the axis must still
    // reach 1.
    const std::string plot = html.substr(stalls, html.find("</svg>", stalls) - stalls);
    EXPECT_NE(plot.find(">1</text>"), std::string::npos);
    EXPECT_EQ(plot.find(">0.2</text>"), std::string::npos);
    EXPECT_NE(SummaryTable(figures, o).find("over 3"), std::string::npos);
}

}  // namespace
}  // namespace ma::sim
