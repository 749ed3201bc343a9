// Balance simulator throughput: whole stages (set-up, buying, the battle, the result popup,
// continue) played by the greedy bot through the driver, per core-second, and how that scales
// over worker processes: 1, 2, 4, 8 and every core this process may use, in one run.
//
//   simulate_bench [games-per-worker] [stages]
//
// Baselines in the same run: the same number of game frames stepped with no bot and no driver
// (what the frames alone cost), the same games doing the work that only feeds the picture as
// a drawn game does (what the simulator leaves out), and P workers against P times one worker
// (linear scaling).
// Beside each scaling figure: every worker's CPU time and its share of the wall time on a core,
// and the load average, so a shortfall shows whether the machine was busy (workers waiting
// for a core: the on-core share falls, the CPU time per stage stays) or the program slowed
// down (the CPU time per stage rises: shared caches, memory, a lower clock under load).
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_installer.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "sim/bot.h"
#include "sim/tuning.h"

using namespace ma;
using namespace ma::sim;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Work {
    int battles = 0;
    double gameSeconds = 0;  ///< game time the battles' games lasted
};

Work playGames(int games, int stages, int firstRun, const std::string& remoteUrl,
               bool nothingDrawn = true) {
    Work w;
    for (int run = firstRun; run < firstRun + games; ++run) {
        GamePlan plan;
        plan.nothingDrawn = nothingDrawn;
        plan.strategy = Strategy::Greedy;
        plan.run = run;
        plan.seed = 1000 + static_cast<uint64_t>(run);
        plan.toStage = stages;
        double last = 0;
        GameOutcome o = PlayGame(plan, remoteUrl, [&](const BattleRow& r) {
            ++w.battles;
            last = r.playSeconds + r.battleSeconds;
        });
        w.gameSeconds += last;
        if (!o.error.empty()) std::fprintf(stderr, "game %d stopped: %s\n", run, o.error.c_str());
    }
    return w;
}

/// The frames alone: one fresh game stepped for `frames` frames on its home screen.
double framesOnly(long frames, const std::string& remoteUrl) {
    NodePaths::clear();
    app::AppOptions a;
    a.headless = true;
    a.noInternetGate = true;
    a.remoteConfigUrl = remoteUrl;
    a.probeUrl = remoteUrl;
    a.now = DateTime::parse("2026-12-23T10:00:00");
    app::GameApp game(a, app::gameInstaller());
    game.step(240);
    auto t0 = Clock::now();
    game.step(frames);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    game.quit();
    return s;
}

int coresAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return 1;
}

/// What one worker process measured of itself.
struct WorkerTimes {
    int battles = 0;
    double cpu = 0, wall = 0;  ///< seconds: its CPU time (user and system) and elapsed time
};

struct Parallel {
    double wall = 0;  ///< seconds from the first start to the last end
    int battles = 0;
    std::vector<WorkerTimes> workers;

    double cpu() const {
        double c = 0;
        for (auto& w : workers) c += w.cpu;
        return c;
    }
};

/// P worker processes, each playing `games` games.
Parallel parallel(int workers, int games, int stages, const std::string& remoteUrl) {
    std::vector<std::pair<pid_t, int>> kids;
    auto t0 = Clock::now();
    for (int p = 0; p < workers; ++p) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const double c0 = cpuSeconds();
            const auto w0 = Clock::now();
            // Every worker plays the same games, so each has the same work to do.
            Work w = playGames(games, stages, 0, remoteUrl);
            WorkerTimes t{w.battles, cpuSeconds() - c0,
                          std::chrono::duration<double>(Clock::now() - w0).count()};
            if (write(fds[1], &t, sizeof t) != sizeof t) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        kids.push_back({pid, fds[0]});
    }
    Parallel r;
    for (auto [pid, fd] : kids) {
        WorkerTimes t;
        if (read(fd, &t, sizeof t) == sizeof t) {
            r.battles += t.battles;
            r.workers.push_back(t);
        }
        close(fd);
        waitpid(pid, nullptr, 0);
    }
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

