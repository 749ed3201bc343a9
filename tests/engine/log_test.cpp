/*
 * Sends lines through the process-wide logger and checks its two outputs, the in-memory list of
 * recent lines and an optional file. The list holds the text with a level word in front of
 * warnings and errors, while the file adds a timestamp and a bracketed level to each line. Because
 * the logger outlives a test, the fixture silences stderr and empties the list beforehand, then
 * closes the file and restores stderr afterwards. Opening the empty path is how a file is closed.
 */
#include "engine/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace ma {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setStderrEnabled(false);
        log::clearRecent();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("ma_log_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Closing comes before the folder is removed, so no later line goes to a deleted file.
        log::openFile("");
        log::setStderrEnabled(true);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(LogTest, TheDriverListKeepsEachLineAsWrittenWithItsLevelInFront) {
    log::debug("Scene loaded: GameScene");
    log::warning("the save is old");
    log::error("the file is gone");
    // The level alone decides the prefix: a debug line whose text starts with "Error" gets none.
    log::write(log::Level::Debug, "Error : a service's own text");
    EXPECT_EQ(log::recentLines(), (std::vector<std::string>{
                                      "Scene loaded: GameScene", "warning: the save is old",
                                      "error: the file is gone", "Error : a service's own text"}));
    log::clearRecent();
    EXPECT_TRUE(log::recentLines().empty());
}

TEST_F(LogTest, TheFileGetsEveryLineWithTimeAndLevelAtOnce) {
    fs::path file = dir / "merge-arena.log";
    log::openFile(file.string());
    log::debug("first");
    log::warning("second");
    log::error("third");
    // Read while the file is still open: each line must already be there.
    std::string text = readAll(file);
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(debug|warning|error)\] (\w+)\n)");
    std::vector<std::pair<std::string, std::string>> found;
    // Only lines of the exact format are collected, so a malformed line goes missing from the list
    // and fails the comparison.
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        found.emplace_back((*it)[1], (*it)[2]);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"debug", "first"}, {"warning", "second"}, {"error", "third"}}))
        << text;
}

TEST_F(LogTest, ReopeningAppendsAndClosingStopsTheFile) {
    fs::path file = dir / "merge-arena.log";
    log::openFile(file.string());
    log::debug("run one");
    log::openFile(file.string());
    log::debug("run two");
    log::openFile("");
    log::debug("after close");
    std::string text = readAll(file);
    EXPECT_NE(text.find("run one"), std::string::npos) << "an earlier run's lines are kept";
    EXPECT_NE(text.find("run two"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_EQ(log::recentLines().back(), "after close") << "the driver's list goes on";
}

TEST_F(LogTest, AFileThatCannotBeOpenedIsReportedAndLoggingGoesOn) {
    // A regular file stands where the path needs a folder, so opening the log below it must fail.
    std::ofstream(dir / "a file") << "not a folder";
    fs::path file = dir / "a file" / "merge-arena.log";
    log::openFile(file.string());
    log::debug("still here");
    auto lines = log::recentLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Could not open the log file"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "still here");
}

}  // namespace
}  // namespace ma
