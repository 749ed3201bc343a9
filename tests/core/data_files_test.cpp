/*
 * Checks where data files are looked up, with and without the environment override, how a missing
 * file is reported, and how a path becomes a file URL.
 */
#include "core/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"

namespace ma {
namespace {

namespace fs = std::filesystem;

TEST(DataFiles, EnvironmentOverridesTheFolder) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("ma_data_files_test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "Sample.json") << "{\"a\":1}";
    ::setenv("MERGE_ARENA_DATA", dir.c_str(), 1);
    EXPECT_EQ(data_files::directory(), dir.string());
    auto text = data_files::readTextFile(data_files::path("Sample.json"));
    ::unsetenv("MERGE_ARENA_DATA");
    // The override is already unset here: a failing ASSERT leaves the test at once and would
    // otherwise carry it into later tests of this process.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"a\":1}");
    fs::remove_all(dir);
}

TEST(DataFiles, WithoutOverrideTheShippedFolderIsUsed) {
    ::unsetenv("MERGE_ARENA_DATA");
    EXPECT_TRUE(fs::exists(data_files::path("Logic.json"))) << data_files::directory();
}

TEST(DataFiles, MissingFileIsLoggedNotFatal) {
    log::clearRecent();
    EXPECT_FALSE(data_files::readTextFile("/nonexistent/nothing.json"));
    bool logged = false;
    for (auto& l : log::recentLines())
        logged |= l.find("/nonexistent/nothing.json") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(DataFiles, FileUrlEncodesUnsafeCharacters) {
    EXPECT_EQ(data_files::fileUrl("/tmp/a b/c.json"), "file:///tmp/a%20b/c.json");
}

}  // namespace
}  // namespace ma
