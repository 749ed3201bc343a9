#include "sim/bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/driver.h"
#include "app/game_app.h"
#include "app/game_installer.h"
#include "composition/driver_board.h"
#include "core/event_journal.h"
#include "core/static_data.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "services/local_ad_service.h"

namespace ma::sim {

BotProfile& Profile() {
    static BotProfile p;
    return p;
}

std::string StrategyName(Strategy s) {
    switch (s) {
        case Strategy::Greedy:
            return "greedy";
        case Strategy::FrontLine:
            return "front-line";
        case Strategy::Saver:
            return "saver";
        case Strategy::AdWatcher:
            return "ad-watcher";
        case Strategy::Random:
            return "random";
    }
    return "greedy";
}

std::optional<Strategy> ParseStrategy(const std::string& name) {
    for (Strategy s : AllStrategies())
        if (StrategyName(s) == name) return s;
    return std::nullopt;
}

namespace {

using Json = nlohmann::json;

/// The bot's own draws: a small generator with a fixed mapping to numbers, so a seed gives
/// the same choices on every machine and library.
class BotRandom {
public:
    explicit BotRandom(uint64_t seed) : s_(seed ^ 0x6a09e667f3bcc909ull) { next(); }
    uint64_t next() {
        uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    /// Uniform integer in [0, n).
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(unit() * n); }
    bool chance(double p) { return unit() < p; }

private:
    uint64_t s_;
};

struct Unit {
    int cell = -1;
    int id = 0;
    std::string idStr;
};

constexpr int kMaxMelee = 10;  // "m11"
constexpr int kMaxRange = 21;  // "s11"
constexpr int kCells = 15;
constexpr int kPriceRange = 0;
constexpr int kPriceMelee = 1;
/// The buy buttons by price index, as the driver names them.
const std::string kBuyButton[2] = {"HomeState/ButtonBuy[0]", "HomeState/ButtonBuy[1]"};

bool IsMelee(int id) {
    return id <= kMaxMelee;
}
bool CanMerge(int id) {
    return id != kMaxMelee && id != kMaxRange && id < 22;
}

/// Front row first (row 2 faces the enemy), centre outward; the back row the other way.
const std::vector<int> kFrontOrder = {12, 11, 13, 10, 14, 7, 6, 8, 5, 9, 2, 1, 3, 0, 4};
const std::vector<int> kBackOrder = {2, 1, 3, 0, 4, 7, 6, 8, 5, 9, 12, 11, 13, 10, 14};

/// What a strategy decides, drawn once per game from its seed.
struct Style {
    double meleeShare = 0.5;  ///< front-line: wanted share of melee units
    double reserve = 0;       ///< saver: prices' worth kept back
    int adBuysPerSetUp = 0;   ///< ad purchases when nothing is affordable
    double claimChance = 0;   ///< chance of watching the result popup's ad
    bool dragonAds = false;   ///< takes the flying creature's offer
    double buyChance = 1;     ///< random: chance of each further purchase
    double mergeChance = 1;   ///< random: chance of merging an equal pair
    int shuffleDrags = 0;     ///< random: moves of units to random cells per set-up
};

Style DrawStyle(Strategy s, BotRandom& r) {
    Style st;
    switch (s) {
        case Strategy::Greedy:
            break;
        case Strategy::FrontLine:
            st.meleeShare = r.range(0.4, 0.65);
            break;
        case Strategy::Saver:
            st.reserve = r.range(1.0, 3.0);
            break;
        case Strategy::AdWatcher:
            st.adBuysPerSetUp = 1 + r.below(3);
            st.claimChance = 1;
            st.dragonAds = true;
            break;
        case Strategy::Random:
            st.buyChance = r.range(0.5, 0.95);
            st.mergeChance = r.range(0.5, 1.0);
            st.claimChance = r.range(0.0, 0.5);
            st.adBuysPerSetUp = r.chance(0.3) ? 1 : 0;
            st.dragonAds = r.chance(0.5);
            st.shuffleDrags = r.below(3);
            break;
    }
    return st;
}

/// The refusal of a driver command: the game cannot be played on.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The fields of the driver's state snapshot a bot reads.
struct Snapshot {
    double time = 0;
    int level = 0;
    std::string mainCanvas, subCanvas;
    bool hasBattle = false;
    DriverBoard::Battle battleFields;  ///< empty lists without a battle controller

