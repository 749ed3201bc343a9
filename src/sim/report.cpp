/*
 * Turns the battle rows of a simulation into a report: a merged CSV, a plain text table and an
 * HTML page with inline SVG plots. BuildReport drives it, reading and sorting the rows, letting
 * ComputeFigures reduce them to one set of figures per tuning and strategy, and handing those to
 * SummaryTable and HtmlReport. For each plot HtmlReport builds a Chart per tuning, widens them to
 * one y range and draws them with Svg. NaN marks a stage without data all the way through:
 * Percentile returns it, plots leave a gap for it and Num prints a dash. The figures hold one
 * entry per stage, so the same ReportOptions must serve the computing and the printing.
 */
#include "sim/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "sim/csv.h"

namespace ma::sim {

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Linear-interpolated percentile (q in [0, 1]); NaN for no values.
double Percentile(std::vector<double> v, double q) {
    // Without this check, v.size() - 1 would wrap around to a huge index.
    if (v.empty()) return kNaN;
    // The vector is passed by value, so sorting here leaves the caller's order alone.
    std::sort(v.begin(), v.end());
    // The position falls between two sorted values. For {1, 2, 4, 8} and q = 0.95 it is 2.85, so
    // the result lies 85 % of the way from 4 to 8, which is 7.4.
    const double pos = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos));
    // The cap matters at q = 1 and for a single value, where lo is already the last index.
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// Rounds to the given number of decimals, none by default. Callers that append "%" to the result
// test for NaN first where it can occur, or they would print "-%".
std::string Num(double v, int decimals = 0) {
    if (std::isnan(v)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Makes text fit for HTML and SVG, in element content and in double-quoted attributes. Each input
// character is looked at once, so the "&" of an entity just added is not escaped again.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '&')
            o += "&amp;";
        else if (c == '"')
            o += "&quot;";
        else
            o += c;
    }
    return o;
}

// Gives a strategy the same line colour in every chart, so that it can be followed down the page.
// Names not listed here share one grey and can't be told apart by colour. The result goes into SVG
// attributes without escaping, so keep it a plain colour value.
const char* StrategyColor(const std::string& s) {
    if (s == "greedy") return "#1f77b4";
    if (s == "front-line") return "#d62728";
    if (s == "saver") return "#2ca02c";
    if (s == "ad-watcher") return "#9467bd";
    if (s == "random") return "#ff7f0e";
    return "#555555";
}

// Plots ---------------------------------------------------------------------------------------

struct Series {
    // The chart builders fill this struct by position, so a new field belongs at the end or every
    // initialiser below has to change.
    std::string name;
    std::string color;
    bool dashed = false;
    std::vector<double> y;  ///< index i is x = i + 1; NaN leaves a gap
};

// What Svg needs to draw one plot. The builders set title and yLabel by position and leave the
// rest at these defaults, so those two must stay first.
struct Chart {
    std::string title;
    std::string yLabel;
    bool logY = false;
    double yMin = 0, yMax = 1;  ///< when not set from the data (yAuto false)
    bool yAuto = true;
    bool percent = false;
    std::vector<double> refLines;  ///< horizontal lines (e.g. the 30 % wall)
    std::vector<Series> series;
    // Svg piles the series of a stage on top of each other, so a fixed yMax has to cover their sum
    // and not just the largest single value.
    bool bars = false;   ///< draw the series as grouped bars (counts)
    bool whole = false;  ///< counts: ticks on whole numbers only
};

/// The step between ticks of a count axis: a whole number, at most about five ticks.
double WholeStep(double span) {
    // A span of 12 gives ceil(2.4) = 3, so ticks at 0, 3, 6, 9 and 12. The floor of 1 keeps short
    // axes from getting fractional ticks.
    return std::max(1.0, std::ceil(span / 5));
}