/// A fixed piece of work that touches no memory: six chains of register arithmetic. Its
/// copies share nothing, so how P of them at once fare against one alone is the host's own
/// scaling (this host's cores do not all deliver the same speed, more so when many are busy).
void registerWork() {
    uint64_t x0 = 1, x1 = 2, x2 = 3, x3 = 4, x4 = 5, x5 = 6;
    for (uint64_t i = 0; i < 60'000'000; ++i) {
        x0 += i;
        x1 ^= x0 + i;
        x2 += x1 >> 1;
        x3 ^= i * 3;
        x4 += x3 | i;
        x5 ^= x4 + x2;
        asm volatile("" : "+r"(x0), "+r"(x1), "+r"(x2), "+r"(x3), "+r"(x4), "+r"(x5));
    }
}

/// P processes doing registerWork() at once: pieces of work per second of all of them, best
/// of three.
double registerRate(int workers) {
    double best = 0;
    for (int rep = 0; rep < 3; ++rep) {
        std::vector<pid_t> kids;
        auto t0 = Clock::now();
        for (int p = 0; p < workers; ++p) {
            pid_t pid = fork();
            if (pid == 0) {
                registerWork();
                _exit(0);
            }
            kids.push_back(pid);
        }
        for (pid_t pid : kids) waitpid(pid, nullptr, 0);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (wall > 0) best = std::max(best, workers / wall);
    }
    return best;
}