    /// The battle controller's fields; a game without one cannot be played on.
    const DriverBoard::Battle& battle() const {
        if (!hasBattle) throw Refused("the state has no battle fields");
        return battleFields;
    }
};

class Bot {
public:
    Bot(const GamePlan& plan, const std::string& remoteConfigUrl, const BattleSink& sink)
        : plan_(plan), rng_(plan.seed), sink_(sink) {
        style_ = DrawStyle(plan.strategy, rng_);
        // The process-wide registries of a game start empty, as in a new process.
        NodePaths::clear();
        EventJournal::instance().clear();
        log::clearRecent();
        auto& ads = LocalAdService::shared();
        ads.setRewardedAnswer(LocalAdService::RewardedAnswer::Earn);
        ads.setInterstitialAnswer(LocalAdService::InterstitialAnswer::Ready);
        ads.setInterstitialsShown(0);
        ads.setRewardedRequests(0);
        ads.setAppOpenShown(0);
        app::AppOptions a;
        a.headless = true;
        a.driver = true;
        a.now = DateTime::parse("2026-12-23T10:00:00");
        a.noInternetGate = true;
        a.remoteConfigUrl = remoteConfigUrl;
        // The probe asks the same local file, so the remote values are taken at boot as on a
        // connected phone, and no request leaves the machine.
        a.probeUrl = remoteConfigUrl;
        a.seed = plan.seed;
        a.seedGiven = true;
        a.nothingDrawn = plan.nothingDrawn;
        app_ = std::make_unique<app::GameApp>(a, app::gameInstaller());
        driver_ = std::make_unique<app::Driver>(*app_, in_, out_);
    }
    ~Bot() {
        if (!app_->quitted()) app_->quit();
        driver_.reset();
        app_.reset();
        NodePaths::clear();
        EventJournal::instance().clear();
    }

    GameOutcome play();

private:
    /// Times one of the driver's operations into this process's profile.
    class Timed {
    public:
        explicit Timed(double BotProfile::*bucket)
            : bucket_(bucket), t0_(std::chrono::steady_clock::now()) {}
        ~Timed() {
            auto& prof = Profile();
            ++prof.commands;
            prof.*bucket_ +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        }

    private:
        double BotProfile::*bucket_;
        std::chrono::steady_clock::time_point t0_;
    };

    /// A JSON command through the driver's text interface, as a script sends it.
    Json send(const Json& command) {
        Timed t(&BotProfile::otherSeconds);
        const std::string line = driver_->handleLine(command.dump());
        if (trace_) std::fprintf(stderr, "> %s\n< %.300s\n", command.dump().c_str(), line.c_str());
        Json reply = Json::parse(line);
        if (!reply.value("ok", false))
            throw Refused(command.dump() + " -> " + reply.value("error", std::string("?")));
        return reply;
    }
    double step(int frames) {
        Timed t(&BotProfile::stepSeconds);
        if (trace_) std::fprintf(stderr, "> step %d\n", frames);
        return driver_->stepFrames(frames);
    }
    /// The fields of the driver's state snapshot the bot reads.
    Snapshot state() {
        Timed t(&BotProfile::stateSeconds);
        Snapshot st;
        st.time = driver_->replyTime();
        st.level = StaticData::level;
        st.mainCanvas = driver_->machineState("MainCanvas");
        st.subCanvas = driver_->machineState("subCanvas");
        auto* board = app_->engine().context().find<DriverBoard>();
        st.hasBattle = board && board->battle && board->battle(st.battleFields);
        if (trace_)
            std::fprintf(stderr, "> state\n< level %d coin %.2f units %zu %s/%s\n", st.level,
                         st.battleFields.coin, st.battleFields.units.size(), st.mainCanvas.c_str(),
                         st.subCanvas.c_str());
        return st;
    }
    // Paths are views: most are literals, and a string made of one would be allocated on
    // every look.
    bool shown(std::string_view path) {
        Timed t(&BotProfile::otherSeconds);
        auto n = driver_->node(path);
        return n && n->activeInHierarchy();
    }
    /// The node's scale as the `node` reply gives it (0 when there is no such node).
    double scaleOf(std::string_view path) {
        Timed t(&BotProfile::otherSeconds);
        auto n = driver_->node(path);
        return n ? static_cast<double>(n->scale.x) : 0.0;
    }
    /// True when the press reached the node itself (a popup on top takes it otherwise).
    bool tap(std::string_view path) {
        Timed t(&BotProfile::inputSeconds);
        app::Driver::TapResult r;
        std::string error;
        if (!driver_->tap(path, r, error))
            throw Refused("tap " + std::string(path) + " -> " + error);
        if (trace_)
            std::fprintf(stderr, "> tap %.*s\n< %s\n", static_cast<int>(path.size()), path.data(),
                         r.hit.value_or("-").c_str());
        return r.hitTarget;
    }
    void drag(int from, int to) {
        // A popup that opened on a new unit lies over the board until it is closed, and the
        // flying creature takes a press that lands on it (its offer opens) like any player's.
        while (popups()) {
        }
        {
            Timed t(&BotProfile::inputSeconds);
            std::string error;
            if (trace_) std::fprintf(stderr, "> drag %d %d\n", from, to);
            if (!driver_->drag(from, to, 10, error))
                throw Refused("drag " + std::to_string(from) + " " + std::to_string(to) + " -> " +
                              error);
        }
        // A player lets go before pressing again: two presses on one unit within a fifth of
        // a second would be a double tap.
        step(15);
    }
    /// The test advertisements' answer to the next rewarded ad, as the `ads` command sets it.
    void adsEarn() {
        LocalAdService::shared().setRewardedAnswer(LocalAdService::RewardedAnswer::Earn);
    }
    int rewardedRequests() { return LocalAdService::shared().rewardedRequests(); }

