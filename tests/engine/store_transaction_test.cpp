// Transactions, the write-point stop, checkpoints and damaged journals of the store.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/key_value_store.h"
#include "engine/log.h"
#include "support/folder_test.h"

namespace ma {
namespace {

namespace fs = std::filesystem;

// Matches a plain substring, so a test names a telling fragment and not the whole message.
bool logged(const std::string& part) {
    for (const auto& line : log::recentLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

class StoreOnDisk : public testing_support::FolderTest {
protected:
    StoreOnDisk() : FolderTest("ma-kvtx-") {}
    void SetUp() override {
        FolderTest::SetUp();
        // The images get a folder of their own because the copy is also called save.db and must
        // not overwrite the live file.
        fs::create_directories(dir_ / "crash");
    }
    std::string path() const { return (dir_ / "save.db").string(); }
    /// The files as a kill at this moment would leave them (the store stays open).
    std::string crashImage() const {
        const fs::path target = dir_ / "crash" / "save.db";
        fs::copy_file(path(), target, fs::copy_options::overwrite_existing);
        // In SQLite's write-ahead mode a commit may sit in the "-wal" journal alone until a
        // checkpoint, so the database file by itself could miss the newest values. The "-shm"
        // index is left out because SQLite rebuilds it from the journal.
        if (fs::exists(path() + "-wal"))
            fs::copy_file(path() + "-wal", target.string() + "-wal",
                          fs::copy_options::overwrite_existing);
        return target.string();
    }
};

TEST_F(StoreOnDisk, ATransactionIsOneCommitAndNestedOnesJoinTheOutermost) {
    KeyValueStore s(path());
    const uint64_t before = s.commitCount();
    {
        StoreTransaction outer(s);
        s.setString("Coin", "840");
        {
            StoreTransaction inner(s);
            // The inner transaction joins the outer one; its values become part of the commit made
            // when the outer scope ends.
            s.setInt("TimesBuy1", 3);
            s.setString("Price1", "210");
        }
        EXPECT_EQ(s.commitCount(), before) << "the inner end does not commit";
        EXPECT_EQ(s.getString("Price1"), "210") << "reads see the new value at once";
        // This key was never set, and deleting it adds no commit of its own.
        s.deleteKey("CreateFull");
    }
    EXPECT_EQ(s.commitCount(), before + 1);
    s.setInt("Level", 4);
    EXPECT_EQ(s.commitCount(), before + 2) << "outside a transaction each set commits";
    // The first store is still open, so these values come from what its commits left in the files
    // and not from a tidy close.
    KeyValueStore reopened(crashImage());
    EXPECT_EQ(reopened.getString("Coin"), "840");
    EXPECT_EQ(reopened.getInt("TimesBuy1", 0), 3);
    EXPECT_EQ(reopened.getInt("Level", 0), 4);
}

// A stop after each commit of a run of actions leaves exactly the whole actions before it.
TEST_F(StoreOnDisk, AGroupWritingAKeySeveralTimesLeavesTheFileAsItsLastChange) {
    // The file after the commit must hold what the mirror holds, whatever the order of the
    // group's writes, deletions and deletions of everything.
    struct Group {
        const char* what;
        std::function<void(KeyValueStore&)> writes;
    };
    const Group groups[] = {
        {"one key saved per unit",
         [](KeyValueStore& s) {
             // Six values from "u" to "uuuuuu" go to one key, and the file must end with the last,
             // six letters long.
             for (int i = 1; i <= 6; ++i) s.setString("DataYourChar", std::string(i, 'u'));
             s.setInt("Level", 4);
         }},
        {"set, deleted", [](KeyValueStore& s) { s.setInt("Gem", 5), s.deleteKey("Gem"); }},
        {"deleted, set again",
         [](KeyValueStore& s) { s.deleteKey("Coin"), s.setString("Coin", "9"); }},
        {"a type changed on the way",
         [](KeyValueStore& s) { s.setInt("Mixed", 1), s.setFloat("Mixed", 2.5f); }},
        {"everything deleted, then some set",
         [](KeyValueStore& s) {
             // Gone is set before the deletion and must vanish with it, while the later writes
             // survive: the file ends with Level 7 and Coin "13".
             s.setInt("Gone", 1);
             s.deleteAll();
             s.setInt("Level", 7);
             s.setString("Coin", "12");
             s.setString("Coin", "13");
         }},
        {"the values the file holds, set again",
         [](KeyValueStore& s) { s.setString("Coin", "100"), s.setInt("Level", 3); }},
        {"everything deleted, then a value set to what it was",
         [](KeyValueStore& s) { s.deleteAll(), s.setString("Coin", "100"); }},
        {"deleted, then set to what it was",
         [](KeyValueStore& s) { s.deleteKey("Gem"), s.setInt("Gem", 1); }},
        {"changed and changed back",
         [](KeyValueStore& s) { s.setInt("Gem", 2), s.setInt("Gem", 1); }},
        {"set after a deletion of everything, deleted again",
         [](KeyValueStore& s) {
             // Each deletion of everything wipes what came before it, including the starting Coin,
             // Level and Gem, so C is the one key left.
             s.setInt("A", 1), s.deleteAll(), s.setInt("B", 2), s.deleteAll(), s.setInt("C", 3);
         }},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.what);
        std::vector<std::pair<std::string, StoredValue>> mirror;
        {
            KeyValueStore s(path());
            // Every group starts from Coin "100", Level 3 and Gem 1, already committed; the groups
            // that set a value back to what it was rely on these numbers.
            s.setString("Coin", "100");
            s.setInt("Level", 3);
            s.setInt("Gem", 1);
            const uint64_t before = s.commitCount();
            {
                StoreTransaction t(s);
                g.writes(s);
            }
            EXPECT_EQ(s.commitCount(), before + 1) << "still one commit";
            // The whole content is copied, not just the keys the group touched, so a key that
            // should be gone fails the comparison as surely as a wrong value. The copy is made
            // before the store closes at the end of this scope.
            for (const auto& k : s.keys()) mirror.push_back({k, *s.get(k)});
        }
        KeyValueStore reopened(path());
        std::vector<std::pair<std::string, StoredValue>> file;
        for (const auto& k : reopened.keys()) file.push_back({k, *reopened.get(k)});
        EXPECT_EQ(file, mirror);
        // The groups share one file, so leftovers such as DataYourChar from the first would
        // otherwise show up in the next.
        reopened.deleteAll();
    }
}

TEST_F(StoreOnDisk, AStopAfterEachCommitKeepsWholeActionsOnly) {
    // Each action makes exactly one commit, two as transactions and one as a lone set, so the
    // number of commits allowed equals the number of whole actions that must survive.
    const std::vector<std::function<void(KeyValueStore&)>> actions = {
        [](KeyValueStore& s) {
            StoreTransaction t(s);
            s.setString("Coin", "0");
            s.setString("DataYourChar", "m1");
            s.setString("Price1", "183");
        },
        [](KeyValueStore& s) { s.setInt("Level", 1); },
        [](KeyValueStore& s) {
            StoreTransaction t(s);
            s.setString("Coin", "400");
            s.setInt("Level", 2);
        },
    };
    for (size_t stopAfter = 0; stopAfter <= actions.size(); ++stopAfter) {
        SCOPED_TRACE("stop after " + std::to_string(stopAfter) + " commits");
        // The journal and its index go together with the database, since an old journal left
        // beside a new file could be taken for part of it.
        fs::remove(path());
        fs::remove(path() + "-wal");
        fs::remove(path() + "-shm");
        {
            KeyValueStore s(path());
            // Written before the stop is armed, so this commit does not count towards stopAfter
            // and is on disk in every round.
            s.setString("Coin", "160");
            s.stopWritingAfter(static_cast<int64_t>(stopAfter));
            for (auto& act : actions) act(s);
            // Read from a copy, because the open store's own memory goes on changing after the
            // stop.
            KeyValueStore disk(crashImage());
            const std::string coin = disk.getString("Coin");
            const int level = disk.getInt("Level", 0);
            const std::string board = disk.getString("DataYourChar");
            // With no commits Coin stays "160"; after one it is "0" with the board and price
            // beside it and no Level yet; the second adds Level 1; the third brings Coin "400" and
            // Level 2 together. A mixture such as Coin "400" with Level 1 would mean a torn
            // action.
            switch (stopAfter) {
                case 0:
                    EXPECT_EQ(coin, "160");
                    EXPECT_EQ(board, "");
                    break;
                case 1:
                case 2:
                    EXPECT_EQ(coin, "0");
                    EXPECT_EQ(board, "m1");
                    EXPECT_EQ(disk.getString("Price1"), "183");
                    EXPECT_EQ(level, stopAfter == 2 ? 1 : 0);
                    break;
                default:
                    EXPECT_EQ(coin, "400");
                    EXPECT_EQ(level, 2);
            }
        }
    }
}

// A write of the value the file already holds needs nothing from the file; every other write
// must reach it, whatever the mirror says.
TEST_F(StoreOnDisk, EveryValueSetReachesTheFileEvenWhenTheMirrorHadIt) {
    struct Case {
        const char* what;
        // Puts the store's memory and the file out of step, or leaves them equal in the first
        // case.
        std::function<void(KeyValueStore&)> before;  ///< with the store open, after Coin = "100"
        std::function<void(KeyValueStore&)> write;
        const char* coin;  ///< in the file afterwards
    };
    // A write that never reached the file; another copy of the game writing the file.
    const auto lost = [](KeyValueStore& s) {
        // A limit of 0 lets no further commit reach the file, so "250" lands in memory alone; -1
        // then lifts the limit for the write under test.
        s.stopWritingAfter(0);
        s.setString("Coin", "250");
        s.stopWritingAfter(-1);
    };
    const auto otherCopy = [this](KeyValueStore&) {
        // A second store on the same file commits "7" and closes on return, while the first one
        // still remembers "100".
        KeyValueStore other(path());
        other.setString("Coin", "7");
    };
    const auto single = [](const char* coin) {
        return [coin](KeyValueStore& s) { s.setString("Coin", coin); };
    };
    const auto group = [](const char* coin) {
        return [coin](KeyValueStore& s) {
            StoreTransaction t(s);
            // Level is new to the file, so the group has something to write in any case and Coin
            // must not be left out of it.
            s.setInt("Level", 4);
            s.setString("Coin", coin);
        };
    };
    const Case cases[] = {
        {"the same value again", [](KeyValueStore&) {}, single("100"), "100"},
        {"a value that never reached the file, set again", lost, single("250"), "250"},
        {"the same, in a group", lost, group("250"), "250"},
        {"a value another copy of the game changed in the file meanwhile", otherCopy, single("100"),
         "100"},
        {"the same in a group", otherCopy, group("100"), "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
        KeyValueStore s(path());
        s.setString("Coin", "100");
        c.before(s);
        // Taken after the preparation, so the lost write is not counted in the difference below.
        const uint64_t commits = s.commitCount();
        c.write(s);
        EXPECT_EQ(s.commitCount(), commits + 1) << "one commit, whether or not it had to write";
        KeyValueStore disk(crashImage());
        EXPECT_EQ(disk.getString("Coin"), c.coin);
    }
}

TEST_F(StoreOnDisk, AGroupTheFileRefusedIsWrittenWhenSetAgain) {
    KeyValueStore s(path());
    s.setString("Coin", "100");
    s.setInt("Level", 3);
    // Another program holds the file's write lock: the group cannot start.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock straight away without changing anything, so other
    // connections can still read but cannot start to write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        StoreTransaction t(s);
        s.setString("Coin", "250");
        s.setInt("Level", 4);
    }
    EXPECT_TRUE(logged("Could not start a transaction"));
    // The refused group is still visible to readers of this store, which is just what makes the
    // second attempt tricky: memory already holds the values that the file lacks.
    EXPECT_EQ(s.getString("Coin"), "250") << "kept for this run";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    {
        KeyValueStore disk(crashImage());
        EXPECT_EQ(disk.getString("Coin"), "100");
    }
    {
        // The same values again, equal to those in memory. A store that skipped a write by
        // comparing with memory alone would leave Coin at "100" in the file.
        StoreTransaction t(s);
        s.setString("Coin", "250");
        s.setInt("Level", 4);
    }
    KeyValueStore disk(crashImage());
    EXPECT_EQ(disk.getString("Coin"), "250");
    EXPECT_EQ(disk.getInt("Level", 0), 4);
}

TEST_F(StoreOnDisk, AFloatIsKeptToTheBit) {
    // 0 and -0 compare equal but are different values: the second must be written.
    {
        KeyValueStore s(path());
        s.setFloat("Volume", 0.f);
        // A comparison with == would call this unchanged and skip it, leaving the positive zero in
        // the file.
        s.setFloat("Volume", -0.f);
    }
    KeyValueStore disk(path());
    ASSERT_TRUE(disk.hasKey("Volume"));
    // The fallback 1.f has a clear sign bit, so a failed read cannot pass for the negative zero.
    EXPECT_TRUE(std::signbit(disk.getFloat("Volume", 1.f)));
}

/// Changes the end of the page in the journal's last committed frame, as a torn or rotten
/// write would. (The last frame of the file can be a leftover of an earlier pass: after a
/// checkpoint the journal is written again from its start without being shortened.)
void damageLastFrame(const std::string& walPath) {
    const int64_t frame = inspectJournal(walPath).committedFrames;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_GT(frame, 0);
    // Opened for both reading and writing, so the existing journal is patched in place and not
    // truncated.
    std::fstream f(walPath, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    unsigned char header[12];
    f.read(reinterpret_cast<char*>(header), sizeof header);
    // The journal header stores the page size in bytes 8 to 11, highest byte first.
    const long long pageSize =
        (header[8] << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
    // A journal is a 32-byte header followed by frames, each a 24-byte frame header and one page.
    // With pages of 4096 bytes and 3 frames the end is 32 + 3 * 4120 = 12392; the junk then covers
    // 12092 to 12291, inside the last page, which starts at 8296. The frame's checksum covers its
    // page, so it no longer matches.
    const long long frameEnd = 32 + frame * (24 + pageSize);
    f.seekp(frameEnd - 300);
    const std::string junk(200, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(StoreOnDisk, ADamagedJournalIsReportedAndACheckpointBoundsTheLoss) {
    KeyValueStore s(path());
    s.setInt("Level", 7);
    s.setString("Coin", "5000");
    s.checkpoint();
    // The checkpoint has to be finished before the next writes, so that Level 7 and Coin "5000"
    // are in the database file and the later two changes rest on the journal alone.
    s.waitForCheckpoint();
    s.setInt("MapUnlock", 1);
    s.setString("Coin", "5400");

    {
        // An intact journal: everything is there and nothing is reported.
        KeyValueStore intact(crashImage());
        EXPECT_EQ(intact.getString("Coin"), "5400");
        EXPECT_FALSE(logged("opened with less than it had"));
    }
    // A fresh image is needed, as the intact store opened the earlier one and SQLite may fold the
    // journal into the database when it closes.
    const std::string image = crashImage();
    damageLastFrame(image + "-wal");
    KeyValueStore damaged(image);
    EXPECT_TRUE(logged("opened with less than it had")) << "the loss is never silent";
    EXPECT_EQ(damaged.getInt("Level", 0), 7) << "what was checkpointed survives";
    EXPECT_EQ(damaged.getString("Coin"), "5000") << "the damaged change is the one lost";
}

TEST_F(StoreOnDisk, AJournalWithADamagedHeaderIsReported) {
    KeyValueStore s(path());
    s.setInt("Level", 3);
    const std::string image = crashImage();
    {
        std::fstream f(image + "-wal", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f);
        // Bytes 16 to 19 belong to the part of the header covered by its own checksum, so changing
        // them spoils the whole journal and not just one frame.
        f.seekp(16);  // the first salt
        f.write("\x01\x02\x03\x04", 4);
    }
    KeyValueStore damaged(image);
    EXPECT_TRUE(logged("its journal is damaged"));
}

TEST(JournalInspection, MissingShortAndForeignFilesShowNoLoss) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("ma-kvwal-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An empty file, one shorter than the 32-byte journal header, and one long enough to hold a
    // header but without a journal's opening bytes.
    for (const std::string& content :
         {std::string(), std::string(20, 'x'), std::string(5000, 'y')}) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the journal is inspected.
        std::ofstream(dir / "f-wal", std::ios::binary | std::ios::trunc) << content;
        JournalLoss loss = inspectJournal((dir / "f-wal").string());
        EXPECT_EQ(loss.committedFrames, 0) << content.size();
    }
    EXPECT_EQ(inspectJournal((dir / "absent-wal").string()).committedFrames, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ma
