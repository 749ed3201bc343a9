/*
 * Cuts incoming bytes into lines of bounded length for two readers. Each byte goes through
 * BoundedLine::add; once that reports a newline, or finish() reports a pending last line, take()
 * hands the text over and resets the state. The stream reader returns a line as soon as it ends,
 * while the descriptor reader queues whole lines and keeps an unfinished one between calls.
 */
#include "app/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>

namespace ma::app {

bool BoundedLine::add(char c) {
    if (c == '\n') return true;
    if (tooLong_) {
        if (partial_.size() < kKeptOfLongLine) partial_ += c;
    } else if (partial_.size() < maxLine_) {
        partial_ += c;
    } else {
        // With a limit of 100, byte 100 still fits and byte 101 lands here: the text is cut to 64
        // bytes and the rest of the line is dropped.
        tooLong_ = true;
        partial_.resize(std::min(partial_.size(), kKeptOfLongLine));
    }
    return false;
}

LineStatus BoundedLine::take(std::string& line) {
    const LineStatus status = tooLong_ ? LineStatus::TooLong : LineStatus::Line;
    line = std::move(partial_);
    // A moved-from string has no guaranteed content, so it is emptied before the next line starts.
    partial_.clear();
    tooLong_ = false;
    return status;
}

LineStatus StreamLineReader::next(std::string& line) {
    line.clear();
    std::streambuf* buf = in_.rdbuf();
    if (!buf) return LineStatus::End;
    // A byte at a time: a larger read could wait for bytes the writer sends only after it
    // has the answer to this line.
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            return rule_.finish() ? rule_.take(line) : LineStatus::End;
        }
        if (rule_.add(static_cast<char>(c))) return rule_.take(line);
    }
}

void NonBlockingLineReader::keepLine() {
    Whole w;
    w.status = rule_.take(w.text);
    lines_.push_back(std::move(w));
}

// Takes at most 16 reads of 4096 bytes, 64 KiB, per call. The zero-timeout poll before each read
// keeps read() from blocking when nothing has arrived.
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
            if (rule_.finish()) keepLine();
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (rule_.add(buf[i])) keepLine();
    }
}

LineStatus NonBlockingLineReader::next(std::string& line) {
    line.clear();
    if (lines_.empty()) fill();
    // End is reported only once the queue is empty, so lines that arrived together with the close
    // are still given.
    if (lines_.empty()) return closed_ ? LineStatus::End : LineStatus::Nothing;
    Whole w = std::move(lines_.front());
    lines_.pop_front();
    line = std::move(w.text);
    return w.status;
}

}  // namespace ma::app