/// The machine's CPU time counters (/proc/stat, in clock ticks): busy and all.
struct MachineTicks {
    double busy = 0, all = 0;
};
MachineTicks machineTicks() {
    MachineTicks t;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return t;
    double v[8] = {0};
    if (std::fscanf(f, "cpu %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) == 8) {
        for (double x : v) t.all += x;
        t.busy = t.all - v[3] - v[4];  // everything but idle and waiting for disks
    }
    std::fclose(f);
    return t;
}

double loadAverage() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    log::setStderrEnabled(false);
    const int games = argc > 1 ? std::atoi(argv[1]) : 4;
    const int stages = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ma-simbench-" + std::to_string(getpid()));
    PreparedTuning prepared;
    std::string error;
    if (!PrepareTuning(Tuning{}, work.string(), prepared, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string url = prepared.remoteConfigUrl;

    // One core: whole stages per CPU second.
    playGames(1, 3, 999, url);  // warm the caches and the data files
    // Best of three, as below: other work on the machine can only slow a run down.
    Work one;
    BotProfile pr;
    double cpu = 0, wall = 0;
    for (int rep = 0; rep < 3; ++rep) {
        Profile() = BotProfile{};
        const double c0 = cpuSeconds();
        auto t0 = Clock::now();
        Work w = playGames(games, stages, 0, url);
        const double c = cpuSeconds() - c0;
        if (rep == 0 || c < cpu) {
            one = w;
            pr = Profile();
            cpu = c;
            wall = std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    // The same games doing the work that only feeds the picture, as a drawn game does (what
    // the simulator leaves out).
    double drawnCpu = 0;
    for (int rep = 0; rep < 3; ++rep) {
        const double c0 = cpuSeconds();
        playGames(games, stages, 0, url, false);
        const double c = cpuSeconds() - c0;
        if (rep == 0 || c < drawnCpu) drawnCpu = c;
    }
    const long frames = static_cast<long>(one.gameSeconds * 60);
    const double bare = framesOnly(frames, url);
    std::printf(
        "greedy bot, %d games to stage %d: %d stages (battles), %.0f game seconds, best of 3, "
        "load %.1f\n",
        games, stages, one.battles, one.gameSeconds, loadAverage());
    std::printf(
        "  stages per core-second:           %.0f (goal >= 2000)  [%.2f s cpu, %.2f s wall]\n",
        one.battles / cpu, cpu, wall);
    std::printf("  with the visuals, as if drawn:    %.0f  [%.2f s cpu]\n", one.battles / drawnCpu,
                drawnCpu);
    std::printf("  cost of one stage:                %.2f ms, %.0f frames\n",
                cpu / one.battles * 1e3, static_cast<double>(frames) / one.battles);
    std::printf("  baseline, as many idle frames:    %.2f ms per stage (%.2f us per frame)\n",
                bare / one.battles * 1e3, bare / static_cast<double>(frames) * 1e6);
    const double total = pr.stepSeconds + pr.stateSeconds + pr.inputSeconds + pr.otherSeconds;
    std::printf(
        "  where the time goes: step %.0f %%, state snapshots %.0f %%, taps and drags %.0f %%, "
        "other commands %.0f %% (%.0f commands per stage)\n",
        100 * pr.stepSeconds / total, 100 * pr.stateSeconds / total, 100 * pr.inputSeconds / total,
        100 * pr.otherSeconds / total, static_cast<double>(pr.commands) / one.battles);

    // Scaling over worker processes.
    const int cores = coresAvailable();
    std::vector<int> counts;
    for (int p : {1, 2, 4, 8, 15, cores})
        if (p <= cores && std::find(counts.begin(), counts.end(), p) == counts.end())
            counts.push_back(p);
    std::sort(counts.begin(), counts.end());
    double baseRate = 0, baseCpuPerStage = 0, baseHostRate = 0;
    std::printf(
        "scaling, %d games of %d stages per worker, best of 3 (%d cores available):\n"
        "  wall: stages per second of all workers, against P times one worker (goal >= 0.8)\n"
        "  cpu: CPU ms per stage, against one worker's (1.00: the program did not slow down)\n"
        "  on core: a worker's CPU time over its wall time, lowest and median (below 1: it "
        "waited for a core)\n"
        "  host: P copies of a fixed register-only loop against P times one, measured beside "
        "each row; ours/host: our efficiency over the host's own (what the program loses)\n",
        games, stages, cores);
    for (int p : counts) {
        // Best of three: the machine is shared, and a run can only be slowed by others.
        const double load0 = loadAverage();
        Parallel r;
        double busyShare = 0;  // of the machine's cores during the kept run
        for (int rep = 0; rep < 3; ++rep) {
            const MachineTicks m0 = machineTicks();
            Parallel again = parallel(p, games, stages, url);
            const MachineTicks m1 = machineTicks();
            if (rep == 0 || again.battles / again.wall > r.battles / r.wall) {
                r = again;
                busyShare = m1.all > m0.all ? (m1.busy - m0.busy) / (m1.all - m0.all) : 0;
            }
        }
        if (r.workers.empty() || r.battles == 0) {
            std::printf("  %2d workers: no results\n", p);
            continue;
        }
        const double rate = r.battles / r.wall;
        const double cpuPerStage = r.cpu() / r.battles;
        const double hostRate = registerRate(p);
        if (p == 1) baseRate = rate, baseCpuPerStage = cpuPerStage, baseHostRate = hostRate;
        const double efficiency = rate / (baseRate * p);
        const double hostEfficiency = hostRate / (baseHostRate * p);
        std::vector<double> cpus, shares;
        for (auto& w : r.workers) {
            cpus.push_back(w.cpu);
            shares.push_back(w.wall > 0 ? w.cpu / w.wall : 0);
        }
        std::sort(cpus.begin(), cpus.end());
        std::sort(shares.begin(), shares.end());
        std::printf(
            "  %2d workers: %6.0f stages/s, %5.2f x one worker, efficiency %.2f | cpu %.2f ms "
            "per stage (%.2f x) | per worker cpu %.2f-%.2f s, on core %.2f / %.2f | machine "
            "busy %.0f %% of %d cores, %.0f %% ours | load %.1f-%.1f | host %.2f, ours/host "
            "%.2f\n",
            p, rate, rate / baseRate, efficiency, cpuPerStage * 1e3, cpuPerStage / baseCpuPerStage,
            cpus.front(), cpus.back(), shares.front(), shares[shares.size() / 2], 100 * busyShare,
            cores, 100 * r.cpu() / (r.wall * cores), load0, loadAverage(), hostEfficiency,
            efficiency / hostEfficiency);
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return 0;
}