/// The y range a chart shows: its own when fixed, else one that holds every value (decades on
/// a log scale, a round top otherwise).
std::pair<double, double> YRange(const Chart& c) {
    // Svg calls this for its axis and HtmlReport calls it to find a range that several charts can
    // share. Reference lines are not taken into account.
    double lo = c.yMin, hi = c.yMax;
    if (!c.yAuto) return {lo, hi};
    // Starting from an inverted infinite range lets the first usable value set both ends. If there
    // is none, lo stays infinite, which the check after the loop relies on. Values of zero or less
    // are skipped on a log scale because they have no logarithm.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto& s : c.series)
        for (double v : s.y)
            if (!std::isnan(v) && (!c.logY || v > 0)) lo = std::min(lo, v), hi = std::max(hi, v);
    // With no usable value the chart still needs a valid axis: 1 to 10 on a log scale, 0 to 1
    // otherwise.
    if (!std::isfinite(lo)) lo = c.logY ? 1 : 0, hi = c.logY ? 10 : 1;
    if (c.logY) {
        // Widens to whole decades, so values from 30 to 4500 give 10 to 10000.
        lo = std::pow(10, std::floor(std::log10(lo)));
        hi = std::pow(10, std::ceil(std::log10(hi)));
        // When every value is the same power of ten, both ends land on it. One more decade keeps
        // Svg from dividing by zero.
        if (hi <= lo) hi = lo * 10;
    } else {
        // A linear axis includes zero, so heights can be compared by eye.
        lo = std::min(0.0, lo);
        // Happens when all values are zero. The range must not be empty, as Svg divides by hi -
        // lo.
        if (hi <= lo) hi = lo + 1;
        if (c.whole) {
            const double step = WholeStep(hi - lo);
            // Rounds the top up to a multiple of the step. A span of 7 has step 2 and becomes 0 to
            // 8, and Svg, calling WholeStep on the widened span of 8, gets the same step of 2
            // again, so the last tick meets the top edge.
            return {lo, lo + step * std::ceil((hi - lo) / step)};
        }
        // A round top: 1, 2 or 5 times a power of ten.
        double mag = std::pow(10, std::floor(std::log10(hi)));
        // For hi = 37 the power of ten is 10, and the first candidate that reaches 37 is 5 x 10 =
        // 50. The 10.0 covers values above five times the power, such as 70, which goes to 100.
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * mag >= hi) {
                hi = m * mag;
                break;
            }
    }
    return {lo, hi};
}

