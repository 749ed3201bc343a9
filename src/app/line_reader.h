#pragma once
// Driver commands arrive one JSON object per line, from a stream read one line at a time
// (headless) or from a file descriptor read between frames without ever waiting (the window,
// where a script that sends nothing, or half a line, must not hold a frame back). Both cut
// lines by one rule: a line is at most `maxLine` bytes; a longer one is read to its end and
// dropped as it arrives, keeping only its start to quote in the refusal, so memory stays
// bounded whatever is sent; a last line without its newline still counts.
#include <cstddef>
#include <deque>
#include <iosfwd>
#include <string>

namespace ma::app {

enum class LineStatus {
    Line,     ///< a complete line, without its newline
    TooLong,  ///< a line over the limit: only its first bytes are given
    Nothing,  ///< no whole line has arrived yet (only from a reader that never waits)
    End,      ///< the input is closed and every line was given
};

// The rule, a byte at a time.
class BoundedLine {
public:
    /// What is kept of a line over the limit: enough to quote its start in the refusal.
    static constexpr size_t kKeptOfLongLine = 64;

    explicit BoundedLine(size_t maxLine) : maxLine_(maxLine) {}

    /// Takes one byte; true when it was the newline that ended a line, ready in take().
    bool add(char c);
    /// The input ended: true when a line without its newline was pending, now ready in take().
    bool finish() const { return !partial_.empty() || tooLong_; }
    /// Hands over the line that ended (Line or TooLong) and starts the next.
    LineStatus take(std::string& line);

private:
    size_t maxLine_;
    std::string partial_;
    bool tooLong_ = false;
};

// Lines from a stream, waiting for each.
class StreamLineReader {
public:
    StreamLineReader(std::istream& in, size_t maxLine) : in_(in), rule_(maxLine) {}

    /// The next line (Line or TooLong), or End once the stream is over.
    LineStatus next(std::string& line);

private:
    std::istream& in_;
    BoundedLine rule_;
};

// Lines from a file descriptor without ever waiting.
class NonBlockingLineReader {
public:
    NonBlockingLineReader(int fd, size_t maxLine) : fd_(fd), rule_(maxLine) {}

    /// The next complete line (Line or TooLong), Nothing when no whole line has arrived yet,
    /// or End once the input is closed and every line was given.
    LineStatus next(std::string& line);

private:
    void fill();  ///< reads what is there now, never waiting
    void keepLine();

    struct Whole {
        std::string text;
        LineStatus status = LineStatus::Line;
    };
    int fd_;
    BoundedLine rule_;
    std::deque<Whole> lines_;  ///< complete lines not yet given
    bool closed_ = false;
};

}  // namespace ma::app
