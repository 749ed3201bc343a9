// merge-arena-simulate: bots play the real game headless, many games in parallel worker
// processes, and the battles are written down and reported.
//
//   merge-arena-simulate [run] --games 20 --strategies greedy,front-line --out sim-out
//   merge-arena-simulate play --strategy greedy --first 0 --count 5 --shard shards/a.csv
//   merge-arena-simulate report --out sim-out shards/*.csv
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/key_value_store.h"
#include "engine/log.h"
#include "sim/bot.h"
#include "sim/csv.h"
#include "sim/report.h"
#include "sim/tuning.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace ma::sim;

namespace {

/// The seed of one game: the same (base seed, strategy, run) gives the same game in every
/// tuning, so two tunings are compared on the same bots' choices.
uint64_t GameSeed(uint64_t base, Strategy s, int run) {
    // Unsigned arithmetic wraps on overflow, which is wanted here. The two steps below send zero
    // to zero, so the + 1 keeps a base, strategy and run that are all 0 from giving seed 0.
    uint64_t z = base * 0x9e3779b97f4a7c15ull + static_cast<uint64_t>(s) * 0xbf58476d1ce4e5b9ull +
                 static_cast<uint64_t>(run) * 0x94d049bb133111ebull + 1;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    // The mask clears the top bit, so the seed also fits a signed 64-bit integer.
    return (z ^ (z >> 31)) & 0x7fffffffffffffffull;
}

// Counts the CPUs this process may be scheduled on, not those of the machine: pinned to 4 of 16
// cores, a run starts 4 workers by default.
int CoresAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)) > 0
               ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))
               : 1;
}

/// A save to start from as the driver's prefs object: a JSON file of keys, or a data folder
/// holding save.db.
bool LoadSave(const std::string& path, std::string& prefs, std::string& error) {
    // No path is a success that leaves `prefs` as it was. Play passes it on empty, and the game
    // starts from a fresh install.
    if (path.empty()) return true;
    std::error_code ec;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // With the error code a path that can't be examined doesn't throw. It counts as no folder and
    // is then tried as a JSON file.
    if (fs::is_directory(path, ec)) {
        const fs::path db = fs::path(path) / "save.db";
        if (!fs::exists(db, ec)) {
            error = path + " holds no save.db.";
            return false;
        }
        // Read a copy: opening the player's own file would add journal files beside it.
        const fs::path tmp =
            fs::temp_directory_path() / ("ma-sim-save-" + std::to_string(getpid()));
        // The process id in the folder's name keeps workers that load the same save at the same
        // time from sharing one copy.
        fs::create_directories(tmp, ec);
        // SQLite's write-ahead log can hold committed changes that are not yet in the main file,
        // so save.db copied without it could miss the latest ones.
        for (const char* ext : {"", "-wal"}) {
            fs::path src = db.string() + ext;
            if (fs::exists(src, ec))
                fs::copy_file(src, tmp / (std::string("save.db") + ext),
                              fs::copy_options::overwrite_existing, ec);
        }
        {
            // The store lives in its own scope so that it is closed before the copied files under
            // it are removed.
            ma::KeyValueStore store((tmp / "save.db").string());
            for (const auto& k : store.keys()) {
                auto v = store.get(k);
                if (!v) continue;
                // The stored type survives in the JSON: an int 3 is dumped as 3, a float 3 as 3.0.
                if (auto* i = std::get_if<int32_t>(&*v))
                    j[k] = *i;
                else if (auto* f = std::get_if<float>(&*v))
                    j[k] = static_cast<double>(*f);
                else
                    j[k] = std::get<std::string>(*v);
            }
        }
        fs::remove_all(tmp, ec);
    } else {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        // The last argument turns parse exceptions off, so bad JSON comes back as a discarded
        // value and is reported below together with an unreadable file.
        auto parsed = nlohmann::ordered_json::parse(ss.str(), nullptr, false);
        if (!in || parsed.is_discarded() || !parsed.is_object()) {
            error = path + " is neither a data folder with save.db nor a JSON object of keys.";
            return false;
        }
        j = parsed;
    }
    prefs = j.dump();
    return true;
}

