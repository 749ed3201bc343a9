// The built program played by a bot and killed with SIGKILL at random moments, again and
// again on the same save: every restart loads, the save is intact, and no write the program
// had acknowledged is lost. MA_KILL_ROUNDS sets the number of kills (default 20; the measured
// run uses 200), MA_KILL_SEED the draw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/key_value_store.h"
#include "engine/log.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// One run of the program with pipes to its standard input and output.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        const auto child = ma::testing_support::spawnWithPipes(MA_BINARY_PATH, args);
        pid_ = child.pid;
        in_ = child.in;
        out_ = child.out;
        // Without O_NONBLOCK the read loop in drain would hang as soon as the pipe is empty; with
        // it, read returns -1 there and the loop ends.
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    // The child is killed and reaped before its pipes are closed, so it never runs on with its
    // ends cut off.
    ~Process() {
        kill();
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }
    bool started() const { return pid_ > 0; }
    // Sends one command as a line. A pipe may take only part of the text, so the rest is written
    // from where the last write stopped; false means that the pipe took no more.
    bool send(const std::string& line) {
        std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    /// Reply lines that have arrived so far.
    std::vector<std::string> drain() {
        char buf[65536];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;)
            pending_.append(buf, static_cast<size_t>(n));
        std::vector<std::string> lines;
        // Only text up to a newline becomes a reply. A half-arrived reply stays in pending_ for
        // the next call, so one cut short by the kill is never handed out.
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
        }
        return lines;
    }
    /// Waits (up to `seconds`) for `count` more replies.
    std::vector<std::string> await(size_t count, double seconds = 20) {
        std::vector<std::string> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            // Sleeps until output arrives, but at most 20 ms, so that the deadline is looked at
            // again even when the program stays silent. The result can be shorter than `count`
            // after a timeout, and callers check its size.
            poll(&p, 1, 20);
            for (auto& l : drain()) got.push_back(std::move(l));
        }
        return got;
    }
    // Can be called twice: the first call sets pid_ to 0, so the destructor does nothing after an
    // explicit kill. The guard matters, because kill with pid 0 would signal the test's own
    // process group.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it is gone before the next round opens the same
        // save.
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1, out_ = -1;
    std::string pending_;
};

// An empty variable counts as unset and gives the fallback.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

/// What the bot asked and what each reply proves was written.
struct Sent {
    std::string line;
    // Stays -1 for commands that write no KillAck; real numbers start at 1.
    int ack = -1;  ///< a prefs set of KillAck = ack
    bool readsLevel = false;
};