    /// Both unit prices as the game reads them (the stored text, truncated; 160 when absent).
    std::pair<double, double> prices() {
        Timed t(&BotProfile::otherSeconds);
        auto read = [&](const char* key) {
            auto v = app_->engine().store().get(key);
            const std::string* text = v ? std::get_if<std::string>(&*v) : nullptr;
            if (!text) return 160.0;
            try {
                return std::trunc(std::stod(*text));
            } catch (...) {
                return 160.0;
            }
        };
        return {read("Price0"), read("Price1")};
    }
    /// The saved "Start" flag is 1 (a battle is running), as `prefs get` answers it.
    bool battleRunning() {
        Timed t(&BotProfile::otherSeconds);
        auto v = app_->engine().store().get("Start");
        if (!v) return false;
        if (auto* i = std::get_if<int32_t>(&*v)) return *i == 1;
        if (auto* f = std::get_if<float>(&*v)) return *f == 1.0f;
        return false;
    }

    static std::vector<Unit> board(const Snapshot& st) {
        std::vector<Unit> out;
        for (const auto& u : st.battleFields.units) out.push_back({u.cell, u.id, u.idStr});
        return out;
    }

    bool popups();
    void tutorial(const Snapshot& st);
    void setUp();
    bool buyOnce(const Snapshot& st, std::pair<double, double> prices, bool allowAd);
    bool mergeOnce(bool randomPair);
    void mergeAll();
    void arrangeFrontLine();
    void shuffle();
    void fight(const Snapshot& st);
    void result(const Snapshot& st);
    void finishPending(double coinNow);

    GamePlan plan_;
    bool trace_ = std::getenv("MA_SIM_TRACE") != nullptr;
    BotRandom rng_;
    Style style_;
    const BattleSink& sink_;
    std::istringstream in_;
    std::ostringstream out_;
    std::unique_ptr<app::GameApp> app_;
    std::unique_ptr<app::Driver> driver_;