// The options that bound a game, shared by `run` and `play`. Spawn writes them out again as
// command-line arguments, so a new field must be added there too, or the workers play with its
// default.
struct Limits {
    int stages = 60;
    int battles = 0;
    int maxAttempts = 25;
    uint64_t seed = 1;
    std::string save;
    bool withVisuals = false;
};

// Every command this is called for writes into the same Limits, so it makes no difference whether
// an option stands before `run` or after it.
void AddLimitOptions(CLI::App& app, Limits& l) {
    app.add_option("--stages", l.stages, "play each game until this stage is won (0: no limit)")
        ->capture_default_str();
    app.add_option("--battles", l.battles, "stop each game after this many battles (0: no limit)")
        ->capture_default_str();
    app.add_option("--max-attempts", l.maxAttempts,
                   "a stage lost this many times stops the game: it stalled")
        ->capture_default_str();
    app.add_option("--seed", l.seed, "base seed; every game draws its own from it")
        ->capture_default_str();
    app.add_option("--save", l.save,
                   "start every game from this save: a data folder with save.db, or a JSON "
                   "object of keys");
    app.add_flag("--with-visuals", l.withVisuals,
                 "also do the work that only feeds the picture (damage numbers and the like), "
                 "as the game does on screen; the battles come out the same, only slower");
}

// play: one shard ------------------------------------------------------------------------------

int Play(const std::string& tuningFile, const std::string& strategyName, int first, int count,
         const Limits& limits, const std::string& shard, bool progress) {
    // Plays games first .. first+count-1 one after the other and writes their battles to one CSV.
    // It returns 2 for input that can't be used, 1 when the shard can't be written or a game
    // stopped with an error, and 0 otherwise.
    auto strategy = ParseStrategy(strategyName);
    if (!strategy) {
        std::cerr << "merge-arena-simulate: unknown strategy \"" << strategyName << "\".\n";
        return 2;
    }
    Tuning tuning;
    std::string error;
    if (!tuningFile.empty() && !ReadTuning(tuningFile, tuning, error)) {
        std::cerr << "merge-arena-simulate: " << error << '\n';
        return 2;
    }
    std::string prefs;
    if (!LoadSave(limits.save, prefs, error)) {
        std::cerr << "merge-arena-simulate: " << error << '\n';
        return 2;
    }
    std::error_code ec;
    // Process id and first run together give each worker a work folder of its own, which is
    // removed again on the ways out below.
    const fs::path work = fs::temp_directory_path() /
                          ("ma-sim-" + std::to_string(getpid()) + "-" + std::to_string(first));
    PreparedTuning prepared;
    // Must come before the first PlayGame, which takes the data folder and the remote
    // configuration as it finds them.
    if (!PrepareTuning(tuning, work.string(), prepared, error)) {
        std::cerr << "merge-arena-simulate: " << error << '\n';
        fs::remove_all(work, ec);
        return 2;
    }
    if (fs::path(shard).has_parent_path())
        fs::create_directories(fs::path(shard).parent_path(), ec);
    // The rows go to a ".part" file that gets its final name after the last game. A worker that
    // dies midway leaves no file ending in .csv, so a later `report` on the folder passes over its
    // unfinished shard.
    const std::string tmp = shard + ".part";
    std::ofstream out(tmp, std::ios::binary);
    if (!out) {
        std::cerr << "merge-arena-simulate: cannot write " << tmp << ".\n";
        fs::remove_all(work, ec);
        return 1;
    }
    out << CsvHeader() << '\n';
    int failures = 0;
    for (int run = first; run < first + count; ++run) {
        GamePlan plan;
        plan.tuning = tuning.name;
        plan.strategy = *strategy;
        plan.run = run;
        // The seed depends on the run's own index and not on its place in the shard, so splitting
        // the same games into other chunks doesn't change them.
        plan.seed = GameSeed(limits.seed, *strategy, run);
        plan.toStage = limits.stages;
        plan.maxBattles = limits.battles;
        plan.maxAttempts = limits.maxAttempts;
        plan.savePrefs = prefs;
        plan.nothingDrawn = !limits.withVisuals;
        GameOutcome o = PlayGame(plan, prepared.remoteConfigUrl, [&](const BattleRow& row) {
            out << CsvLine(row) << '\n';
            // Run reads these lines from a pipe: "b stage won" for a battle, "g stage stalled" for
            // a game. Output to a pipe is buffered in blocks, so without the flush the progress
            // would arrive late and in bursts.
            if (progress) std::printf("b %d %d\n", row.stage, row.won ? 1 : 0), std::fflush(stdout);
        });
        // A game stopped by an error doesn't end the shard: the battles it completed stay in the
        // file, the next run is played, and the exit code tells at the end.
        if (!o.error.empty()) {
            ++failures;
            std::cerr << "merge-arena-simulate: " << tuning.name << " " << strategyName << " run "
                      << run << " stopped: " << o.error << '\n';
        }
        if (progress)
            std::printf("g %d %d\n", o.stageReached, o.stalled ? 1 : 0), std::fflush(stdout);
    }
    // Closing writes out what is still buffered, so it has to happen before the rename.
    out.close();
    fs::rename(tmp, shard, ec);
    fs::remove_all(work, ec);
    if (ec) {
        std::cerr << "merge-arena-simulate: cannot write " << shard << ": " << ec.message() << '\n';
        return 1;
    }
    return failures ? 1 : 0;
}

