/*
 * Checks how incoming bytes are cut into lines, over a file descriptor that must not block and
 * over a stream. The first tests feed a pipe piece by piece and follow the status of each call:
 * Nothing while a line is incomplete, Line, TooLong for one over the limit, and End once the input
 * is closed and used up. The last test sends one table of inputs through both readers by way of
 * allLines and expects the same lines from each.
 */
#include "app/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ma::app {
namespace {

using Got = LineStatus;

// A pipe whose two ends are both held by the test, so writing and reading take turns on one thread
// and the reader sees exactly what has been sent so far.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        if (fds[0] >= 0) close(fds[0]);
        closeWriter();
    }
    void send(const std::string& s) {
        // One write must take the whole text. Nobody reads meanwhile, so it has to fit into the
        // pipe's buffer; the longest input here is about 5000 bytes.
        ASSERT_EQ(write(fds[1], s.data(), s.size()), ssize_t(s.size()));
    }
    void closeWriter() {
        if (fds[1] >= 0) close(fds[1]);
        // Marks the end as closed, so the destructor does not close a descriptor number that may
        // by then belong to something else.
        fds[1] = -1;
    }
};

TEST(NonBlockingLineReader, GivesWholeLinesOnlyAndNeverWaits) {
    Pipe p;
    NonBlockingLineReader r(p.fds[0], 100);
    std::string line;
    EXPECT_EQ(r.next(line), Got::Nothing) << "an empty, open input answers at once";
    p.send("{\"cmd\":");
    EXPECT_EQ(r.next(line), Got::Nothing) << "half a line is kept for later";
    // One write carries the end of the first line, the whole second and the start of a third. Each
    // call gives one line, and "thi" waits for the "rd" sent later.
    p.send("\"state\"}\nsecond\nthi");
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "{\"cmd\":\"state\"}");
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(r.next(line), Got::Nothing);
    p.send("rd\n\n");
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "third");
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "") << "an empty line is a line (the driver answers it)";
    p.send("last without newline");
    // Closing the writer turns the leftover text into a last line. Only the call after it reports
    // End, and further calls repeat it.
    p.closeWriter();
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "last without newline");
    EXPECT_EQ(r.next(line), Got::End);
    EXPECT_EQ(r.next(line), Got::End);
}

TEST(NonBlockingLineReader, ALineOverTheLimitIsRefusedWithItsStartAndTheNextOneIsRead) {
    Pipe p;
    NonBlockingLineReader r(p.fds[0], 100);
    std::string line;
    // Sent in pieces, as a slow writer would: the refused line never piles up in memory.
    p.send(std::string(90, 'a'));
    EXPECT_EQ(r.next(line), Got::Nothing);
    for (int i = 0; i < 50; ++i) {
        p.send(std::string(1000, 'b'));
        // The first piece takes the line from 90 to 1090 bytes, past the limit of 100, yet the
        // answer stays Nothing: the refusal comes only when the newline shows where the line ends.
        EXPECT_EQ(r.next(line), Got::Nothing);
    }
    p.send("b\nok\n");
    EXPECT_EQ(r.next(line), Got::TooLong);
    EXPECT_EQ(line, std::string(64, 'a')) << "only its start is kept, to quote in the refusal";
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "ok");
    // Exactly at the limit is still a line.
    p.send(std::string(100, 'c') + "\n");
    // The limit counts the text without its newline: 100 bytes pass.
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line.size(), 100u);
    // A refused line cut off by the end of input is still refused, then the input ends.
    p.send(std::string(500, 'd'));
    p.closeWriter();
    // The end of the input closes the refused line as a newline would, so TooLong comes first and
    // End on the next call.
    EXPECT_EQ(r.next(line), Got::TooLong);
    EXPECT_EQ(r.next(line), Got::End);
}

// Every line a reader gives until the end of the input, with its status.
template <class Reader>
std::vector<std::pair<Got, std::string>> allLines(Reader& reader) {
    std::vector<std::pair<Got, std::string>> lines;
    std::string line;
    for (int i = 0; i < 100; ++i) {  // bounded: a reader that never ends fails, not hangs
        const Got got = reader.next(line);
        if (got == Got::End) return lines;
        // A Nothing is recorded too, so a reader that hesitates on a complete input does not match
        // the expected lines.
        lines.emplace_back(got, line);
    }
    ADD_FAILURE() << "the reader never reached the end of its input";
    return lines;
}

TEST(LineReaders, TheStreamAndTheDescriptorCutTheSameLines) {
    constexpr size_t kMax = 100;
    // A refused line gives back only its first kKeptOfLongLine bytes, which is why the over-long
    // inputs below are made of the same letter.
    const std::string kept(BoundedLine::kKeptOfLongLine, 'x');
    const struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<Got, std::string>> lines;
    } cases[] = {
        {"nothing at all", "", {}},
        {"one empty line", "\n", {{Got::Line, ""}}},
        {"a last line without its newline", "a\nb", {{Got::Line, "a"}, {Got::Line, "b"}}},
        {"a carriage return is left to the driver", "a\r\n", {{Got::Line, "a\r"}}},
        {"exactly at the limit",
         std::string(kMax, 'c') + "\n",
         {{Got::Line, std::string(kMax, 'c')}}},
        {"one byte over, then a short line",
         std::string(kMax + 1, 'x') + "\nok\n",
         {{Got::TooLong, kept}, {Got::Line, "ok"}}},
        {"far over the limit, then a short line",
         std::string(50 * kMax, 'x') + "\nok",
         {{Got::TooLong, kept}, {Got::Line, "ok"}}},
        {"over the limit and cut off by the end",
         std::string(3 * kMax, 'x'),
         {{Got::TooLong, kept}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        StreamLineReader stream(in, kMax);
        EXPECT_EQ(allLines(stream), c.lines) << "from a stream";
        std::string line;
        EXPECT_EQ(stream.next(line), Got::End) << "the end stays the end";

        Pipe p;
        p.send(c.input);
        // With the whole input sent and the writer closed before the first read, the descriptor
        // can answer without Nothing, as the stream does, and the two lists can be compared
        // directly.
        p.closeWriter();
        NonBlockingLineReader descriptor(p.fds[0], kMax);
        EXPECT_EQ(allLines(descriptor), c.lines) << "from a file descriptor";
        EXPECT_EQ(descriptor.next(line), Got::End) << "the end stays the end";
    }
}

}  // namespace
}  // namespace ma::app