    std::optional<BattleRow> pending_;
    int lastRequests_ = 0;
    int tries_ = 0;
    int triesStage_ = -1;
    int battles_ = 0;
    bool done_ = false;
    bool stalled_ = false;
    int stage_ = 1;
};

void Bot::finishPending(double coinNow) {
    if (!pending_) return;
    pending_->coinsAfter = coinNow;
    sink_(*pending_);
    pending_.reset();
}

/// Closes what a set-up can open on its own: the new-unit and new-map popups, the flying
/// creature's offer. True when something was closed (look again).
bool Bot::popups() {
    if (shown("UIController/PopupNewChar")) {
        tap("UIController/PopupNewChar/ButtonOk");
        step(30);
        return true;
    }
    if (shown("UIController/PopupNewMap")) {
        tap("UIController/PopupNewMap/ButtonOk");
        step(30);
        return true;
    }
    if (shown("Dragon/PopupExtraCash")) {
        if (style_.dragonAds && shown("Dragon/ButtonCollect")) {
            adsEarn();
            tap("Dragon/ButtonCollect");
            step(60);
            if (!shown("Dragon/PopupExtraCash")) return true;
        }
        for (int i = 0; i < 8 && !shown("Dragon/ButtonX"); ++i) step(30);
        tap("Dragon/ButtonX");
        step(30);
        return true;
    }
    return false;
}

/// The two lessons: the hand shows one button or one drag at a time.
void Bot::tutorial(const Snapshot& st) {
    if (shown("HomeState/ButtonBuy[0]")) {
        tap("HomeState/ButtonBuy[0]");
        step(60);
        return;
    }
    if (shown("HomeState/ButtonBuy[1]")) {
        tap("HomeState/ButtonBuy[1]");
        step(60);
        return;
    }
    auto units = board(st);
    const int level = st.level;
    if (level == 0 && !units.empty()) {
        for (auto& u : units)
            if (u.id == 0 && u.cell != 12) {
                drag(u.cell, 12);
                return;
            }
    }
    if (level == 1) {
        // The newest melee unit onto the first one.
        std::vector<Unit> melee;
        for (auto& u : units)
            if (u.id == 0) melee.push_back(u);
        if (melee.size() >= 2) {
            drag(melee.back().cell, melee.front().cell);
            return;
        }
    }
    step(30);
}

bool Bot::mergeOnce(bool randomPair) {
    auto units = board(state());
    std::vector<std::pair<int, int>> pairs;  // (from cell, to cell)
    for (size_t i = 0; i < units.size(); ++i)
        for (size_t j = i + 1; j < units.size(); ++j)
            if (units[i].id == units[j].id && CanMerge(units[i].id))
                pairs.push_back({units[j].cell, units[i].cell});
    if (pairs.empty()) return false;
    auto [from, to] =
        pairs[randomPair ? static_cast<size_t>(rng_.below(static_cast<int>(pairs.size()))) : 0];
    // Merge forward for melee: the merged unit stands on the cell nearer the front.
    if (plan_.strategy == Strategy::FrontLine && from / 5 > to / 5) std::swap(from, to);
    drag(from, to);
    return true;
}

void Bot::mergeAll() {
    for (int guard = 0; guard < 30; ++guard) {
        if (plan_.strategy == Strategy::Random && !rng_.chance(style_.mergeChance)) return;
        if (!mergeOnce(true)) return;
    }
}

/// Buys one unit by the strategy's rule; false when it buys nothing. `st` and `prices` are
/// the game as it stands (no frame has run since they were read).
bool Bot::buyOnce(const Snapshot& st, std::pair<double, double> prices, bool allowAd) {
    auto units = board(st);
    if (static_cast<int>(units.size()) >= kCells) return false;
    const double coin = st.battle().coin;
    const auto [p0, p1] = prices;
    const double cheaper = std::min(p0, p1);
    int kind = p0 < p1 ? kPriceRange : p1 < p0 ? kPriceMelee : (rng_.chance(0.5) ? 0 : 1);
    switch (plan_.strategy) {
        case Strategy::Greedy:
        case Strategy::AdWatcher:
            break;
        case Strategy::Saver:
            if (coin - cheaper < style_.reserve * cheaper) return false;
            break;
        case Strategy::FrontLine: {
            int melee = 0;
            for (auto& u : units) melee += IsMelee(u.id) ? (1 << (u.id % 11)) : 0;
            int all = 0;
            for (auto& u : units) all += 1 << (u.id % 11);
            const bool wantMelee = all == 0 || melee < style_.meleeShare * all;
            const int want = wantMelee ? kPriceMelee : kPriceRange;
            const double pw = want == kPriceMelee ? p1 : p0;
            kind = pw <= coin ? want : (p0 < p1 ? kPriceRange : kPriceMelee);
            break;
        }
        case Strategy::Random:
            kind = rng_.chance(0.5) ? kPriceRange : kPriceMelee;
            break;
    }
    const double p = kind == kPriceRange ? p0 : p1;
    if (p > coin) {
        // Nothing affordable of that kind: only an ad buys it.
        if (!allowAd) return false;
        adsEarn();
    }
    if (!tap(kBuyButton[kind])) return false;
    step(p > coin ? 45 : 6);  // an ad's units come half a second after it closes
    return true;
}

void Bot::arrangeFrontLine() {
    for (int guard = 0; guard < 30; ++guard) {
        auto units = board(state());
        std::vector<Unit> melee, range;
        for (auto& u : units) (IsMelee(u.id) ? melee : range).push_back(u);
        auto byLevel = [](const Unit& a, const Unit& b) {
            return a.id > b.id || (a.id == b.id && a.cell < b.cell);
        };
        std::sort(melee.begin(), melee.end(), byLevel);
        std::sort(range.begin(), range.end(), byLevel);
        // Wanted cells: melee from the front, then range from the back on what is left.
        std::map<int, int> wanted;  // cell -> index into units
        std::vector<bool> used(kCells, false);
        std::vector<std::pair<Unit, int>> plan;
        size_t f = 0;
        for (auto& u : melee) {
            while (used[static_cast<size_t>(kFrontOrder[f])]) ++f;
            used[static_cast<size_t>(kFrontOrder[f])] = true;
            plan.push_back({u, kFrontOrder[f]});
        }
        size_t b = 0;
        for (auto& u : range) {
            while (used[static_cast<size_t>(kBackOrder[b])]) ++b;
            used[static_cast<size_t>(kBackOrder[b])] = true;
            plan.push_back({u, kBackOrder[b]});
        }
        bool moved = false;
        for (auto& [u, cell] : plan)
            if (u.cell != cell) {
                drag(u.cell, cell);
                moved = true;
                break;
            }
        if (!moved) return;
    }
}

void Bot::shuffle() {
    for (int i = 0; i < style_.shuffleDrags; ++i) {
        auto units = board(state());
        if (units.empty()) return;
        const Unit& u = units[static_cast<size_t>(rng_.below(static_cast<int>(units.size())))];
        int to = rng_.below(kCells);
        if (to != u.cell) drag(u.cell, to);
    }
}

void Bot::setUp() {
    int adBuys = 0;
    for (int guard = 0; guard < 60; ++guard) {
        while (popups()) {
        }
        if (plan_.strategy == Strategy::Random && guard > 0 && !rng_.chance(style_.buyChance))
            break;
        const bool adOk = adBuys < style_.adBuysPerSetUp;
        Snapshot st = state();
        if (static_cast<int>(st.battleFields.units.size()) >= kCells) {
            if (!mergeOnce(false)) break;
            continue;
        }
        const double coin = st.battle().coin;
        const auto both = prices();
        const bool affordable = std::min(both.first, both.second) <= coin;
        if (!buyOnce(st, both, adOk && !affordable)) {
            if (popups()) continue;
            break;
        }
        if (!affordable) ++adBuys;
        mergeAll();
    }
    mergeAll();
    if (plan_.strategy == Strategy::FrontLine) arrangeFrontLine();
    if (plan_.strategy == Strategy::Random) shuffle();
}

int PowerOf(const std::vector<DriverBoard::Unit>& list) {
    int v = 0;
    for (const auto& u : list) v += u.maxHp + 4 * u.damage;
    return v;
}

void Bot::fight(const Snapshot& before) {
    BattleRow row;
    row.tuning = plan_.tuning;
    row.run = plan_.run;
    row.strategy = StrategyName(plan_.strategy);
    row.seed = plan_.seed;
    const int level = before.level;
    row.stage = level + 1;
    if (triesStage_ != level) triesStage_ = level, tries_ = 0;
    row.attempt = ++tries_;
    row.coinsBefore = before.battle().coin;
    std::tie(row.priceRange, row.priceMelee) = prices();
    auto units = board(before);
    row.units = static_cast<int>(units.size());
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.id > b.id; });
    for (auto& u : units) row.levels += (row.levels.empty() ? "" : " ") + u.idStr;
    row.armyPower = PowerOf(before.battleFields.units);
    row.enemyPower = PowerOf(before.battleFields.enemies);
    row.playSeconds = before.time;
    const int requests = rewardedRequests();
    row.adsWatched = requests - lastRequests_;
    lastRequests_ = requests;

