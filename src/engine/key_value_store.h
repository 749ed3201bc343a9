#pragma once
// Persistent key-value store of ints, floats and strings under string keys, kept in SQLite
// (one table of key, type, value; WAL journal; one commit per set, or per transaction). Reads
// come from an in-memory mirror. A damaged or unreadable database is moved aside and a fresh
// one started.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ma {

using StoredValue = std::variant<int32_t, float, std::string>;

// The game's saved keys: every set is written through, every read comes from memory.
class KeyValueStore {
public:
    /// Opens (or creates) the database at `path`; ":memory:" keeps everything in memory.
    explicit KeyValueStore(const std::string& path = ":memory:");
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    /// Typed reads: the default when the key is absent. A key stored with another type is
    /// converted where that is meaningful (an int read as float, a whole-number text read as
    /// an int or float); anything else reads as the default, with one log line per key.
    int32_t getInt(const std::string& key, int32_t def = 0) const;
    float getFloat(const std::string& key, float def = 0.f) const;
    std::string getString(const std::string& key, const std::string& def = "") const;
    /// A double kept as decimal text (coins, prices); the default when absent or unparsable.
    double getDoubleText(const std::string& key, double def) const;

    /// Each set is one committed write, unless a transaction is open: then every write up to
    /// the end of the outermost transaction is one commit. A failed write (disk full,
    /// read-only or locked file) is logged and the new value still holds for this run.
    void setInt(const std::string& key, int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    /// Stores the shortest decimal text that reads back as the same double.
    void setDoubleText(const std::string& key, double value);

    /// Starts a group of writes that reach the disk together or not at all (a purchase's
    /// coins, unit and price). Groups nest; only the outermost end commits. Reads see the new
    /// values at once.
    void beginTransaction();
    void commitTransaction();
    bool inTransaction() const;

    /// Starts copying the journal into the main file, on a thread of its own (a passive
    /// checkpoint: it never blocks a write), so a journal damaged later can cost at most
    /// what was written since. Returns at once.
    void checkpoint();
    /// Blocks until every checkpoint asked for has run (tests; the store's end waits too).
    void waitForCheckpoint();

    /// Commits that reached the file since the store was opened (one whose every value the
    /// file already held counts too: nothing in it needed writing).
    uint64_t commitCount() const;
    /// Tests of a stop at each write point: after `commits` more commits nothing more reaches
    /// the file, as if the program had been killed there (the mirror keeps changing).
    /// A negative count lifts the limit.
    void stopWritingAfter(int64_t commits);

    /// Logs `line` once per key until the key is written again (values out of range).
    void warnOnce(const std::string& key, const std::string& line) const;

    bool hasKey(const std::string& key) const;
    std::optional<StoredValue> get(const std::string& key) const;
    void deleteKey(const std::string& key);
    void deleteAll();
    std::vector<std::string> keys() const;

    /// Changes with every write or deletion, and never repeats across stores: a reader that
    /// caches a value can compare it instead of looking the key up again.
    uint64_t revision() const { return revision_; }

    /// The path in use (after a damaged file was moved aside this is still the same path).
    const std::string& path() const;

private:
    struct Impl;
    // Here rather than in Impl: battle units compare it every frame.
    uint64_t revision_ = 0;
    std::unique_ptr<Impl> impl_;
};

/// One player action's writes as one commit: begins on construction, commits when it goes.
class StoreTransaction {
public:
    explicit StoreTransaction(KeyValueStore& store) : store_(store) { store_.beginTransaction(); }
    ~StoreTransaction() { store_.commitTransaction(); }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

private:
    KeyValueStore& store_;
};

/// How many committed changes a damaged journal file (`<db>-wal`) held beyond what SQLite
/// could read back from it. Reads the file only; 0 when there is none or it is intact.
struct JournalLoss {
    bool headerDamaged = false;   ///< the whole journal is unreadable
    int64_t committedFrames = 0;  ///< frames up to the last commit the file holds
};
JournalLoss inspectJournal(const std::string& walPath);

/// Shortest decimal text that parses back to exactly `value` ("160", "1.15", "459.5").
std::string shortestNumberText(double value);
std::string shortestNumberText(float value);

}  // namespace ma