// run: many shards on all cores, then the report ---------------------------------------------

struct Task {
    // Empty for the shipped data; Spawn then leaves out --tuning.
    std::string tuningFile;
    std::string tuningName;
    Strategy strategy;
    // The task covers runs first .. first+count-1. The tasks of one strategy and tuning don't
    // overlap.
    int first = 0;
    int count = 0;
    std::string shard;
};

struct Worker {
    pid_t pid = -1;
    // Read end of the pipe that is the worker's stdout. Run closes it once the worker has closed
    // its side.
    int fd = -1;
    // Text received after the last newline, kept until the rest of that line arrives.
    std::string buffer;
    const Task* task = nullptr;
};

// The link names the running program even when the shell found it through PATH. argv[0] may then
// be a bare name, which posix_spawn would not search for.
std::string SelfPath(const char* argv0) {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : p.string();
}

// Starts this same program as a `play` process with its stdout on a pipe. On failure it returns
// false, leaves `w` untouched and keeps no descriptor open.
bool Spawn(const std::string& self, const Task& t, const Limits& l, Worker& w) {
    std::vector<std::string> args = {self,
                                     "play",
                                     "--strategy",
                                     StrategyName(t.strategy),
                                     "--first",
                                     std::to_string(t.first),
                                     "--count",
                                     std::to_string(t.count),
                                     "--shard",
                                     t.shard,
                                     "--progress",
                                     "--stages",
                                     std::to_string(l.stages),
                                     "--battles",
                                     std::to_string(l.battles),
                                     "--max-attempts",
                                     std::to_string(l.maxAttempts),
                                     "--seed",
                                     std::to_string(l.seed)};
    if (!t.tuningFile.empty()) args.insert(args.end(), {"--tuning", t.tuningFile});
    if (!l.save.empty()) args.insert(args.end(), {"--save", l.save});
    if (l.withVisuals) args.push_back("--with-visuals");
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, so `args` must not change from here until
    // the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in this order: the pipe becomes stdout first, then both
    // original ends are closed. Stderr is left alone, so a worker's error messages appear beside
    // the parent's.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its copy of the write end. While it is open, reading never reaches
    // end of file after the worker exits, and Run would wait for ever.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    w.pid = pid;
    w.fd = fds[0];
    w.task = &t;
    w.buffer.clear();
    return true;
}

// Running totals that Run updates from the workers' lines. They are drawn on stderr, which leaves
// stdout to the report.
struct Progress {
    int gamesTotal = 0, gamesDone = 0, battles = 0, wins = 0, stalls = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool tty = isatty(2);
    std::chrono::steady_clock::time_point lastDraw{};

