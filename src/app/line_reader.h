#pragma once
// Lines from a file descriptor without ever waiting: the window reads driver commands between
// frames, so a script that sends nothing (or half a line) never holds a frame back.
#include <cstddef>
#include <deque>
#include <string>

namespace ma::desktop {

class NonBlockingLineReader {
public:
    enum class Got { Line, TooLong, Nothing, End };

    /// `maxLine`: a longer line is read and dropped as it arrives, so memory stays bounded.
    NonBlockingLineReader(int fd, size_t maxLine);

    /// The next complete line (without its newline), or Nothing when no whole line has
    /// arrived yet, or End once the input is closed and every line was given. TooLong gives
    /// the first bytes of a line that was over the limit, in `line`.
    Got next(std::string& line);

private:
    void fill();  ///< reads what is there now, never waiting
    void endLine();

    struct Whole {
        std::string text;
        bool tooLong = false;
    };
    int fd_;
    size_t maxLine_;
    std::deque<Whole> lines_;  ///< complete lines not yet given
    std::string partial_;      ///< the line still arriving
    bool partialTooLong_ = false;
    bool closed_ = false;
};

}  // namespace ma::desktop
