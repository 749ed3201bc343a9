#pragma once
// A test fixture with a private folder per test, removed afterwards, and the log kept off
// standard error with its recent lines cleared for checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "engine/log.h"

namespace ma::testing_support {

class FolderTest : public ::testing::Test {
protected:
    /// The folder is `<prefix><pid>-<test name>` in the temporary folder.
    explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        log::setStderrEnabled(false);
        log::clearRecent();
    }
    void TearDown() override {
        log::setStderrEnabled(true);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

}  // namespace ma::testing_support
