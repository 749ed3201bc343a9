// Starts the built program the way a QA script does and talks to it through pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

// `exitCode` stays -1 when the program could not be started, and is also -1 when a signal ended
// it, so it never looks like a normal exit.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs the program to its end: all input goes in, the input pipe is closed, the output is read
// until it ends, and only then is the exit code collected.
RunResult runBinary(const std::vector<std::string>& args, const std::string& input) {
    const auto child = ma::testing_support::spawnWithPipes(MA_BINARY_PATH, args);
    RunResult result;
    if (child.pid == 0) return result;
    // The input is far below a pipe's buffer, so writing it all first cannot block.
    size_t done = 0;
    // write() may take only part of the data, so the loop goes on from `done`.
    while (done < input.size()) {
        ssize_t n = write(child.in, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Tells the child that no more lines will come. If this end stayed open, a child waiting for
    // input would not finish and the read below would not end.
    close(child.in);
    char buf[4096];
    // Read to the end before waiting for the exit: a child blocked on a full output pipe could not
    // exit.
    for (ssize_t n; (n = read(child.out, buf, sizeof buf)) > 0;)
        result.out.append(buf, static_cast<size_t>(n));
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A newline at the end adds no empty entry, so four finished replies give exactly four lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder. It
        // is emptied first because ids are used again and an older run may have left files.
        dir = std::filesystem::temp_directory_path() /
              ("merge-arena-binary-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(BinaryTest, DriverAnswersOneJsonObjectPerLineOnStandardOutput) {
    std::string input =
        "{\"cmd\":\"prefs\",\"set\":{\"Level\":2},\"get\":[\"Level\"]}\n"
        "{\"cmd\":\"step\",\"seconds\":1}\n"
        "this is not json\n"
        "{\"cmd\":\"state\"}\n";
    auto r = runBinary(
        {"--headless", "--driver", "--data-dir", dir.string(), "--now", "2026-12-23T10:00:00"},
        input);
    EXPECT_EQ(r.exitCode, 0);
    auto replies = lines(r.out);
    ASSERT_EQ(replies.size(), 4u) << r.out;
    for (auto& l : replies) {
        // With `false` as the last argument a parse error throws nothing; it gives a value that is
        // not an object, and the next check prints the line.
        auto j = nlohmann::json::parse(l, nullptr, false);
        ASSERT_TRUE(j.is_object()) << l;
        EXPECT_TRUE(j["ok"].is_boolean()) << l;
    }
    EXPECT_EQ(nlohmann::json::parse(replies[0])["values"]["Level"], 2);
    EXPECT_EQ(nlohmann::json::parse(replies[1])["time"], 1.0);
    EXPECT_EQ(nlohmann::json::parse(replies[2])["ok"], false);
    // 10:00:00 from --now plus the one-second step; the bad line before it moved nothing.
    EXPECT_EQ(nlohmann::json::parse(replies[3])["now"], "2026-12-23T10:00:01");
    EXPECT_TRUE(std::filesystem::exists(dir / "merge-arena.log"))
        << "the log goes to the data folder";
}

TEST_F(BinaryTest, TheWindowAnswersTheDriverAndItsGameTimeIsTheScripts) {
    // No display here: SDL's dummy video and audio stand in for the window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The child inherits these variables. They are removed again after the run so that later tests
    // in this process do not start with them.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string input =
        "{\"cmd\":\"prefs\",\"set\":{\"Level\":2},\"get\":[\"Level\"]}\n"
        "{\"cmd\":\"step\",\"seconds\":1}\n"
        "not json either\n"
        "{\"cmd\":\"state\"}\n"
        "{\"cmd\":\"app\",\"event\":\"quit\"}\n"
        "{\"cmd\":\"state\"}\n";
    auto r =
        runBinary({"--driver", "--data-dir", dir.string(), "--now", "2026-12-23T10:00:00"}, input);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(r.exitCode, 0);
    auto replies = lines(r.out);
    // Six lines go in and five replies come out: quit itself is answered, the state request after
    // it is not.
    ASSERT_EQ(replies.size(), 5u) << "nothing is answered after quit: " << r.out;
    EXPECT_EQ(nlohmann::json::parse(replies[0])["values"]["Level"], 2);
    // However long the window ran between the lines, only the script's step moved the game.
    EXPECT_EQ(nlohmann::json::parse(replies[1])["time"], 1.0);
    EXPECT_EQ(nlohmann::json::parse(replies[2])["ok"], false);
    EXPECT_EQ(nlohmann::json::parse(replies[3])["now"], "2026-12-23T10:00:01");
    EXPECT_EQ(nlohmann::json::parse(replies[4])["ok"], true);
}

TEST_F(BinaryTest, BadOptionsAndVersion) {
    auto v = runBinary({"--version"}, "");
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, "merge-arena 0.1.0\n");
    auto bad = runBinary({"--headless", "--now", "yesterday"}, "");
    // A date that cannot be read ends the program with code 2 and leaves standard output empty, so
    // a script reading replies sees none.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.out.empty());
    auto timed = runBinary({"--headless", "--data-dir", dir.string(), "--after", "0.5"}, "");
    EXPECT_EQ(timed.exitCode, 0);
    EXPECT_TRUE(timed.out.empty()) << "a headless run writes nothing to standard output";
}

}  // namespace