// Draws one chart as a standalone svg element. Later elements cover earlier ones, so grid, frame
// and reference lines are written before the data. The stage count divides the plot width and must
// be above zero.
std::string Svg(const Chart& c, int stages) {
    // The legend stands to the right of the plot, clear of the lines.
    const double W = 700, H = 300, L = 62, R = 150, T = 28, B = 40;
    // The plot area is what the margins leave: 700 - 62 - 150 = 488 wide and 300 - 28 - 40 = 232
    // high.
    const double pw = W - L - R, ph = H - T - B;
    auto [lo, hi] = YRange(c);
    // Each stage owns an equal slot and is drawn at its middle, hence the 0.5. With 100 stages a
    // slot is 4.88 wide and stage 1 sits at 62 + 2.44 = 64.44.
    auto X = [&](double x) { return L + (x - 0.5) / stages * pw; };
    // Maps a value to its share of the axis, measured between logarithms on a log scale, so
    // callers must not pass zero or less there.
    auto Y = [&](double y) {
        double t = c.logY ? (std::log10(y) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                          : (y - lo) / (hi - lo);
        // SVG counts y downwards, so the share is inverted: lo lands at 260 and hi at 28. The
        // clamp pins values outside the range to the edge of the plot.
        return T + ph * (1 - std::clamp(t, 0.0, 1.0));
    };
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << " " << H << "\" font-family=\"sans-serif\" font-size=\"11\">";
    o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>";
    o << "<text x=\"" << L << "\" y=\"16\" font-size=\"13\" font-weight=\"bold\">"
      << Escape(c.title) << "</text>";
    // Grid and y labels.
    std::vector<double> ticks;
    if (c.logY) {
        // YRange gives whole decades here, so rounding only removes the floating-point error of
        // the logarithm.
        const int decades = static_cast<int>(std::lround(std::log10(hi / lo)));
        // Skips decades on tall axes so the labels don't crowd: up to 7 decades every one has a
        // tick, with 8 to 14 every second one, since (8 + 6) / 7 is 2.
        const double stride = std::pow(10, std::max(1, (decades + 6) / 7));
        // Repeated multiplication can drift slightly above hi. The small slack keeps the top tick,
        // and the 1e-9 of the count axis does the same for addition.
        for (double v = lo; v <= hi * 1.0001; v *= stride) ticks.push_back(v);
    } else if (c.whole) {
        const double step = WholeStep(hi - lo);
        for (double v = lo; v <= hi + 1e-9; v += step) ticks.push_back(v);
    } else {
        // Six ticks split the range into fifths, so 0 to 50 is labelled in tens.
        for (int i = 0; i <= 5; ++i) ticks.push_back(lo + (hi - lo) * i / 5);
    }
    // Shortens labels to fit the left margin. Percent charts hold shares from 0 to 1 and are
    // scaled here, not in their data.
    auto tickText = [&](double v) {
        if (c.percent) return Num(v * 100) + "%";
        if (c.logY) {
            // The largest thresholds come first, as the first match returns: 2e6 becomes "2M" and
            // 1e12 becomes "1e12".
            if (v >= 1e12) return "1e" + Num(std::log10(v));
            if (v >= 1e9) return Num(v / 1e9) + "B";
            if (v >= 1e6) return Num(v / 1e6) + "M";
            if (v >= 1e3) return Num(v / 1e3) + "K";
            return Num(v, v < 1 ? 1 : 0);
        }
        // A narrow range has fractional ticks, such as 0.4 on an axis from 0 to 2, which would all
        // look alike without a decimal. Count axes have whole ticks and need none.
        return Num(v, (hi - lo) < 5 && !c.whole ? 1 : 0);
    };
    for (double v : ticks) {
        o << "<line x1=\"" << L << "\" x2=\"" << L + pw << "\" y1=\"" << Y(v) << "\" y2=\"" << Y(v)
          << "\" stroke=\"#e4e4e4\"/>";
        o << "<text x=\"" << L - 6 << "\" y=\"" << Y(v) + 4 << "\" text-anchor=\"end\">"
          << tickText(v) << "</text>";
    }
    for (int s = 10; s <= stages; s += 10) {
        o << "<line x1=\"" << X(s) << "\" x2=\"" << X(s) << "\" y1=\"" << T << "\" y2=\"" << T + ph
          << "\" stroke=\"#eeeeee\"/>";
    }
    // The first step is 9 and the later ones 10, which labels stages 1, 10, 20, 30 and so on, in
    // line with the vertical grid lines.
    for (int s = 1; s <= stages; s += (s == 1 ? 9 : 10))
        o << "<text x=\"" << X(s) << "\" y=\"" << T + ph + 14 << "\" text-anchor=\"middle\">" << s
          << "</text>";
    o << "<text x=\"" << L + pw / 2 << "\" y=\"" << H - 6
      << "\" text-anchor=\"middle\">stage</text>";
    o << "<text transform=\"translate(12," << T + ph / 2
      << ") rotate(-90)\" text-anchor=\"middle\">" << Escape(c.yLabel) << "</text>";
    o << "<rect x=\"" << L << "\" y=\"" << T << "\" width=\"" << pw << "\" height=\"" << ph
      << "\" fill=\"none\" stroke=\"#999\"/>";
    for (double r : c.refLines)
        o << "<line x1=\"" << L << "\" x2=\"" << L + pw << "\" y1=\"" << Y(r) << "\" y2=\"" << Y(r)
          << "\" stroke=\"#000\" stroke-width=\"1\" stroke-dasharray=\"2,3\"/>";
    if (c.bars) {
        // Stacked: one bar per stage, a segment per series.
        const double slot = pw / stages;
        // Bars start from a base of 0, so a bar chart needs a linear axis that begins at zero.
        for (size_t i = 0; i < static_cast<size_t>(stages); ++i) {
            double base = 0;
            for (const auto& sr : c.series) {
                // A series may be shorter than the stage count; the missing stages are treated as
                // no data.
                double v = i < sr.y.size() ? sr.y[i] : kNaN;
                if (std::isnan(v) || v <= 0) continue;
                // The bar takes the middle 80 % of its slot, which centres it on X(i + 1), where
                // the stage label stands.
                const double x = L + slot * static_cast<double>(i) + slot * 0.1;
                // The rectangle starts at its upper edge, the Y of the sum so far plus this value,
                // and reaches down to the segment below.
                o << "<rect x=\"" << x << "\" y=\"" << Y(base + v) << "\" width=\"" << slot * 0.8
                  << "\" height=\"" << Y(base) - Y(base + v) << "\" fill=\"" << sr.color << "\"/>";
                base += v;
            }
        }
    } else {
        for (const auto& s : c.series) {
            std::string d;
            // Tells whether the previous point was drawn. If it was, the path goes on with a line
            // (L); otherwise it starts anew with a move (M), so a gap is never bridged.
            bool pen = false;
            for (size_t i = 0; i < s.y.size() && static_cast<int>(i) < stages; ++i) {
                double v = s.y[i];
                // Zero or less can't be placed on a log axis, so it breaks the line just as
                // missing data does.
                if (std::isnan(v) || (c.logY && v <= 0)) {
                    pen = false;
                    continue;
                }
                char buf[64];
                std::snprintf(buf, sizeof buf, "%c%.1f %.1f ", pen ? 'L' : 'M',
                              X(static_cast<double>(i + 1)), Y(v));
                d += buf;
                pen = true;
            }
            // A series without a single point gets no path but keeps its legend entry.
            if (d.empty()) continue;
            o << "<path d=\"" << d << "\" fill=\"none\" stroke=\"" << s.color
              << "\" stroke-width=\"1.6\"" << (s.dashed ? " stroke-dasharray=\"5,3\"" : "") << "/>";
        }
    }
    // Legend.
    double lx = L + pw + 10, ly = T + 10;
    for (const auto& s : c.series) {
        // An empty name keeps a curve out of the legend, for one that shares the entry of its
        // partner.
        if (s.name.empty()) continue;
        o << "<line x1=\"" << lx << "\" x2=\"" << lx + 18 << "\" y1=\"" << ly - 4 << "\" y2=\""
          << ly - 4 << "\" stroke=\"" << s.color << "\" stroke-width=\"" << (c.bars ? 6 : 2) << "\""
          << (s.dashed ? " stroke-dasharray=\"5,3\"" : "") << "/>";
        o << "<text x=\"" << lx + 22 << "\" y=\"" << ly << "\">" << Escape(s.name) << "</text>";
        ly += 13;
    }
    o << "</svg>";
    return o.str();
}

/// The longest run of unaffordable defeats and its stage, as "4 (st 40)".
std::string BrokeText(const StrategyFigures& f) {
    // A stage of 0 means that no such run was recorded, so the count stands alone.
    if (!f.longestUnaffordableStage) return std::to_string(f.longestUnaffordableDefeats);
    return std::to_string(f.longestUnaffordableDefeats) + " (st " +
           std::to_string(f.longestUnaffordableStage) + ")";
}

}  // namespace