    if (!tap("UIController/ButtonStart")) throw Refused("Fight did not take the press");
    const double t0 = before.time;
    Snapshot st;
    for (int i = 0; i < 60 * 4 * 20; ++i) {  // 20 minutes of game time at most
        // A quarter of a second: the battle length is measured to that. The saved "Start"
        // flag drops to 0 when the battle is decided; it is a much smaller answer than the
        // whole state.
        step(15);
        if (!battleRunning()) break;
    }
    st = state();
    if (!st.battle().gameDone) throw Refused("the battle was not decided in 20 minutes");
    row.battleSeconds = st.time - t0;
    row.won = !st.battle().isLose;
    ++battles_;
    const bool last = (plan_.maxBattles > 0 && battles_ >= plan_.maxBattles) ||
                      (row.won && plan_.toStage > 0 && row.stage >= plan_.toStage);
    if (!row.won && row.attempt >= plan_.maxAttempts) {
        row.stalled = true;
        stalled_ = true;
    }
    if (row.won) stage_ = row.stage + 1;
    if (last || stalled_) done_ = true;
    pending_ = row;
}

/// The result popups' two buttons, victory's then defeat's.
struct ResultButtons {
    std::string claim, next;
};
const ResultButtons kResultButtons[2] = {
    {"UIController/VictoryPopup/ButtonClaim", "UIController/VictoryPopup/ButtonContinue"},
    {"UIController/LosePopup/ButtonClaim", "UIController/LosePopup/ButtonContinue"}};