TEST(KillTest, RandomKillsDuringAutoplayLoseNoAcknowledgedWrite) {
    const int rounds = envInt("MA_KILL_ROUNDS", 20);
    // The same seed repeats the same commands and delays, though where a kill lands in the program
    // still depends on the machine's timing.
    std::mt19937 rng(static_cast<uint32_t>(envInt("MA_KILL_SEED", 11)));
    // The process id keeps two runs of the test at the same time out of each other's save.
    const fs::path dir = fs::temp_directory_path() / ("ma-kill-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<std::string> args = {"--headless",        "--driver", "--data-dir",
                                           dir.string(),        "--now",    "2026-12-23T10:00:00",
                                           "--no-internet-gate"};
    // A player past both lessons with coins to spend.
    {
        Process first(args);
        ASSERT_TRUE(first.started());
        first.send(json{{"cmd", "prefs"},
                        {"set",
                         {{"DoneLevel1", 1},
                          {"DoneLevel2", 1},
                          {"DoneTutLv1", 1},
                          {"DoneTutLv2", 1},
                          {"Level", 2},
                          {"Coin", "20000"},
                          {"CharUnlock", "m1s1m2m3m4m5m6s2s3s4s5s6"}}}}
                       .dump());
        first.send(R"({"cmd":"app","event":"quit"})");
        // Both replies must be in before the block ends, because ~Process kills the child there.
        // After that the prepared save counts as acknowledged.
        ASSERT_EQ(first.await(2).size(), 2u);
    }

    // What these commands answer is not checked, so a tap on a node that is not there does no
    // harm. Their replies still count by position when replies are matched to commands.
    const std::vector<std::string> moves = {
        R"({"cmd":"tap","node":"HomeState/ButtonBuy[0]"})",
        R"({"cmd":"tap","node":"HomeState/ButtonBuy[1]"})",
        R"({"cmd":"tap","node":"UIController/ButtonStart"})",
        R"({"cmd":"tap","node":"UIController/VictoryPopup/ButtonContinue"})",
        R"({"cmd":"tap","node":"UIController/VictoryPopup/ButtonClaim"})",
        R"({"cmd":"tap","node":"UIController/LosePopup/ButtonContinue"})",
        R"({"cmd":"tap","node":"OfflineManager/ButtonCollect"})",
        R"({"cmd":"step","seconds":1})",
        R"({"cmd":"step","seconds":3})",
        R"({"cmd":"app","event":"pause"})",
        R"({"cmd":"app","event":"resume"})",
    };
    // These live across rounds. nextAck never starts over, so KillAck only grows, and one
    // comparison with the highest acknowledged number covers the earlier ones too.
    int nextAck = 1, acked = 0, ackedLevel = 0, restarts = 0, kills = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        Process p(args);
        ASSERT_TRUE(p.started());
        // The restart loads, and keeps every write acknowledged before the kill.
        p.send(R"({"cmd":"prefs","get":["KillAck","Level","Coin","DataYourChar"]})");
        p.send(R"({"cmd":"step","frames":200})");
        p.send(R"({"cmd":"state"})");
        // One reply per command, in order: boot[0] holds the saved values, boot[1] answers the
        // step, boot[2] the state. They are taken here so that later replies start with the first
        // random command.
        auto boot = p.await(3);
        ASSERT_EQ(boot.size(), 3u) << "the restart answers";
        json saved = json::parse(boot[0]);
        ASSERT_EQ(saved["ok"], true) << boot[0];
        const json& v = saved["values"];
        // Until the first KillAck has been written there is no number to read, which counts as 0.
        const int ack = v["KillAck"].is_number() ? v["KillAck"].get<int>() : 0;
        // At least, not equal: a write may reach the save while its reply is never read. With 7
        // acknowledged and 8 written just before the kill, the restart may show 7 or 8, but 6 is a
        // loss.
        EXPECT_GE(ack, acked) << "an acknowledged write was lost";
        const int level = v["Level"].is_number() ? v["Level"].get<int>() : 0;
        EXPECT_GE(level, ackedLevel) << "the saved stage went back";
        ASSERT_TRUE(v["Coin"].is_string()) << v.dump();
        const double coin = std::stod(v["Coin"].get<std::string>());
        EXPECT_TRUE(coin >= 0 && coin <= 1e15) << coin;
        // The board is JSON kept inside a string. It may be absent or empty before anything has
        // been saved; otherwise a half-written text would fail to parse.
        if (v["DataYourChar"].is_string() && !v["DataYourChar"].get<std::string>().empty()) {
            EXPECT_TRUE(json::accept(v["DataYourChar"].get<std::string>())) << "board save";
        }
        json state = json::parse(boot[2]);
        EXPECT_EQ(state["ok"], true) << boot[2];
        ++restarts;
        // What the restart has read back becomes the new floor, so a write that survived without a
        // seen reply must not vanish in a later round either.
        acked = std::max(acked, ack);
        ackedLevel = std::max(ackedLevel, level);

        // Play a random stretch, then kill at a random moment, mostly inside a command.
        std::vector<Sent> sent;
        // The commands go out without waiting for replies, so the program is usually still working
        // through them when the kill comes.
        const int count = std::uniform_int_distribution<int>(10, 80)(rng);
        for (int i = 0; i < count; ++i) {
            Sent s;
            // Out of ten draws, on average one writes a new KillAck, one reads the level back and
            // eight play a move.
            const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
            if (pick == 0) {
                s.ack = nextAck++;
                s.line = json{{"cmd", "prefs"}, {"set", {{"KillAck", s.ack}}}}.dump();
            } else if (pick == 1) {
                s.readsLevel = true;
                s.line = R"({"cmd":"prefs","get":["Level"]})";
            } else {
                s.line = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
            }
            p.send(s.line);
            sent.push_back(s);
        }
        // A delay of 0 to 0.4 seconds sets how far into the commands the kill falls.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400000)(rng)));
        // Replies are read before the kill. One that arrives between the two calls is dropped,
        // which only lowers the floor and so cannot raise a false alarm.
        auto replies = p.drain();
        p.kill();
        ++kills;
        // Reply i belongs to command i. Commands beyond the last reply were cut off by the kill
        // and prove nothing.
        for (size_t i = 0; i < replies.size() && i < sent.size(); ++i) {
            // With exceptions off, text that is not JSON gives a discarded value, which is skipped
            // like a refused command.
            json r = json::parse(replies[i], nullptr, false);
            if (r.is_discarded() || r["ok"] != true) continue;
            if (sent[i].ack > 0) acked = std::max(acked, sent[i].ack);
            if (sent[i].readsLevel && r["values"]["Level"].is_number())
                ackedLevel = std::max(ackedLevel, r["values"]["Level"].get<int>());
        }
    }
    EXPECT_EQ(kills, rounds);
    EXPECT_EQ(restarts, rounds);
    // The save itself: intact, never moved aside, and never opened with less than it had.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos)
            << entry.path();
    std::ifstream logFile(dir / "merge-arena.log");
    std::stringstream logText;
    logText << logFile.rdbuf();
    EXPECT_EQ(logText.str().find("opened with less than it had"), std::string::npos);
    ma::log::setStderrEnabled(false);
    {
        // The last round has no restart after it, so its acknowledged writes are checked by
        // opening the save directly. The inner block closes the store before the folder is
        // removed.
        ma::KeyValueStore store((dir / "save.db").string());
        EXPECT_GE(store.getInt("KillAck", 0), acked);
    }
    ma::log::setStderrEnabled(true);
    std::printf("kill test: %d kills and restarts, %d acknowledged writes, last stage index %d\n",
                kills, acked, ackedLevel);
    // Reached only when no ASSERT has ended the test early; after such a failure the folder stays
    // on disk.
    fs::remove_all(dir);
}

}  // namespace
