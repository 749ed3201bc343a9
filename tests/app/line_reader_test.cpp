#include "app/desktop/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace ma::desktop {
namespace {

using Got = NonBlockingLineReader::Got;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        if (fds[0] >= 0) close(fds[0]);
        closeWriter();
    }
    void send(const std::string& s) {
        ASSERT_EQ(write(fds[1], s.data(), s.size()), ssize_t(s.size()));
    }
    void closeWriter() {
        if (fds[1] >= 0) close(fds[1]);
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
        EXPECT_EQ(r.next(line), Got::Nothing);
    }
    p.send("b\nok\n");
    EXPECT_EQ(r.next(line), Got::TooLong);
    EXPECT_EQ(line, std::string(64, 'a')) << "only its start is kept, to quote in the refusal";
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line, "ok");
    // Exactly at the limit is still a line.
    p.send(std::string(100, 'c') + "\n");
    EXPECT_EQ(r.next(line), Got::Line);
    EXPECT_EQ(line.size(), 100u);
    // A refused line cut off by the end of input is still refused, then the input ends.
    p.send(std::string(500, 'd'));
    p.closeWriter();
    EXPECT_EQ(r.next(line), Got::TooLong);
    EXPECT_EQ(r.next(line), Got::End);
}

}  // namespace
}  // namespace ma::desktop