void Bot::result(const Snapshot& st) {
    const ResultButtons& p = kResultButtons[st.battle().isLose ? 1 : 0];
    // After Continue (or a claim) the popup stays two seconds with its buttons hidden.
    if (!shown(p.claim) && !shown(p.next)) {
        step(15);
        return;
    }
    if (style_.claimChance > 0 && rng_.chance(style_.claimChance) && shown(p.claim)) {
        // The arrow sweeps the bar: where it stands when the player presses is the reward.
        step(6 + rng_.below(102));
        adsEarn();
        tap(p.claim);
        step(90);
        // The game goes on by itself a second after the ad.
        for (int i = 0; i < 20 && shown(p.claim); ++i) step(15);
        return;
    }
    // Continue grows into view three seconds after the popup opened.
    for (int i = 0; i < 30 && scaleOf(p.next) < 0.999; ++i) step(i == 0 ? 150 : 15);
    tap(p.next);
    step(122);  // the popup waits two seconds before the next set-up
}

GameOutcome Bot::play() {
    GameOutcome out;
    try {
        if (!plan_.savePrefs.empty())
            send({{"cmd", "prefs"}, {"set", Json::parse(plan_.savePrefs)}});
        step(4 * 60);  // the loading bar
        lastRequests_ = rewardedRequests();
        int idle = 0;
        for (int guard = 0; guard < 200000; ++guard) {
            Snapshot st = state();
            if (shown("UIController/Victory") || shown("UIController/Lose")) {
                if (pending_ && done_) {
                    // The last battle: its coins are settled by the continuation.
                    result(st);
                    for (int i = 0;
                         i < 20 && (shown("UIController/Victory") || shown("UIController/Lose"));
                         ++i)
                        step(15);
                    step(30);
                    finishPending(state().battle().coin);
                    break;
                }
                result(st);
                idle = 0;
                continue;
            }
            if (popups()) continue;
            if (st.battle().gameDone) {  // decided, popup not open yet
                step(30);
                continue;
            }
            if (st.mainCanvas == "HomeState" && shown("UIController/ButtonStart")) {
                finishPending(st.battle().coin);
                if (done_) break;
                const int level = st.level;
                const bool lesson = (level <= 1) && st.subCanvas == "Tutorial";
                if (!lesson && level > 1) setUp();
                Snapshot before = state();
                // Re-check after the set-up: a popup may have opened on a new unit.
                if (popups()) continue;
                fight(before);
                idle = 0;
                continue;
            }
            if (st.subCanvas == "Tutorial" && st.mainCanvas == "HomeState") {
                tutorial(st);
                if (++idle > 400) throw Refused("the lesson did not move on");
                continue;
            }
            step(15);
            if (++idle > 400)
                throw Refused("no screen to act on (MainCanvas " + st.mainCanvas + ", subCanvas " +
                              st.subCanvas + ")");
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.battles = battles_;
    out.stageReached = stage_;
    out.stalled = stalled_;
    return out;
}

}  // namespace

GameOutcome PlayGame(const GamePlan& plan, const std::string& remoteConfigUrl,
                     const BattleSink& sink) {
    log::setStderrEnabled(false);
    Bot bot(plan, remoteConfigUrl, sink);
    return bot.play();
}

}  // namespace ma::sim
