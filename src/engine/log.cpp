#include "engine/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <memory>
#include <mutex>

namespace ma::log {
namespace {

constexpr size_t kMaxRecent = 4000;
// Standard error and the log file carry the time and the level; the driver's list keeps the
// line as the game wrote it (with "warning: " or "error: " in front), which is what scripts
// and tests look for.
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%l] %v";

const char* prefix(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::warn:
            return "warning: ";
        case spdlog::level::err:
            return "error: ";
        default:
            return "";
    }
}

spdlog::level::level_enum spdlogLevel(Level level) {
    switch (level) {
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Warning:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::debug;
}

/// Keeps the newest lines in memory for the driver's "events" reply.
class RecentLinesSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {recent_.begin(), recent_.end()};
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        recent_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        recent_.push_back(prefix(msg.level) + std::string(msg.payload.data(), msg.payload.size()));
        while (recent_.size() > kMaxRecent) recent_.pop_front();
    }
    void flush_() override {}

private:
    std::deque<std::string> recent_;
};

struct LogState {
    std::shared_ptr<spdlog::sinks::stderr_sink_mt> toStderr =
        std::make_shared<spdlog::sinks::stderr_sink_mt>();
    std::shared_ptr<RecentLinesSink> recent = std::make_shared<RecentLinesSink>();
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> file;
    spdlog::logger logger{"merge-arena", {toStderr, recent}};

    LogState() {
        toStderr->set_pattern(kPattern);
        logger.set_level(spdlog::level::trace);
        // Every line reaches the file at once, so nothing is lost if the program is killed.
        logger.flush_on(spdlog::level::trace);
    }
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

void write(Level level, std::string_view line) {
    state().logger.log(spdlogLevel(level), spdlog::string_view_t(line.data(), line.size()));
}

void debug(std::string_view line) {
    write(Level::Debug, line);
}
void warning(std::string_view line) {
    write(Level::Warning, line);
}
void error(std::string_view line) {
    write(Level::Error, line);
}

void openFile(const std::string& path) {
    auto& s = state();
    auto& sinks = s.logger.sinks();
    if (s.file) {
        std::erase(sinks, std::shared_ptr<spdlog::sinks::sink>(s.file));
        s.file.reset();
    }
    if (path.empty()) return;
    try {
        s.file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    } catch (const spdlog::spdlog_ex&) {
        error("Could not open the log file " + path + "; logging to standard error only.");
        return;
    }
    s.file->set_pattern(kPattern);
    sinks.push_back(s.file);
}

void setStderrEnabled(bool enabled) {
    state().toStderr->set_level(enabled ? spdlog::level::trace : spdlog::level::off);
}

std::vector<std::string> recentLines() {
    return state().recent->lines();
}

void clearRecent() {
    state().recent->clear();
}

}  // namespace ma::log
