#pragma once
// Debug and error log: every line goes to standard error and to the log file in the data
// folder once one is opened (both with the time and the level), and to a bounded in-memory
// list the driver can read (as written).
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ma::log {

enum class Level { Debug, Warning, Error };

void debug(std::string_view line);
void warning(std::string_view line);
void error(std::string_view line);
void write(Level level, std::string_view line);

/// Also append every line to this file (created if missing). Empty path closes it.
void openFile(const std::string& path);
/// Silences standard error (tests that exercise many failures keep their output readable).
void setStderrEnabled(bool enabled);

/// Lines kept since the last clear (newest last), at most a few thousand.
std::vector<std::string> recentLines();
void clearRecent();

}  // namespace ma::log
