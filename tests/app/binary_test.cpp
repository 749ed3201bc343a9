// Starts the built program the way a QA script does and talks to it through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
};

RunResult runBinary(const std::vector<std::string>& args, const std::string& input) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> all{MA_BINARY_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, MA_BINARY_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    RunResult result;
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return result;
    }
    // The input is far below a pipe's buffer, so writing it all first cannot block.
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(toChild[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(toChild[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fromChild[0], buf, sizeof buf)) > 0;)
        result.out.append(buf, static_cast<size_t>(n));
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class BinaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        auto j = nlohmann::json::parse(l, nullptr, false);
        ASSERT_TRUE(j.is_object()) << l;
        EXPECT_TRUE(j["ok"].is_boolean()) << l;
    }
    EXPECT_EQ(nlohmann::json::parse(replies[0])["values"]["Level"], 2);
    EXPECT_EQ(nlohmann::json::parse(replies[1])["time"], 1.0);
    EXPECT_EQ(nlohmann::json::parse(replies[2])["ok"], false);
    EXPECT_EQ(nlohmann::json::parse(replies[3])["now"], "2026-12-23T10:00:01");
    EXPECT_TRUE(std::filesystem::exists(dir / "merge-arena.log"))
        << "the log goes to the data folder";
}

TEST_F(BinaryTest, BadOptionsAndVersion) {
    auto v = runBinary({"--version"}, "");
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, "merge-arena 0.1.0\n");
    auto bad = runBinary({"--headless", "--now", "yesterday"}, "");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.out.empty());
    auto timed = runBinary({"--headless", "--data-dir", dir.string(), "--after", "0.5"}, "");
    EXPECT_EQ(timed.exitCode, 0);
    EXPECT_TRUE(timed.out.empty()) << "a headless run writes nothing to standard output";
}

}  // namespace