// Reduces the rows to one StrategyFigures per pair of tuning and strategy, ordered by tuning and
// then strategy because the map is sorted by that key. Runs of defeats are counted over
// neighbouring rows of a game, so the rows of each run must arrive in the order they were played.
// Every per-stage vector ends up with options.stages entries, where index 0 is stage 1.
std::vector<StrategyFigures> ComputeFigures(const std::vector<BattleRow>& rows,
                                            const ReportOptions& options) {
    // Group rows by tuning, strategy and run, keeping the order they were played in.
    std::map<std::pair<std::string, std::string>, std::map<int, std::vector<const BattleRow*>>> g;
    // The groups point into the caller's vector instead of copying rows, which holds as long as
    // rows doesn't change during this function.
    for (const auto& r : rows) g[{r.tuning, r.strategy}][r.run].push_back(&r);
    const int n = options.stages;
    std::vector<StrategyFigures> out;
    for (auto& [key, runs] : g) {
        StrategyFigures f;
        f.tuning = key.first;
        f.strategy = key.second;
        f.games = static_cast<int>(runs.size());
        f.played.assign(static_cast<size_t>(n), 0);
        f.stalls.assign(static_cast<size_t>(n), 0);
        f.unaffordableDefeats.assign(static_cast<size_t>(n), 0);
        std::vector<int> firstWins(static_cast<size_t>(n), 0);
        std::vector<std::vector<double>> attempts(static_cast<size_t>(n)),
            coins(static_cast<size_t>(n)), p0(static_cast<size_t>(n)), p1(static_cast<size_t>(n)),
            minutes(static_cast<size_t>(n)), army(static_cast<size_t>(n)),
            enemy(static_cast<size_t>(n));
        for (auto& [run, list] : runs) {
            f.battles += static_cast<int>(list.size());
            std::map<int, int> tries;
            // The first is the current run of defeats that left nothing affordable, the second the
            // longest such run in this game. Both start afresh per game, so a run never carries
            // over from one game to the next.
            int unaffordable = 0, longestHere = 0;
            bool stalled = false;
            int lastWon = 0;
            for (const BattleRow* r : list) {
                f.adsWatched += r->adsWatched;
                // For a stage outside 1 to n this index is out of range, so each use of it stands
                // behind a check of the stage.
                const size_t s = static_cast<size_t>(r->stage - 1);
                // Keeps the highest attempt number per stage, so a game adds one value per stage
                // to the attempts percentiles, however many battles it fought there.
                tries[r->stage] = std::max(tries[r->stage], r->attempt);
                if (r->won) lastWon = std::max(lastWon, r->stage);
                // Only the first try feeds the per-stage samples. Otherwise a game that retried a
                // stage ten times would weigh ten times as much in the medians.
                if (r->stage >= 1 && r->stage <= n && r->attempt == 1) {
                    ++f.played[s];
                    if (r->won) ++firstWins[s];
                    coins[s].push_back(r->coinsBefore);
                    p0[s].push_back(r->priceRange);
                    p1[s].push_back(r->priceMelee);
                    minutes[s].push_back(r->playSeconds / 60.0);
                    army[s].push_back(r->armyPower);
                    enemy[s].push_back(r->enemyPower);
                }
                // A stage is left only by winning it, so a run of defeats is one stage's.
                if (!r->won) {
                    // The cheaper of the two units decides. With 80 coins and prices of 100 and
                    // 120 the run grows by one; with exactly 100 the unit can be bought and the
                    // run ends.
                    if (r->coinsAfter < std::min(r->priceRange, r->priceMelee))
                        ++unaffordable;
                    else
                        unaffordable = 0;
                    // An unchanged balance counts as flat too, not only a smaller one.
                    if (!(r->coinsAfter > r->coinsBefore)) ++f.flatDefeats;
                    longestHere = std::max(longestHere, unaffordable);
                    // The strict comparison keeps the stage where the longest run was reached
                    // first when a later one only equals it.
                    if (unaffordable > f.longestUnaffordableDefeats)
                        f.longestUnaffordableDefeats = unaffordable,
                        f.longestUnaffordableStage = r->stage;
                    if (r->stage >= 1 && r->stage <= n)
                        f.unaffordableDefeats[s] = std::max(f.unaffordableDefeats[s], unaffordable);
                } else {
                    unaffordable = 0;
                }
                // The per-stage count goes up for each stalled row, while the flag makes the whole
                // game count once below.
                if (r->stalled && r->stage >= 1 && r->stage <= n) {
                    ++f.stalls[s];
                    stalled = true;
                }
            }
            // Added after the game's last row, when the highest attempt numbers are final. Stages
            // that were never won are included with the tries they got.
            for (auto& [stage, t] : tries)
                if (stage >= 1 && stage <= n) attempts[static_cast<size_t>(stage - 1)].push_back(t);
            if (stalled) ++f.stalled;
            // A run equal to the limit is still within it: with a limit of 5, a longest run of 5
            // doesn't count and one of 6 does.
            if (longestHere > options.brokeLimit) ++f.gamesOverBrokeLimit;
            if (lastWon >= n) ++f.reachedEnd;
        }
        for (int i = 0; i < n; ++i) {
            const size_t s = static_cast<size_t>(i);
            // A stage nobody played gets NaN instead of 0, so it isn't mistaken for one that was
            // always lost.
            f.firstTryWin.push_back(f.played[s] ? static_cast<double>(firstWins[s]) / f.played[s]
                                                : kNaN);
            f.attemptsP50.push_back(Percentile(attempts[s], 0.5));
            f.attemptsP95.push_back(Percentile(attempts[s], 0.95));
            f.coinP50.push_back(Percentile(coins[s], 0.5));
            f.coinP05.push_back(Percentile(coins[s], 0.05));
            f.coinP95.push_back(Percentile(coins[s], 0.95));
            f.priceRangeP50.push_back(Percentile(p0[s], 0.5));
            f.priceMeleeP50.push_back(Percentile(p1[s], 0.5));
            f.minutesP50.push_back(Percentile(minutes[s], 0.5));
            f.minutesP95.push_back(Percentile(minutes[s], 0.95));
            f.armyP50.push_back(Percentile(army[s], 0.5));
            f.enemyP50.push_back(Percentile(enemy[s], 0.5));
            // Wall numbers are stages counted from 1. Stage 1 can be among them, and both reports
            // leave it out when they print the list.
            if (f.played[s] && f.firstTryWin.back() < options.wallRate) f.walls.push_back(i + 1);
        }
        out.push_back(std::move(f));
    }
    return out;
}

