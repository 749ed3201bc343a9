// merge-arena-simulate as a designer runs it: same seed, same bytes; another seed, another
// game; overrides that change the game; a save to start from; the shipped data has no wall.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "sim/csv.h"
#include "sim/report.h"

namespace ma::sim {
namespace {

namespace fs = std::filesystem;

class SimulateRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two test runs on one machine (two checkouts) out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               (std::string("ma-simtest-") + info->name() + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    /// Runs the simulator with `args`; the exit code.
    int Simulate(const std::string& args) {
        const std::string cmd = std::string(MA_SIMULATE_PATH) + " " + args + " > " +
                                (dir_ / "stdout.txt").string() + " 2> " +
                                (dir_ / "stderr.txt").string();
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<BattleRow> Rows(const fs::path& csv) {
        std::ifstream in(csv);
        std::vector<BattleRow> rows;
        std::string error;
        EXPECT_TRUE(ReadCsv(in, rows, error)) << error;
        return rows;
    }
    std::string Errors() { return Read(dir_ / "stderr.txt"); }
    /// Runs the sweep `common` twice, each time with its own further options, and expects
    /// the same battles.csv both times, byte for byte, of more than `lines` lines.
    void ExpectSameBattles(const std::string& common, const std::string& first,
                           const std::string& second, long lines) {
        ASSERT_EQ(Simulate("run" + common + first + " --out " + (dir_ / "a").string()), 0)
            << Errors();
        ASSERT_EQ(Simulate("run" + common + second + " --out " + (dir_ / "b").string()), 0)
            << Errors();
        const std::string a = Read(dir_ / "a" / "battles.csv"),
                          b = Read(dir_ / "b" / "battles.csv");
        EXPECT_GT(std::count(a.begin(), a.end(), '\n'), lines);
        EXPECT_EQ(a, b);
    }
    fs::path dir_;
};

TEST_F(SimulateRun, SameSeedSameBytesWhateverTheWorkerCount) {
    ExpectSameBattles(" --games 2 --strategies greedy,random,ad-watcher --stages 8 --seed 5",
                      " --jobs 1", " --jobs 3 --chunk 1", 6 * 8);
}

TEST_F(SimulateRun, LeavingOutWhatIsOnlyDrawnChangesNoBattle) {
    // Simulated games skip the work that only feeds the picture (damage numbers, facing,
    // texts refreshed on every hit); --with-visuals does it as the game on screen does. Not
    // one battle may come out differently.
    ExpectSameBattles(" --games 2 --strategies ad-watcher,random --stages 12 --seed 3 --jobs 2", "",
                      " --with-visuals", 2 * 2 * 12);
}

TEST_F(SimulateRun, AnotherSeedPlaysAnotherGame) {
    const std::string common = " --games 3 --strategies random --stages 12 --jobs 3";
    ASSERT_EQ(Simulate("run" + common + " --seed 1 --out " + (dir_ / "a").string()), 0) << Errors();
    ASSERT_EQ(Simulate("run" + common + " --seed 2 --out " + (dir_ / "b").string()), 0) << Errors();
    auto a = Rows(dir_ / "a" / "battles.csv"), b = Rows(dir_ / "b" / "battles.csv");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The games themselves differ, not only the seed column: what was bought and paid.
    auto play = [](const std::vector<BattleRow>& rows) {
        std::string s;
        for (const auto& r : rows) s += r.levels + "/" + std::to_string(r.coinsAfter) + ";";
        return s;
    };
    EXPECT_NE(play(a), play(b));
    // And the games of one seed differ from each other.
    std::set<std::string> perRun;
    for (int run = 0; run < 3; ++run) {
        std::string s;
        for (const auto& r : a)
            if (r.run == run) s += r.levels + "/" + std::to_string(r.coinsAfter) + ";";
        perRun.insert(s);
    }
    EXPECT_EQ(perRun.size(), 3u);
}

TEST_F(SimulateRun, TwoTuningsSideBySideAndTheOverrideChangesTheGame) {
    // Stage 3 onward: one lone basic enemy, so every bot wins every stage at the first try.
    std::ofstream levels(dir_ / "easy-levels.json");
    levels
        << R"({"level":[{"stage":1,"enemys":[{"pos":12,"id":"m1"},{"pos":2,"id":"s1"}]},)"
        << R"({"stage":2,"enemys":[{"pos":12,"id":"m1"},{"pos":11,"id":"m1"},{"pos":2,"id":"s1"}]})";
    for (int k = 3; k <= 12; ++k)
        levels << R"(,{"stage":)" << k << R"(,"enemys":[{"pos":12,"id":"m1"}]})";
    levels << "]}\n";
    levels.close();
    std::ofstream tuning(dir_ / "easy.json");
    tuning << R"({"name":"easy","data":{"levels.json":"easy-levels.json"},"remote":{"Logic":)"
           << R"({"win":{"stage1":4,"stage6win":0.8,"stage6normal":1.1},)"
           << R"("lose":{"stage1":70,"stage11":50,"stage21":33,"stage31":20},"price":1.75}}})";
    tuning.close();
    ASSERT_EQ(Simulate("run --games 2 --strategies greedy --stages 12 --max-attempts 3 --jobs 2 "
                       "--tuning shipped --tuning " +
                       (dir_ / "easy.json").string() + " --out " + (dir_ / "o").string()),
              0)
        << Errors();
    auto rows = Rows(dir_ / "o" / "battles.csv");
    int easy = 0, shipped = 0;
    for (const auto& r : rows) {
        if (r.tuning == "easy") {
            ++easy;
            if (r.stage >= 3) {
                EXPECT_TRUE(r.won) << "stage " << r.stage;
                EXPECT_EQ(r.enemyPower, 148);
            }
            // The remote configuration text: stages 3 to 5 pay four times the cheaper price
            // for the whole army instead of twice.
            if (r.stage >= 3 && r.stage <= 5) {
                EXPECT_NEAR(r.coinsAfter - r.coinsBefore, 4 * std::min(r.priceRange, r.priceMelee),
                            1e-6)
                    << "stage " << r.stage;
            }
        } else {
            EXPECT_EQ(r.tuning, "shipped");
            if (r.stage >= 3 && r.stage <= 5 && r.won) {
                EXPECT_NEAR(r.coinsAfter - r.coinsBefore, 2 * std::min(r.priceRange, r.priceMelee),
                            1e-6)
                    << "stage " << r.stage;
            }
            ++shipped;
        }
    }
    EXPECT_EQ(easy, 2 * 13) << "two games: stage 1 twice, then one battle per stage";
    EXPECT_GT(shipped, 0);
    const std::string html = Read(dir_ / "o" / "report.html");
    EXPECT_NE(html.find("first-try win rate - easy"), std::string::npos);
    EXPECT_NE(html.find("first-try win rate - shipped"), std::string::npos);
}

TEST_F(SimulateRun, StartsFromAGivenSave) {
    std::ofstream save(dir_ / "save.json");
    save
        << R"({"Level":20,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,)"
        << R"("Coin":"5000","CharUnlock":"m1s1m2s2m3s3m4s4m5",)"
        << R"("DataYourChar":"{\"enemys\":[{\"pos\":12,\"id\":\"m5\"},{\"pos\":2,\"id\":\"s4\"}],\"coin_reward\":40}"})";
    save.close();
    ASSERT_EQ(Simulate("play --strategy greedy --count 1 --battles 2 --save " +
                       (dir_ / "save.json").string() + " --shard " + (dir_ / "s.csv").string()),
              0)
        << Errors();
    auto rows = Rows(dir_ / "s.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].stage, 21);
    EXPECT_LT(rows[0].coinsBefore, 5000) << "the saved coins bought units";
    EXPECT_NE(rows[0].levels.find("m5"), std::string::npos) << rows[0].levels;
}

TEST_F(SimulateRun, RefusesWhatItCannotPlay) {
    EXPECT_EQ(Simulate("run --strategies sleepy --out " + (dir_ / "x").string()), 2);
    EXPECT_NE(Errors().find("unknown strategy \"sleepy\""), std::string::npos) << Errors();
    EXPECT_EQ(Simulate("run --tuning " + (dir_ / "missing.json").string() + " --out " +
                       (dir_ / "x").string()),
              2);
    EXPECT_NE(Errors().find("cannot open"), std::string::npos) << Errors();
}

}  // namespace
}  // namespace ma::sim

namespace ma::sim {
namespace {

TEST_F(SimulateRun, TheShippedDataHasNoWall) {
    // A modest sweep of the shipped data over the 60 stages. A comeback that waits too long is
    // a property of a few games in ten, not of every game, so it takes a couple of dozen games
    // of each strategy to see one.
    constexpr int kGames = 25;
    ASSERT_EQ(Simulate("run --games " + std::to_string(kGames) +
                       " --stages 60 --max-attempts 15 --jobs 10 --out " + (dir_ / "o").string()),
              0)
        << Errors();
    auto rows = Rows(dir_ / "o" / "battles.csv");
    ReportOptions o;
    auto figures = ComputeFigures(rows, o);
    ASSERT_EQ(figures.size(), 5u);
    for (const auto& f : figures) {
        SCOPED_TRACE(f.strategy);
        EXPECT_EQ(f.games, kGames);
        EXPECT_EQ(f.stalled, 0) << "no game may stay stuck on a stage";
        EXPECT_EQ(f.reachedEnd, kGames);
        // A comeback: after a defeat with nothing affordable, something is affordable again
        // within three defeats, and every defeat adds coins.
        EXPECT_LE(f.longestUnaffordableDefeats, o.brokeLimit)
            << "defeats in a row with nothing affordable at stage " << f.longestUnaffordableStage;
        EXPECT_EQ(f.flatDefeats, 0) << "defeats that left the balance where it was";
        // The lesson: the lone free unit loses the first stage, the lesson's board wins it.
        EXPECT_EQ(f.firstTryWin[0], 0.0);
        EXPECT_EQ(f.attemptsP95[0], 2.0);
        if (f.strategy == "greedy" || f.strategy == "front-line") {
            std::vector<int> walls;
            for (int w : f.walls)
                if (w > 1) walls.push_back(w);
            EXPECT_TRUE(walls.empty()) << "first stage under 30% first-try wins: " << walls[0];
        }
    }
    // Boss stages stay a step up: more enemy power than the regular stage before the lighter one.
    std::map<int, int> enemy;
    for (const auto& r : rows) enemy[r.stage] = r.enemyPower;
    for (int boss = 10; boss <= 60; boss += 10) {
        SCOPED_TRACE("stage " + std::to_string(boss));
        EXPECT_GE(enemy[boss] * 100, enemy[boss - 2] * 105);
    }
}

}  // namespace
}  // namespace ma::sim
