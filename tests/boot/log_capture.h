#pragma once
// Reads back what the game wrote to the log during a test, and keeps it quiet meanwhile.
#include <string>

#include "engine/log.h"

namespace ma::testing_support {

/// Keeps a test's expected warnings off the terminal and starts it with an empty record.
struct QuietLog {
    QuietLog() {
        log::setStderrEnabled(false);
        log::clearRecent();
    }
    ~QuietLog() { log::setStderrEnabled(true); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

inline bool logged(const std::string& part) {
    for (const auto& line : log::recentLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace ma::testing_support
