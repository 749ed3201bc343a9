#include "app/desktop/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ma::desktop {

namespace {
/// What is kept of a line over the limit: enough to quote its start in the refusal.
constexpr size_t kKeptOfLongLine = 64;
}  // namespace

NonBlockingLineReader::NonBlockingLineReader(int fd, size_t maxLine) : fd_(fd), maxLine_(maxLine) {}

void NonBlockingLineReader::endLine() {
    lines_.push_back({std::move(partial_), partialTooLong_});
    partial_.clear();
    partialTooLong_ = false;
}

void NonBlockingLineReader::fill() {
    char buf[4096];
    // A few reads a call: a script that floods the input cannot hold a frame back.
    for (int reads = 0; reads < 16 && !closed_; ++reads) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            closed_ = true;
            // A last line without its newline still counts.
            if (!partial_.empty() || partialTooLong_) endLine();
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                endLine();
            } else if (partialTooLong_) {
                if (partial_.size() < kKeptOfLongLine) partial_ += c;
            } else if (partial_.size() < maxLine_) {
                partial_ += c;
            } else {
                partialTooLong_ = true;
                partial_.resize(std::min(partial_.size(), kKeptOfLongLine));
            }
        }
    }
}

NonBlockingLineReader::Got NonBlockingLineReader::next(std::string& line) {
    line.clear();
    if (lines_.empty()) fill();
    if (lines_.empty()) return closed_ ? Got::End : Got::Nothing;
    Whole w = std::move(lines_.front());
    lines_.pop_front();
    line = std::move(w.text);
    return w.tooLong ? Got::TooLong : Got::Line;
}

}  // namespace ma::desktop