// Builds the fixed-width text table. The header and the row format use the same column widths, so
// change them together.
std::string SummaryTable(const std::vector<StrategyFigures>& figures, const ReportOptions& o) {
    std::ostringstream t;
    char line[512];
    const std::string over = "over " + std::to_string(o.brokeLimit);
    std::snprintf(line, sizeof line,
                  "%-12s %-11s %5s %7s %7s %7s %9s %13s %-22s %11s %6s %5s %9s\n", "tuning",
                  "strategy", "games", "battles", "to end", "stalled", "1st-try", "worst stage",
                  "walls (<30% 1st try)", "broke", over.c_str(), "flat", "ads/game");
    t << line;
    for (const auto& f : figures) {
        int wins = 0, played = 0;
        // Starts above any possible rate, so the first stage that qualifies replaces it. If none
        // does, worstStage stays 0.
        double worst = 2;
        int worstStage = 0;
        for (size_t i = 0; i < f.firstTryWin.size(); ++i) {
            if (!f.played[i]) continue;
            played += f.played[i];
            // Gets the number of wins back from the stored rate. Rounding is needed because 7 / 24
            // times 24 may come out just below 7, and a plain cast would make that 6.
            wins += static_cast<int>(std::lround(f.firstTryWin[i] * f.played[i]));
            // Index 2 is stage 3, so the first two stages don't count for the worst. At equal
            // rates the earlier stage is kept.
            if (i >= 2 && f.firstTryWin[i] < worst)
                worst = f.firstTryWin[i], worstStage = static_cast<int>(i + 1);
        }
        std::string walls;
        for (int w : f.walls) {
            if (w <= 1) continue;  // the first lesson is lost on purpose
            walls += (walls.empty() ? "" : " ") + std::to_string(w);
        }
        if (walls.empty()) walls = "none";
        // Cuts the list to the 22 characters of its column: 19 of the list and three dots.
        if (walls.size() > 22) walls = walls.substr(0, 19) + "...";
        char worstText[32];
        std::snprintf(worstText, sizeof worstText, "%d (%.0f%%)", worstStage,
                      worstStage ? worst * 100 : 0.0);
        std::snprintf(line, sizeof line,
                      "%-12s %-11s %5d %7d %7d %7d %8.0f%% %13s %-22s %11s %6d %5d %9.1f\n",
                      f.tuning.c_str(), f.strategy.c_str(), f.games, f.battles, f.reachedEnd,
                      f.stalled, played ? 100.0 * wins / played : 0.0, worstText, walls.c_str(),
                      BrokeText(f).c_str(), f.gamesOverBrokeLimit, f.flatDefeats,
                      f.games ? double(f.adsWatched) / f.games : 0.0);
        t << line;
    }
    t << "to end: games that won stage " << o.stages
      << "; 1st-try: share of stages won at the first try; broke: most defeats in a row at one "
         "stage with the cheaper unit still unaffordable after each (at that stage); "
      << over
      << ": games with more such defeats in a row; flat: defeats that left the balance "
         "no higher (the coins stopped growing).\n";
    return t.str();
}

