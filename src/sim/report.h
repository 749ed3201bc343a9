#pragma once
// The merge step: shards of battle rows become one CSV, a summary table and one HTML report
// that opens offline (inline SVG plots, no scripts or fonts fetched).
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_types.h"

namespace ma::sim {

struct ReportOptions {
    std::string outDir;      ///< battles.csv, summary.txt and report.html go here
    double wallSeconds = 0;  ///< of the run, when known (0: not shown)
    int jobs = 0;            ///< worker processes of the run, when known
    int stages = 60;         ///< stages shown on the plots
    double wallRate = 0.30;  ///< a first-try win rate below this is a wall
    /// A player who has lost more than this many times in a row at one stage with the
    /// cheaper unit still out of reach is stuck: the comeback comes too late.
    int brokeLimit = 3;
};

/// Figures of one tuning and strategy, per stage (index 0 is stage 1).
struct StrategyFigures {
    std::string tuning, strategy;
    int games = 0, battles = 0, reachedEnd = 0, stalled = 0, adsWatched = 0;
    std::vector<int> played;          ///< games that fought the stage
    std::vector<double> firstTryWin;  ///< share of them that won it at the first try
    std::vector<double> attemptsP50, attemptsP95;
    std::vector<double> coinP50, coinP05, coinP95;  ///< balance at the first try
    std::vector<double> priceRangeP50, priceMeleeP50;
    std::vector<double> minutesP50, minutesP95;  ///< play time when the stage is first fought
    std::vector<double> armyP50, enemyP50;  ///< power (hit points + 4 x damage) at the first try
    std::vector<int> stalls;                ///< games that stalled on the stage
    /// Most consecutive defeats at one stage after each of which the cheaper unit was still
    /// not affordable, over all games: how long a comeback takes to begin.
    int longestUnaffordableDefeats = 0;
    int longestUnaffordableStage = 0;  ///< where that run was first seen (0: no such defeat)
    /// Per stage, the longest such run of any game there.
    std::vector<int> unaffordableDefeats;
    /// Games with a run longer than the report's brokeLimit.
    int gamesOverBrokeLimit = 0;
    /// Defeats after which the balance was no higher than when Fight was pressed: the coins
    /// stopped growing (the balance at its cap, or a defeat that hit nothing).
    int flatDefeats = 0;
    /// Stages (1-based) whose first-try win rate is below the wall rate.
    std::vector<int> walls;
};

/// Computes the figures of every tuning and strategy found in `rows`.
std::vector<StrategyFigures> ComputeFigures(const std::vector<BattleRow>& rows,
                                            const ReportOptions& options);

/// Reads the shards, writes battles.csv, summary.txt and report.html into options.outDir,
/// prints the summary table on `out`. Returns the exit code.
int BuildReport(const std::vector<std::string>& shardFiles, const ReportOptions& options,
                std::ostream& out, std::ostream& err);

/// The summary table as text.
std::string SummaryTable(const std::vector<StrategyFigures>& figures, const ReportOptions& o);

/// The whole HTML page.
std::string HtmlReport(const std::vector<StrategyFigures>& figures, const ReportOptions& o,
                       size_t rowCount);

}  // namespace ma::sim
