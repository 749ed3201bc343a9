#pragma once
// What the balance simulator plays and what it writes down: strategies, one game's set-up,
// one battle's row of the CSV.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ma::sim {

enum class Strategy { Greedy, FrontLine, Saver, AdWatcher, Random };

inline const std::vector<Strategy>& AllStrategies() {
    static const std::vector<Strategy> all = {Strategy::Greedy, Strategy::FrontLine,
                                              Strategy::Saver, Strategy::AdWatcher,
                                              Strategy::Random};
    return all;
}
std::string StrategyName(Strategy s);
std::optional<Strategy> ParseStrategy(const std::string& name);

/// One game to play: which bot, from which start, how far.
struct GamePlan {
    std::string tuning = "shipped";
    Strategy strategy = Strategy::Greedy;
    int run = 0;         ///< index of the game within its strategy
    uint64_t seed = 1;   ///< the game's own seed (the engine's and the bot's)
    int toStage = 60;    ///< stop once this stage (1-based) is won; 0: no stage limit
    int maxBattles = 0;  ///< stop after this many battles; 0: no battle limit
    /// A stage still lost after this many tries stops the game there: the run stalled.
    int maxAttempts = 25;
    /// Keys of a save to start from (the driver's prefs object); empty: a fresh install.
    std::string savePrefs;
    /// Leave out the work that only feeds the picture (damage numbers and the like): nobody
    /// looks at a simulated game, and the battles come out the same either way.
    bool nothingDrawn = true;
};

/// One battle, as a CSV row.
struct BattleRow {
    std::string tuning;
    int run = 0;
    std::string strategy;
    uint64_t seed = 0;
    int stage = 0;    ///< 1-based
    int attempt = 0;  ///< 1 for the first try of the stage
    bool won = false;
    double coinsBefore = 0;  ///< balance when Fight was pressed
    double coinsAfter = 0;   ///< balance when the next set-up begins
    double priceRange = 0;   ///< price id 0 at Fight
    double priceMelee = 0;   ///< price id 1 at Fight
    int units = 0;
    std::string levels;  ///< unit ids on the board, highest first, joined by spaces
    int armyPower = 0;
    int enemyPower = 0;
    double battleSeconds = 0;  ///< from Fight to the decision, game seconds
    double playSeconds = 0;    ///< game seconds since install when Fight was pressed
    int adsWatched = 0;        ///< rewarded ads watched since the previous battle
    bool stalled = false;      ///< the game stopped here after its last allowed try
};

/// How one game ended.
struct GameOutcome {
    int battles = 0;
    int stageReached = 1;  ///< the stage being played when the game stopped (1-based)
    bool stalled = false;
    std::string error;  ///< empty unless the bot could not go on (the game refused a step)
};

}  // namespace ma::sim