// Builds the whole page as one string, with styles and plots inline, so the file needs nothing
// beside it.
std::string HtmlReport(const std::vector<StrategyFigures>& figures, const ReportOptions& o,
                       size_t rowCount) {
    // The distinct tunings in the order they first appear in figures. Each gets one chart in every
    // row of plots.
    std::vector<std::string> tunings;
    for (const auto& f : figures)
        if (std::find(tunings.begin(), tunings.end(), f.tuning) == tunings.end())
            tunings.push_back(f.tuning);
    auto forTuning = [&](const std::string& t) {
        std::vector<const StrategyFigures*> v;
        for (const auto& f : figures)
            if (f.tuning == t) v.push_back(&f);
        return v;
    };
    using Make = Chart (*)(const std::vector<const StrategyFigures*>&, const std::string&);
    // The builders are plain function pointers, so their lambdas can't capture anything, the
    // report options included. The brokeLine flag is the way around that: the loop over the rows
    // adds the limit's line after the chart is built.
    struct Row {
        std::string heading, note;
        Make make;
        bool brokeLine = false;  ///< draws the report's limit of unaffordable defeats
    };
    const std::vector<Row> rows = {
        {"First-try win rate per stage",
         "Share of games that won the stage at its first try; the dotted line is 30 %.",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"first-try win rate - " + t, "won at the first try"};
             // A rate always lies between 0 and 1, so the axis is fixed and charts of different
             // reports compare directly.
             c.yAuto = false, c.yMin = 0, c.yMax = 1, c.percent = true, c.refLines = {0.3};
             for (auto* f : fs)
                 c.series.push_back(
                     {f->strategy, StrategyColor(f->strategy), false, f->firstTryWin});
             return c;
         }},
        {"Attempts per stage",
         "Battles needed to win the stage: median (solid) and 95th percentile (dashed).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"attempts per stage - " + t, "battles"};
             for (auto* f : fs) {
                 c.series.push_back(
                     {f->strategy + " median", StrategyColor(f->strategy), false, f->attemptsP50});
                 c.series.push_back(
                     {f->strategy + " p95", StrategyColor(f->strategy), true, f->attemptsP95});
             }
             return c;
         }},
        {"Coin balance at the first try (log scale)",
         "Median balance when Fight is pressed (solid), 5th and 95th percentiles (dashed).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"coins before the fight - " + t, "coins"};
             c.logY = true;
             for (auto* f : fs) {
                 c.series.push_back({f->strategy, StrategyColor(f->strategy), false, f->coinP50});
                 c.series.push_back(
                     {f->strategy + " p5/p95", StrategyColor(f->strategy), true, f->coinP05});
                 // Left unnamed, as the "p5/p95" entry above stands for both dashed curves.
                 c.series.push_back({"", StrategyColor(f->strategy), true, f->coinP95});
             }
             return c;
         }},
        {"Unit prices (log scale)",
         "Median price at the first try: range unit (solid), melee unit (dashed).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"unit prices - " + t, "coins"};
             c.logY = true;
             for (auto* f : fs) {
                 c.series.push_back(
                     {f->strategy + " range", StrategyColor(f->strategy), false, f->priceRangeP50});
                 c.series.push_back(
                     {f->strategy + " melee", StrategyColor(f->strategy), true, f->priceMeleeP50});
             }
             return c;
         }},
        {"Army and enemy power (log scale)",
         "Median power (hit points + 4 x damage) at the first try: the board of each strategy "
         "(solid) "
         "and the stage's army (black, dashed).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"army and enemy power - " + t, "power"};
             c.logY = true;  // the ad-watcher's board is several times the others'
             for (auto* f : fs)
                 c.series.push_back({f->strategy, StrategyColor(f->strategy), false, f->armyP50});
             // Only the enemy curve of the tuning's first strategy is drawn, to show one line
             // instead of one per strategy.
             if (!fs.empty()) c.series.push_back({"enemy", "#000000", true, fs.front()->enemyP50});
             return c;
         }},
        {"Play time to reach each stage",
         "Game minutes from install to the first fight of the stage: median (solid) and 95th "
         "percentile (dashed).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"play time to reach the stage - " + t, "minutes"};
             for (auto* f : fs) {
                 c.series.push_back(
                     {f->strategy + " median", StrategyColor(f->strategy), false, f->minutesP50});
                 c.series.push_back(
                     {f->strategy + " p95", StrategyColor(f->strategy), true, f->minutesP95});
             }
             return c;
         }},
        {"Defeats in a row with nothing affordable",
         "Per stage, the most defeats in a row of any game there after each of which the cheaper "
         "unit was still out of reach; the dotted line is the most a comeback may wait.",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"defeats before a unit is affordable - " + t, "defeats (worst game)"};
             c.whole = true;
             for (auto* f : fs) {
                 Series s{f->strategy, StrategyColor(f->strategy), false, {}};
                 for (int v : f->unaffordableDefeats) s.y.push_back(v);
                 c.series.push_back(s);
             }
             return c;
         },
         true},
        {"Where runs stall",
         "Games stopped on the stage after the last allowed try, stacked by strategy (none is "
         "best).",
         [](const std::vector<const StrategyFigures*>& fs, const std::string& t) {
             Chart c{"stalled games per stage - " + t, "games"};
             c.bars = c.whole = true;
             for (auto* f : fs) {
                 Series s{f->strategy, StrategyColor(f->strategy), false, {}};
                 for (int v : f->stalls) s.y.push_back(v);
                 c.series.push_back(s);
             }
             // YRange looks at single values, but stacked bars reach up to their sum. The loop
             // therefore finds the tallest stack, with 1 as the least, for an axis that is never
             // empty.
             c.yAuto = false, c.yMin = 0, c.yMax = 1;
             // Calling front() is fine because tunings are collected from figures, so each has at
             // least one entry.
             for (size_t i = 0; i < fs.front()->stalls.size(); ++i) {
                 double sum = 0;
                 for (auto& s : c.series) sum += s.y[i];
                 c.yMax = std::max(c.yMax, sum);
             }
             // A round top, as the other plots have.
             Chart round = c;
             round.yAuto = true;
             // A throwaway copy with the tallest stack as its only value lets YRange do the
             // rounding: a stack of 7 gives a top of 8.
             round.series = {Series{"", "", false, {c.yMax}}};
             c.yMax = YRange(round).second;
             return c;
         }},
    };
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Merge Arena balance "
         "report</title><style>body{font-family:sans-serif;margin:24px;color:#222}"
         "table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;padding:3px "
         "7px;"
         "text-align:right}th{background:#f2f2f2}td.l,th.l{text-align:left}.row{display:flex;"
         "flex-wrap:wrap;gap:12px}h2{margin-top:28px;font-size:17px}p.note{color:#555;margin:4px 0 "
         "8px}</style></head><body>\n";
    h << "<h1>Merge Arena balance report</h1>\n<p>" << rowCount << " battles";
    // The timing is printed only when a run time was given.
    if (o.wallSeconds > 0)
        h << ", " << Num(o.wallSeconds, 1) << " s on " << o.jobs << " worker processes";
    h << "; tunings: ";
    for (size_t i = 0; i < tunings.size(); ++i) h << (i ? ", " : "") << Escape(tunings[i]);
    h << ".</p>\n<h2>Summary</h2>\n<table><tr><th class=\"l\">tuning</th><th "
         "class=\"l\">strategy</th>"
         "<th>games</th><th>battles</th><th>won stage "
      << o.stages
      << "</th><th>stalled</th><th>walls (first try &lt; 30%)</th><th>lowest first-try rate "
         "(stage 3+)</th><th>most defeats in a row with nothing affordable (stage)</th>"
         "<th>games with more than "
      << o.brokeLimit
      << "</th><th>defeats that left the coins flat</th><th>ads per game</th></tr>\n";
    for (const auto& f : figures) {
        std::string walls;
        for (int w : f.walls)
            if (w > 1) walls += (walls.empty() ? "" : " ") + std::to_string(w);
        double worst = 2;
        int ws = 0;
        // The same rule as in SummaryTable: stages from 3 on that were played, the earliest at
        // equal rates. Change both together, or the two reports will disagree.
        for (size_t i = 2; i < f.firstTryWin.size(); ++i)
            if (f.played[i] && f.firstTryWin[i] < worst)
                worst = f.firstTryWin[i], ws = static_cast<int>(i + 1);
        h << "<tr><td class=\"l\">" << Escape(f.tuning) << "</td><td class=\"l\">"
          << Escape(f.strategy) << "</td><td>" << f.games << "</td><td>" << f.battles << "</td><td>"
          << f.reachedEnd << "</td><td>" << f.stalled << "</td><td class=\"l\">"
          << (walls.empty() ? "none" : walls) << "</td><td>"
          << (ws ? Num(worst * 100) + "% (stage " + std::to_string(ws) + ")" : "-") << "</td><td>"
          << BrokeText(f) << "</td><td>" << f.gamesOverBrokeLimit << "</td><td>" << f.flatDefeats
          << "</td><td>" << Num(f.games ? double(f.adsWatched) / f.games : 0, 1) << "</td></tr>\n";
    }
    h << "</table>\n<p class=\"note\">A game stalls when it loses a stage at every allowed try. "
         "The comeback criterion: after a defeat with nothing affordable, something is "
         "affordable again within "
      << o.brokeLimit
      << " defeats at that stage (or the stage is won), and every defeat adds to the coins.</p>\n";
    for (const auto& r : rows) {
        h << "<h2>" << Escape(r.heading) << "</h2><p class=\"note\">" << Escape(r.note)
          << "</p><div class=\"row\">";
        // Side by side on one scale, so two tunings compare at a glance.
        std::vector<Chart> charts;
        // The first pass builds the charts of all tunings and joins their ranges, the second draws
        // them. Drawing can't start earlier, because the last tuning may still widen the axis.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& t : tunings) {
            charts.push_back(r.make(forTuning(t), t));
            if (r.brokeLine) charts.back().refLines = {static_cast<double>(o.brokeLimit)};
            auto [l, u] = YRange(charts.back());
            lo = std::min(lo, l), hi = std::max(hi, u);
        }
        for (auto& c : charts) {
            // Turning yAuto off makes YRange inside Svg return these shared bounds instead of
            // working out the chart's own.
            c.yAuto = false, c.yMin = lo, c.yMax = hi;
            h << Svg(c, o.stages);
        }
        h << "</div>\n";
    }
    // Per-stage table of the first-try rates, for reading exact numbers.
    h << "<h2>First-try win rate by stage</h2><table><tr><th>stage</th>";
    for (const auto& f : figures)
        h << "<th>" << Escape(f.tuning) << "<br>" << Escape(f.strategy) << "</th>";
    h << "</tr>\n";
    // Reads one entry per stage from each figure, so o.stages must not exceed the stage count the
    // figures were computed with.
    for (int s = 0; s < o.stages; ++s) {
        h << "<tr><td>" << s + 1 << (s % 10 == 9 ? " (boss)" : "") << "</td>";
        for (const auto& f : figures) {
            const double v = f.firstTryWin[static_cast<size_t>(s)];
            // Index 0 is stage 1, which isn't marked as a wall here either.
            const bool wall = !std::isnan(v) && v < o.wallRate && s > 0;
            // The small number in brackets is how many games played the stage, which shows how
            // much a rate rests on.
            h << "<td" << (wall ? " style=\"background:#fdd\"" : "") << ">"
              << (std::isnan(v) ? "-" : Num(v * 100) + "%") << " <small>("
              << f.played[static_cast<size_t>(s)] << ")</small></td>";
        }
        h << "</tr>\n";
    }
    h << "</table>\n</body></html>\n";
    return h.str();
}

