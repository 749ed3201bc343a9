#include "engine/log.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace ma::log {
namespace {

constexpr size_t kMaxRecent = 4000;

struct LogState {
    std::ofstream file;
    bool toStderr = true;
    std::deque<std::string> recent;
};

LogState& state() {
    static LogState s;
    return s;
}

const char* prefix(Level level) {
    switch (level) {
        case Level::Debug: return "";
        case Level::Warning: return "warning: ";
        case Level::Error: return "error: ";
    }
    return "";
}

}  // namespace

void write(Level level, std::string_view line) {
    auto& s = state();
    std::string text = std::string(prefix(level)) + std::string(line);
    if (s.toStderr) std::cerr << text << '\n';
    if (s.file.is_open()) {
        s.file << text << '\n';
        s.file.flush();
    }
    s.recent.push_back(std::move(text));
    while (s.recent.size() > kMaxRecent) s.recent.pop_front();
}

void debug(std::string_view line) { write(Level::Debug, line); }
void warning(std::string_view line) { write(Level::Warning, line); }
void error(std::string_view line) { write(Level::Error, line); }

void openFile(const std::string& path) {
    auto& s = state();
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return;
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) error("Could not open the log file " + path + "; logging to standard error only.");
}

void setStderrEnabled(bool enabled) { state().toStderr = enabled; }

std::vector<std::string> recentLines() {
    auto& s = state();
    return {s.recent.begin(), s.recent.end()};
}

void clearRecent() { state().recent.clear(); }

}  // namespace ma::log
