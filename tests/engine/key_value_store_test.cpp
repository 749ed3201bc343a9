/*
 * Writes typed values through a key-value store and checks what comes back, both from the same
 * store and from another one opened on the same SQLite file. Several tests end an inner scope to
 * close the first store, so that the next can know only what reached the file. Others damage, lock
 * or edit that file behind the store's back and check that play can go on with fresh, in-memory or
 * partly loaded values. Stores built without a path serve the tests of defaults, conversions,
 * number texts and revisions. Log lines are part of the result, and some tests clear the recent
 * ones first so that an older message cannot satisfy or spoil a check.
 */
#include "engine/key_value_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/log.h"
#include "support/folder_test.h"

namespace ma {
namespace {

namespace fs = std::filesystem;

// A private folder per test, removed afterwards, with log lines captured for checks.
class KeyValueStoreFile : public testing_support::FolderTest {
protected:
    KeyValueStoreFile() : FolderTest("ma-kv-") {}

    // Only builds the path. A name such as "missing-folder/save.db" gives a path whose parent
    // folder does not exist, which one test relies on.
    std::string file(const std::string& name = "save.db") const { return (dir_ / name).string(); }

    // Matches a fragment in any recent line, including lines from earlier steps of the test; call
    // log::clearRecent() first when only new lines should count.
    static bool logged(const std::string& part) {
        for (const auto& line : log::recentLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // Binary mode and stream buffer iterators keep every byte, whitespace included, so two files
    // can be compared exactly. A file that cannot be opened reads as an empty string.
    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void writeBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Runs SQL on a database file directly, to build files the store did not write.
    static void runSql(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        // A failed ASSERT returns from this helper only: the failure is recorded, but the calling
        // test goes on.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message stays null when the SQL succeeds. It is copied before SQLite frees it, and
        // the database is closed before the result is asserted, because a failed ASSERT would skip
        // the cleanup.
        std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }
};

TEST_F(KeyValueStoreFile, EveryTypeSurvivesReopen) {
    const std::string longText(5000, 'x');
    {
        KeyValueStore store(file());
        store.setInt("Level", 42);
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
        // negating that literal would give a wider type.
        store.setInt("Negative", -2147483647 - 1);
        store.setFloat("pricex", 1.75f);
        store.setFloat("stage6win", 0.8f);
        store.setString("CharUnlock", "m1s1m2");
        store.setString("Empty", "");
        store.setString("Long", longText);
        store.setString("Unicode", "Tr\xE1\xBA\xADn \xC4\x91\xE1\xBA\xA5u");
        store.setDoubleText("Coin", 459.5);
        // The second write changes the type as well as the value, so the text must replace the
        // integer rather than stand beside it.
        store.setInt("Changed", 1);
        store.setString("Changed", "now a text");
        store.setInt("Removed", 3);
        store.deleteKey("Removed");
    }
    KeyValueStore store(file());
    EXPECT_EQ(store.get("Level"), StoredValue(int32_t{42}));
    EXPECT_EQ(store.get("Negative"), StoredValue(int32_t{-2147483647 - 1}));
    EXPECT_EQ(store.get("pricex"), StoredValue(1.75f));
    EXPECT_EQ(store.get("stage6win"), StoredValue(0.8f));
    EXPECT_EQ(store.get("CharUnlock"), StoredValue(std::string("m1s1m2")));
    EXPECT_EQ(store.get("Empty"), StoredValue(std::string()));
    EXPECT_EQ(store.getString("Long"), longText);
    EXPECT_EQ(store.getString("Unicode"), "Tr\xE1\xBA\xADn \xC4\x91\xE1\xBA\xA5u");
    // A double is kept as text, so the same entry reads as the string "459.5" and as the number
    // 459.5.
    EXPECT_EQ(store.getString("Coin"), "459.5");
    EXPECT_EQ(store.getDoubleText("Coin", 0), 459.5);
    EXPECT_EQ(store.get("Changed"), StoredValue(std::string("now a text")));
    EXPECT_FALSE(store.hasKey("Removed"));
    // Twelve writes leave ten keys: "Changed" was written twice and counts once, and "Removed" was
    // deleted.
    EXPECT_EQ(store.keys().size(), 10u);
    EXPECT_FALSE(logged("error"));
}

// With nothing stored, a getter returns exactly the default it was passed, while get(), which
// takes none, returns nullopt.
TEST(KeyValueStore, AbsentKeysReadTheirDefaults) {
    KeyValueStore store;
    EXPECT_EQ(store.getInt("Level", 0), 0);
    EXPECT_EQ(store.getInt("CreateFull", -1), -1);
    EXPECT_EQ(store.getFloat("pricex", 1.75f), 1.75f);
    EXPECT_EQ(store.getString("RatioBuy0", "1.15"), "1.15");
    EXPECT_EQ(store.getDoubleText("Price0", 160), 160.0);
    EXPECT_FALSE(store.hasKey("Level"));
    EXPECT_EQ(store.get("Level"), std::nullopt);
    EXPECT_TRUE(store.keys().empty());
}

// One stored value and what the four getters make of it. The defaults -1 and "def" mark a refused
// conversion: the integer 7 read as a string gives "def", not "7", while the text "42" read as an
// integer gives 42.
struct ConversionCase {
    const char* name;
    StoredValue stored;
    int32_t asInt;         // read with default -1
    float asFloat;         // read with default -1
    std::string asString;  // read with default "def"
    double asDouble;       // read with default -1
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyValueStoreConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(KeyValueStoreConversion, ReadsAsEachType) {
    const auto& c = GetParam();
    log::setStderrEnabled(false);
    KeyValueStore store;
    // The setter is chosen by the type the variant holds. The branches need `if constexpr`, since
    // a plain `if` would also have to compile setInt with a string.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>) store.setInt("k", v);
            if constexpr (std::is_same_v<T, float>) store.setFloat("k", v);
            if constexpr (std::is_same_v<T, std::string>) store.setString("k", v);
        },
        c.stored);
    EXPECT_EQ(store.getInt("k", -1), c.asInt);
    EXPECT_EQ(store.getFloat("k", -1.f), c.asFloat);
    EXPECT_EQ(store.getString("k", "def"), c.asString);
    EXPECT_EQ(store.getDoubleText("k", -1), c.asDouble);
    log::setStderrEnabled(true);
}

// Text converts only if all of it parses, so " 5" and "5x" are refused. For getInt and getFloat it
// must also be a whole number within the int range: "4.5" and "99999999999" give -1 there,
// although getDoubleText reads both.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyValueStoreConversion,
    ::testing::Values(ConversionCase{"Int", int32_t{7}, 7, 7.f, "def", 7},
                      ConversionCase{"Float", 1.5f, -1, 1.5f, "def", 1.5},
                      ConversionCase{"WholeText", std::string("42"), 42, 42.f, "42", 42},
                      ConversionCase{"NegativeText", std::string("-3"), -3, -3.f, "-3", -3},
                      ConversionCase{"DecimalText", std::string("4.5"), -1, -1.f, "4.5", 4.5},
                      ConversionCase{"WordText", std::string("abc"), -1, -1.f, "abc", -1},
                      ConversionCase{"EmptyText", std::string(), -1, -1.f, "", -1},
                      ConversionCase{"SpacedText", std::string(" 5"), -1, -1.f, " 5", -1},
                      ConversionCase{"TrailingText", std::string("5x"), -1, -1.f, "5x", -1},
                      ConversionCase{"TooBigForInt", std::string("99999999999"), -1, -1.f,
                                     "99999999999", 99999999999.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyValueStore, UnparsableNumberTextReadsDefaultAndNamesTheKey) {
    log::setStderrEnabled(false);
    log::clearRecent();
    KeyValueStore store;
    for (const char* bad : {"12abc", "", "1.5.2", "coins", "0x10"}) {
        // Each write puts a new bad text under the same key, and each must be reported again:
        // reporting once applies to the stored value, not to the key for good.
        store.setString("Coin", bad);
        EXPECT_EQ(store.getDoubleText("Coin", 160), 160.0) << bad;
        // This must stop the test on an empty list, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(log::recentLines().empty()) << bad;
        EXPECT_NE(log::recentLines().back().find("'Coin'"), std::string::npos) << bad;
        log::clearRecent();
    }
    // A key read every frame reports its bad value once, not once per read.
    EXPECT_EQ(store.getDoubleText("Coin", 160), 160.0);
    EXPECT_TRUE(log::recentLines().empty());
    EXPECT_EQ(store.getDoubleText("Absent", 5), 5.0);
    EXPECT_TRUE(log::recentLines().empty()) << "an absent key is not an error";
    // Only the first element names its type; the braced ones take theirs from it.
    for (auto [text, value] : {std::pair{"160", 160.0}, {"-2.5", -2.5}, {"1e3", 1000.0}}) {
        store.setString("Coin", text);
        EXPECT_EQ(store.getDoubleText("Coin", 0), value) << text;
    }
    log::setStderrEnabled(true);
}

// One way to ruin a save. The function must leave a file at the path, which the test asserts
// before it opens the store.
struct DamageCase {
    const char* name;
    // Writes a damaged database at the given path.
    std::function<void(const std::string&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the folder fixture.
class KeyValueStoreDamage : public KeyValueStoreFile,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(KeyValueStoreDamage, DamagedFileIsMovedAsideAndAFreshOneStarts) {
    const std::string path = file();
    GetParam().damage(path);
    ASSERT_TRUE(fs::exists(path));
    // Read before the store opens, because opening moves this file away and puts a fresh one at
    // the same path.
    const std::string damagedBytes = readBytes(path);
    {
        KeyValueStore store(path);
        EXPECT_TRUE(store.keys().empty());
        EXPECT_TRUE(logged(path + ".damaged-1")) << "the log names where the file went";
        store.setInt("Level", 5);
        store.setString("Coin", "100");
    }
    EXPECT_EQ(readBytes(path + ".damaged-1"), damagedBytes) << "the damaged file is kept";
    // The first opening reported the damage; those lines must not count in the check for errors
    // below.
    log::clearRecent();
    KeyValueStore store(path);
    EXPECT_EQ(store.getInt("Level", 0), 5);
    EXPECT_EQ(store.getString("Coin"), "100");
    EXPECT_FALSE(logged("error")) << "the fresh file opens cleanly";
}

// The fixed seed produces the same 8192 bytes on each run, so a failure can be repeated.
void writeRandomBytes(const std::string& path) {
    std::mt19937 random(1234);
    std::string bytes(8192, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xff);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a store opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// 400 values of 200 characters are 80,000 bytes of text, spread over many pages. Cutting the file
// in half keeps the database header at the front but loses pages it refers to. The inner scope
// closes the store before the file is measured and cut.
void writeTruncatedDatabase(const std::string& path) {
    {
        KeyValueStore store(path);
        for (int i = 0; i < 400; ++i)
            store.setString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    }
    fs::resize_file(path, fs::file_size(path) / 2);
}

// Makes a well-formed SQLite file that does not have the store's table, so the store has to notice
// the schema and not just unreadable bytes.
void writeForeignSchema(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyValueStoreDamage,
    ::testing::Values(DamageCase{"RandomBytes", writeRandomBytes},
                      DamageCase{"Truncated", writeTruncatedDatabase},
                      DamageCase{
                          "TextFile",
                          [](const std::string& p) { std::ofstream(p) << "not a database\n"; }},
                      DamageCase{"WrongColumns",
                                 [](const std::string& p) {
                                     // The table name is right, but it has two columns where the
                                     // store's own has three.
                                     writeForeignSchema(
                                         p, "CREATE TABLE kv (a, b); INSERT INTO kv VALUES (1, 2)");
                                 }},
                      DamageCase{"OtherTable",
                                 [](const std::string& p) {
                                     // A valid database without a kv table must be moved aside
                                     // unchanged, not extended with the missing table.
                                     writeForeignSchema(
                                         p, "CREATE TABLE scores (name TEXT, points INTEGER)");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyValueStoreFile, EachDamageGetsItsOwnNameAndTheJournalGoesWithIt) {
    const std::string path = file();
    writeRandomBytes(path);
    { KeyValueStore store(path); }
    // Overwrites the fresh database that the first store left at this path, so the second opening
    // meets damage again while the name "damaged-1" is taken.
    writeRandomBytes(path);
    // The suffix must follow the new name: save.db-wal becomes save.db.damaged-2-wal. Left behind,
    // it would lie next to the fresh database under the very name SQLite uses for that database's
    // journal.
    writeBytes(path + "-wal", "stale journal");
    { KeyValueStore store(path); }
    EXPECT_TRUE(fs::exists(path + ".damaged-1"));
    EXPECT_TRUE(fs::exists(path + ".damaged-2"));
    EXPECT_EQ(readBytes(path + ".damaged-2-wal"), "stale journal");
    EXPECT_TRUE(logged(path + ".damaged-2"));
}

TEST_F(KeyValueStoreFile, RowOfUnknownFormIsSkippedAndTheRestLoads) {
    const std::string path = file();
    { KeyValueStore store(path); }
    // The store opened above has created the table, so rows can be added as key, kind and value.
    // Kind 0 holds an integer: 3 loads, but 'seven' does not, and neither does a row of kind 9.
    runSql(path,
           "INSERT INTO kv VALUES ('Level', 0, 3); INSERT INTO kv VALUES ('Odd', 9, 'x');"
           "INSERT INTO kv VALUES ('IntAsText', 0, 'seven')");
    KeyValueStore store(path);
    EXPECT_EQ(store.getInt("Level", 0), 3);
    EXPECT_FALSE(store.hasKey("Odd"));
    EXPECT_FALSE(store.hasKey("IntAsText"));
    EXPECT_TRUE(logged("'Odd'"));
    EXPECT_FALSE(fs::exists(path + ".damaged-1")) << "one odd row does not discard the save";
}

TEST_F(KeyValueStoreFile, FailedWriteIsLoggedAndKeptForThisRun) {
    const std::string path = file();
    KeyValueStore store(path);
    store.setInt("Gem", 1);
    // Another connection holding the write lock makes the store's next write fail at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    log::clearRecent();
    store.setInt("Gem", 2);
    EXPECT_TRUE(logged("Could not save key 'Gem'"));
    EXPECT_EQ(store.getInt("Gem", 0), 2) << "the value stays for this run";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Writes only its own key. The failed value 2 for "Gem" is not sent again with it, so the file
    // ends up with "Gem" 1 and "Other" 1.
    store.setInt("Other", 1);  // the store keeps working once the file is free again
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.getInt("Gem", 0), 1) << "the failed write never reached the file";
    EXPECT_EQ(reopened.getInt("Other", 0), 1);
}

TEST_F(KeyValueStoreFile, FileLockedByAnotherProgramIsLeftAlone) {
    const std::string path = file();
    {
        KeyValueStore store(path);
        store.setInt("Level", 7);
    }
    // A rollback-journal lock blocks even reads, as another program mid-write would.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The journal mode has to change before the transaction begins, as SQLite cannot leave WAL
    // mode inside one. In WAL mode even an exclusive transaction would let others read.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    {
        KeyValueStore store(path);
        EXPECT_TRUE(logged("in use by another program"));
        EXPECT_FALSE(fs::exists(path + ".damaged-1")) << "a busy file is not damaged";
        store.setInt("Level", 8);
        EXPECT_EQ(store.getInt("Level", 0), 8);
    }
    // The lock is released only after the store is gone, so the 7 read below shows that its 8
    // never reached the file.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    KeyValueStore store(path);
    EXPECT_EQ(store.getInt("Level", 0), 7);
}

TEST_F(KeyValueStoreFile, UnopenableFolderRunsInMemory) {
    const std::string path = file("missing-folder/save.db");
    // SQLite creates a missing file but not a missing folder, so this open fails and the values
    // live only in the store object.
    KeyValueStore store(path);
    EXPECT_TRUE(logged(path));
    store.setInt("Level", 4);
    EXPECT_EQ(store.getInt("Level", 0), 4);
}

TEST_F(KeyValueStoreFile, DeleteAllClearsFileAndMirror) {
    const std::string path = file();
    {
        KeyValueStore store(path);
        store.setInt("Level", 3);
        store.setString("Coin", "12");
        store.setFloat("pricex", 2.f);
        store.deleteAll();
        EXPECT_TRUE(store.keys().empty());
        EXPECT_EQ(store.getInt("Level", 0), 0);
        // A write after deleteAll() tells an emptied file from one that is no longer written: on
        // reopening, exactly this key must be there.
        store.setInt("Sound", 1);
    }
    KeyValueStore store(path);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"Sound"});
}

struct DoubleText {
    double value;
    const char* text;  // nullptr: only the round trip is checked
};

TEST(NumberText, DoublesUseTheShortestTextThatRoundTrips) {
    // Large values turn to an exponent between 1e20, still written out in 21 digits, and 1e21.
    // Small ones stay plain at 2.5e-7, but 5e-324, the smallest double, takes an exponent. 0.1 +
    // 0.2 needs all 17 digits because "0.3" reads back as a different double.
    const DoubleText cases[] = {
        {160, "160"},
        {1.15, "1.15"},
        {459.5, "459.5"},
        {0, "0"},
        {-0.25, "-0.25"},
        {15000000, "15000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {1e21, "1e+21"},
        {2.5e-7, "0.00000025"},
        {1e20, "100000000000000000000"},
        {123456789.123, "123456789.123"},
        {4000000.0 * 1.15, nullptr},
    };
    KeyValueStore store;
    for (const auto& c : cases) {
        std::string text = shortestNumberText(c.value);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        double back = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        // Reaching the end of the text matters as much as the error code, since from_chars also
        // succeeds when it stops early, as it would after "1" in "1x".
        EXPECT_TRUE(ec == std::errc{} && ptr == text.data() + text.size()) << text;
        EXPECT_EQ(back, c.value) << text;
        store.setDoubleText("Price0", c.value);
        EXPECT_EQ(store.getString("Price0"), text);
        EXPECT_EQ(store.getDoubleText("Price0", -1), c.value) << text;
    }
}

// The float overload must not go through double: 1.15f widened is about 1.14999998, and the
// shortest double text would spell that out instead of "1.15".
TEST(NumberText, FloatsUseTheirOwnShortestText) {
    const std::pair<float, const char*> cases[] = {
        {1.15f, "1.15"}, {0.8f, "0.8"},   {1.75f, "1.75"},          {2.3f, "2.3"},
        {2.f, "2"},      {-0.5f, "-0.5"}, {16000000.f, "16000000"}, {3e38f, "3e+38"}};
    for (auto [value, expected] : cases) {
        std::string text = shortestNumberText(value);
        EXPECT_EQ(text, expected);
        float back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
    }
}

}  // namespace
}  // namespace ma

namespace ma {
namespace {

TEST(KeyValueStoreRevision, MovesOnEveryChangeAndNeverRepeatsAcrossStores) {
    KeyValueStore kv;
    uint64_t seen = kv.revision();
    const std::function<void()> changes[] = {
        [&] { kv.setInt("Start", 1); },
        [&] { kv.setInt("Start", 1); },  // the same value again still counts as a write
        [&] { kv.setFloat("f", 1.5f); },
        [&] { kv.setString("s", "x"); },
        [&] { kv.setDoubleText("Coin", 2.5); },
        [&] { kv.deleteKey("s"); },
        [&] { kv.deleteAll(); },
    };
    // Each revision is compared with the one just before it, so the test demands a different
    // number per write but no particular step.
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        EXPECT_NE(kv.revision(), seen) << "change " << i;
        seen = kv.revision();
    }
    (void)kv.getInt("Start", 0);
    EXPECT_EQ(kv.revision(), seen) << "reads change nothing";
    // Counters that started afresh in each store could coincide; a differing number keeps a
    // remembered revision from being taken for another store's.
    KeyValueStore other;
    EXPECT_NE(other.revision(), kv.revision());
}

}  // namespace
}  // namespace ma