// Returns 0 on success and 1 on failure, with the reason on err. An unreadable shard ends the run
// before anything is written, so a report never rests on part of the shards.
int BuildReport(const std::vector<std::string>& shardFiles, const ReportOptions& options,
                std::ostream& out, std::ostream& err) {
    std::vector<BattleRow> rows;
    for (const auto& f : shardFiles) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            err << "merge-arena-simulate: the shard " << f << " is missing.\n";
            return 1;
        }
        std::string error;
        if (!ReadCsv(in, rows, error)) {
            err << "merge-arena-simulate: " << f << ": " << error << '\n';
            return 1;
        }
    }
    // Must come before the CSV is written and the figures are computed, as both take the rows in
    // the order they find them.
    SortRows(rows);
    std::error_code ec;
    // With an error code this overload doesn't throw. If the directory can't be made, opening
    // battles.csv below fails and reports it.
    fs::create_directories(options.outDir, ec);
    {
        // The inner block closes the CSV before the figures are computed. Binary mode keeps the
        // line ends the same on every platform.
        std::ofstream csv(fs::path(options.outDir) / "battles.csv", std::ios::binary);
        csv << CsvHeader() << '\n';
        for (const auto& r : rows) csv << CsvLine(r) << '\n';
        // A stream stays in its failed state, so this one check also catches a failed open or an
        // earlier failed write.
        if (!csv) {
            err << "merge-arena-simulate: cannot write " << options.outDir << "/battles.csv.\n";
            return 1;
        }
    }
    auto figures = ComputeFigures(rows, options);
    // Kept as a string because the same text goes to out and to summary.txt.
    const std::string table = SummaryTable(figures, options);
    out << table;
    std::ofstream(fs::path(options.outDir) / "summary.txt", std::ios::binary) << table;
    std::ofstream html(fs::path(options.outDir) / "report.html", std::ios::binary);
    html << HtmlReport(figures, options, rows.size());
    if (!html) {
        err << "merge-arena-simulate: cannot write " << options.outDir << "/report.html.\n";
        return 1;
    }
    out << "battles: " << (fs::path(options.outDir) / "battles.csv").string()
        << "\nreport:  " << (fs::path(options.outDir) / "report.html").string() << '\n';
    return 0;
}

}  // namespace ma::sim