    void draw(bool force = false) {
        auto now = std::chrono::steady_clock::now();
        // Run calls this on every pass of its loop, so drawing is limited to once per 100 ms on a
        // terminal and once per 5 s in a log.
        if (!force && now - lastDraw < std::chrono::milliseconds(tty ? 100 : 5000)) return;
        lastDraw = now;
        double secs = std::chrono::duration<double>(now - start).count();
        const int width = 30;
        // Whole-number division rounds down: 7 of 20 games give 7 * 30 / 20 = 10 marks, and the
        // bar is full only when the last game is done.
        int filled = gamesTotal ? gamesDone * width / gamesTotal : width;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(width, '.');
        char line[256];
        std::snprintf(line, sizeof line,
                      "[%s] %d/%d games  %d battles (%d won)  %d stalled  %.0f battles/s  %.0fs",
                      bar.c_str(), gamesDone, gamesTotal, battles, wins, stalls,
                      secs > 0 ? battles / secs : 0.0, secs);
        // On a terminal the line returns to its start and clears what a longer earlier one left
        // behind. Elsewhere each draw is a line of its own.
        if (tty)
            std::fprintf(stderr, "\r%s\033[K", line);
        else
            std::fprintf(stderr, "%s\n", line);
        std::fflush(stderr);
    }
};

