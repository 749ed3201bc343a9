// Balance simulator throughput: whole stages (set-up, buying, the battle, the result popup,
// continue) played by the greedy bot through the driver, per core-second, and how that scales
// over worker processes from one to every core this process may use.
//
//   simulate_bench [games-per-worker] [stages]
//
// Baselines in the same run: the same number of game frames stepped with no bot and no driver
// (what the frames alone cost), and P workers against P times one worker (linear scaling).
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

Work playGames(int games, int stages, int firstRun, const std::string& remoteUrl) {
    Work w;
    for (int run = firstRun; run < firstRun + games; ++run) {
        GamePlan plan;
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

struct Parallel {
    double wall = 0, cpu = 0;  ///< seconds: elapsed, and CPU time of all the workers
    int battles = 0;
};

/// P worker processes, each playing `games` games.
Parallel parallel(int workers, int games, int stages, const std::string& remoteUrl) {
    std::vector<std::pair<pid_t, int>> kids;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    auto t0 = Clock::now();
    for (int p = 0; p < workers; ++p) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Every worker plays the same games, so each has the same work to do.
            Work w = playGames(games, stages, 0, remoteUrl);
            int n = w.battles;
            if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        kids.push_back({pid, fds[0]});
    }
    int battles = 0;
    for (auto [pid, fd] : kids) {
        int n = 0;
        if (read(fd, &n, sizeof n) == sizeof n) battles += n;
        close(fd);
        waitpid(pid, nullptr, 0);
    }
    return {std::chrono::duration<double>(Clock::now() - t0).count(),
            cpuSeconds(RUSAGE_CHILDREN) - cpu0, battles};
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
    Profile() = BotProfile{};
    const double c0 = cpuSeconds();
    auto t0 = Clock::now();
    Work one = playGames(games, stages, 0, url);
    const double cpu = cpuSeconds() - c0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const long frames = static_cast<long>(one.gameSeconds * 60);
    const double bare = framesOnly(frames, url);
    std::printf("greedy bot, %d games to stage %d: %d stages (battles), %.0f game seconds\n", games,
                stages, one.battles, one.gameSeconds);
    std::printf(
        "  stages per core-second:           %.0f (goal >= 2000)  [%.2f s cpu, %.2f s wall]\n",
        one.battles / cpu, cpu, wall);
    std::printf("  cost of one stage:                %.2f ms, %.0f frames\n",
                cpu / one.battles * 1e3, static_cast<double>(frames) / one.battles);
    std::printf("  baseline, as many idle frames:    %.2f ms per stage (%.2f us per frame)\n",
                bare / one.battles * 1e3, bare / static_cast<double>(frames) * 1e6);
    const BotProfile& pr = Profile();
    const double total = pr.stepSeconds + pr.stateSeconds + pr.inputSeconds + pr.otherSeconds;
    std::printf(
        "  where the time goes: step %.0f %%, state snapshots %.0f %%, taps and drags %.0f %%, "
        "other commands %.0f %% (%.0f commands per stage)\n",
        100 * pr.stepSeconds / total, 100 * pr.stateSeconds / total, 100 * pr.inputSeconds / total,
        100 * pr.otherSeconds / total, static_cast<double>(pr.commands) / one.battles);

    // Scaling over worker processes.
    const int cores = coresAvailable();
    std::vector<int> counts = {1, 2, 4, 8};
    if (cores > 8) counts.push_back(cores);
    double base = 0;
    std::printf("scaling, %d games of %d stages per worker, best of 3 (%d cores available):\n",
                games, stages, cores);
    for (int p : counts) {
        if (p > cores) break;
        // Best of three: the machine is shared, and a run can only be slowed by others.
        Parallel r = parallel(p, games, stages, url);
        for (int rep = 1; rep < 3; ++rep) {
            Parallel again = parallel(p, games, stages, url);
            if (again.battles / again.wall > r.battles / r.wall) r = again;
        }
        const double rate = r.battles / r.wall;
        if (p == 1) base = rate;
        // CPU time per stage stays flat when the workers do not slow each other down; a
        // wall-clock efficiency below it means the cores were busy with other work.
        std::printf(
            "  %2d workers: %6.0f stages/s, %5.2f x one worker, efficiency %.2f (goal >= 0.8), "
            "%.2f ms cpu per stage\n",
            p, rate, rate / base, rate / (base * p), r.cpu / r.battles * 1e3);
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return 0;
}