int Run(const std::vector<std::string>& tuningFiles, const std::vector<std::string>& strategies,
        int games, int jobs, int chunk, const Limits& limits, const std::string& outDir,
        const char* argv0) {
    // Strategies and tunings are all checked before the old shards are removed, so a mistyped name
    // costs no earlier results.
    std::vector<Strategy> chosen;
    for (const auto& s : strategies) {
        auto p = ParseStrategy(s);
        if (!p) {
            std::cerr << "merge-arena-simulate: unknown strategy \"" << s
                      << "\"; the strategies are greedy, front-line, saver, ad-watcher, random.\n";
            return 2;
        }
        chosen.push_back(*p);
    }
    std::vector<Tuning> tunings;
    for (const auto& f : tuningFiles) {
        Tuning t;
        std::string error;
        // This word stands for a default Tuning without a file, so the shipped data can be
        // compared with an overrides file.
        if (f == "shipped") {
            tunings.push_back(t);
            continue;
        }
        if (!ReadTuning(f, t, error)) {
            std::cerr << "merge-arena-simulate: " << error << '\n';
            return 2;
        }
        t.file = fs::absolute(f).string();
        tunings.push_back(t);
    }
    if (tunings.empty()) tunings.push_back(Tuning{});
    // The name is part of each shard's file name and is the tuning column of its rows. Two tunings
    // with one name would write to the same files and could not be told apart in the report.
    for (size_t i = 0; i < tunings.size(); ++i)
        for (size_t j = i + 1; j < tunings.size(); ++j)
            if (tunings[i].name == tunings[j].name) {
                std::cerr << "merge-arena-simulate: two tunings are both named \""
                          << tunings[i].name << "\"; give one a \"name\".\n";
                return 2;
            }
    std::error_code ec;
    const fs::path shards = fs::path(outDir) / "shards";
    // Shards of an earlier run with other strategies or chunks would otherwise stay here and be
    // picked up by a later `report` on this folder.
    fs::remove_all(shards, ec);
    fs::create_directories(shards, ec);
    if (chunk <= 0) {
        // Enough tasks to keep every worker busy to the end, few enough to start cheaply.
        const long all =
            static_cast<long>(games) * static_cast<long>(chosen.size() * tunings.size());
        // About three tasks per worker, within 1 to 8 games each. With 10 games, 5 strategies, one
        // tuning and 4 jobs there are 50 games, and 50 / 12 gives chunks of 4.
        chunk = static_cast<int>(std::max(1L, std::min(8L, all / std::max(1, jobs * 3))));
    }
    std::deque<Task> tasks;
    for (const auto& t : tunings)
        for (Strategy s : chosen)
            for (int first = 0; first < games; first += chunk) {
                // The last chunk takes what is left: 10 games in chunks of 4 become tasks of 4, 4
                // and 2, starting at 0, 4 and 8.
                Task task{t.file, t.name, s, first, std::min(chunk, games - first), ""};
                task.shard = (shards / (t.name + "-" + StrategyName(s) + "-" +
                                        std::to_string(first) + ".csv"))
                                 .string();
                tasks.push_back(task);
            }
    const std::string self = SelfPath(argv0);
    Progress progress;
    progress.gamesTotal = games * static_cast<int>(chosen.size() * tunings.size());
    std::vector<Task> all(tasks.begin(), tasks.end());
    size_t next = 0;
    std::vector<Worker> running;
    int failures = 0;
    // Tasks before `next` have been started, and `running` holds those not yet finished. The loop
    // ends when nothing is left to start and the last worker has been reaped.
    while (next < all.size() || !running.empty()) {
        while (next < all.size() && static_cast<int>(running.size()) < jobs) {
            Worker w;
            if (!Spawn(self, all[next], limits, w)) {
                std::cerr << "merge-arena-simulate: cannot start a worker process.\n";
                return 1;
            }
            ++next;
            running.push_back(w);
        }
        // Rebuilt on every pass so that fds[i] belongs to running[i]; the loop below relies on the
        // two having the same order.
        std::vector<pollfd> fds;
        for (auto& w : running) fds.push_back({w.fd, POLLIN, 0});
        // The 200 ms limit lets the progress line move on while no worker has anything to say.
        poll(fds.data(), fds.size(), 200);
        // The index advances only at the end of the body, because erasing a finished worker moves
        // the next one into its place.
        for (size_t i = 0; i < running.size();) {
            Worker& w = running[i];
            bool closed = false;
            // A hang-up can come while the pipe still holds data, so it only leads to a read. The
            // worker counts as finished when a read returns nothing more.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[4096];
                ssize_t n = read(w.fd, buf, sizeof buf);
                if (n <= 0)
                    closed = true;
                else
                    w.buffer.append(buf, static_cast<size_t>(n));
                size_t nl;
                // A read can end in the middle of a line. After "b 3 1\nb 4" one battle is
                // counted, and "b 4" waits in the buffer for the rest.
                while ((nl = w.buffer.find('\n')) != std::string::npos) {
                    std::string line = w.buffer.substr(0, nl);
                    w.buffer.erase(0, nl + 1);
                    int a = 0, b = 0;
                    // Lines of any other form are ignored, so other output on a worker's stdout
                    // doesn't disturb the counts.
                    if (std::sscanf(line.c_str(), "b %d %d", &a, &b) == 2) {
                        ++progress.battles;
                        // The second number is 0 or 1, so adding it counts the battles won;
                        // stalled games are counted the same way below.
                        progress.wins += b;
                    } else if (std::sscanf(line.c_str(), "g %d %d", &a, &b) == 2) {
                        ++progress.gamesDone;
                        progress.stalls += b;
                    }
                }
            }
            if (closed) {
                close(w.fd);
                int status = 0;
                // Waits for the process to end and collects its status, without which it would
                // remain as a zombie.
                waitpid(w.pid, &status, 0);
                // Death by a signal counts as a failure just like a nonzero exit code. The
                // remaining workers go on either way.
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
                // Both lists drop the same index, or the poll results would no longer match their
                // workers.
                running.erase(running.begin() + static_cast<long>(i));
                fds.erase(fds.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
        progress.draw();
    }
    // Forced, because the time limit could otherwise swallow the draw that shows the final counts.
    progress.draw(true);
    if (progress.tty) std::fprintf(stderr, "\n");
    std::vector<std::string> shardFiles;
    // Files are listed in task order, not in the order the workers finished, so the report's input
    // order doesn't depend on timing.
    for (const auto& t : all) shardFiles.push_back(t.shard);
    ReportOptions ro;
    ro.outDir = outDir;
    ro.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
    ro.jobs = jobs;
    // Without a stage limit the report keeps its own default number of stages.
    if (limits.stages > 0) ro.stages = limits.stages;
    int rc = BuildReport(shardFiles, ro, std::cout, std::cerr);
    if (failures)
        std::cerr << "merge-arena-simulate: " << failures
                  << " worker(s) did not finish cleanly; see the messages above.\n";
    // The report is built even when workers failed, and its own error code takes precedence over
    // theirs.
    return rc != 0 ? rc : (failures ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Done first, so that the engine's log lines don't mix with the progress line and the error
    // messages on stderr.
    ma::log::setStderrEnabled(false);
    CLI::App app{"Bots play the real game headless and report how the stages and coins behave."};
    // No subcommand is allowed too and means `run`, as the last line of this function shows.
    app.require_subcommand(0, 1);
    Limits limits;

    auto* run = app.add_subcommand("run",
                                   "play many games on all cores and build the report "
                                   "(the default)");
    int games = 10, jobs = CoresAvailable(), chunk = 0;
    std::vector<std::string> strategies = {"greedy", "front-line", "saver", "ad-watcher", "random"};
    std::vector<std::string> tunings;
    std::string outDir = "sim-out";
    // The same variables are bound to the program itself and to `run`, so both ways of calling it
    // accept the same options.
    for (CLI::App* a : {&app, run}) {
        a->add_option("--games", games, "games per strategy and tuning")->capture_default_str();
        a->add_option("--strategies", strategies, "greedy, front-line, saver, ad-watcher, random")
            ->delimiter(',')
            ->capture_default_str();
        a->add_option("--tuning", tunings,
                      "an overrides file (or \"shipped\"); give two to compare them")
            ->delimiter(',');
        a->add_option("--jobs", jobs, "worker processes")->capture_default_str();
        a->add_option("--chunk", chunk, "games per worker process (0: chosen)");
        a->add_option("--out", outDir, "folder of the shards, the CSV and the report")
            ->capture_default_str();
        AddLimitOptions(*a, limits);
    }

    auto* play = app.add_subcommand("play",
                                    "play one shard in this process: games first .. "
                                    "first+count-1 of one strategy");
    std::string strategy = "greedy", shard, tuningFile;
    int first = 0, count = 1;
    bool progress = false;
    play->add_option("--strategy", strategy)->capture_default_str();
    play->add_option("--first", first, "index of the first game")->capture_default_str();
    play->add_option("--count", count, "number of games")->capture_default_str();
    play->add_option("--tuning", tuningFile, "an overrides file (default: the shipped data)");
    play->add_option("--shard", shard, "the CSV to write")->required();
    play->add_flag("--progress", progress, "write one line per battle and game on stdout");
    AddLimitOptions(*play, limits);

    auto* report = app.add_subcommand("report", "merge shards into one CSV and the HTML report");
    std::vector<std::string> shardFiles;
    std::string reportOut = "sim-out";
    report->add_option("shards", shardFiles, "shard CSV files or folders of them")->required();
    report->add_option("--out", reportOut)->capture_default_str();
    // Separate from the games' --stages: here it only sets the extent of the plots.
    int reportStages = 60;
    report->add_option("--stages", reportStages, "stages on the plots (the games' last stage)")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help this way. exit() prints the fitting text and returns the exit
        // code, which is 0 for help.
        return app.exit(e);
    }
    // At least one of the two limits has to be positive. Workers repeat this check on the values
    // Spawn passes to them.
    if (limits.stages <= 0 && limits.battles <= 0) {
        std::cerr << "merge-arena-simulate: give --stages or --battles, or a game never ends.\n";
        return 2;
    }
    if (limits.maxAttempts < 1) {
        std::cerr << "merge-arena-simulate: --max-attempts must be at least 1.\n";
        return 2;
    }
    if (*play) return Play(tuningFile, strategy, first, count, limits, shard, progress);
    if (*report) {
        std::vector<std::string> files;
        for (const auto& s : shardFiles) {
            std::error_code ec;
            if (fs::is_directory(s, ec)) {
                // Only .csv files directly in the folder are taken; subfolders are not searched.
                for (const auto& e : fs::directory_iterator(s, ec))
                    if (e.path().extension() == ".csv") files.push_back(e.path().string());
            } else {
                files.push_back(s);
            }
        }
        // A folder is listed in no particular order, so sorting gives the report the same input
        // order each time.
        std::sort(files.begin(), files.end());
        ReportOptions ro;
        ro.outDir = reportOut;
        ro.stages = std::max(1, reportStages);
        return BuildReport(files, ro, std::cout, std::cerr);
    }
    // With no jobs, Run would never start a worker and would loop for ever with tasks left over.
    if (games < 1 || jobs < 1) {
        std::cerr << "merge-arena-simulate: --games and --jobs must be at least 1.\n";
        return 2;
    }
    return Run(tunings, strategies, games, jobs, chunk, limits, outDir, argv[0]);
}
