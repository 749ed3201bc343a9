#include "engine/key_value_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "engine/log.h"

namespace ma {

namespace {

// Stored in the type column; the values never change, old files depend on them.
enum class ValueType : int { Int = 0, Float = 1, String = 2 };

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
    "value) WITHOUT ROWID";

bool isMemoryPath(const std::string& path) {
    return path.empty() || path == ":memory:";
}

bool parseWholeNumber(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

const char* typeName(const StoredValue& v) {
    switch (v.index()) {
        case 0:
            return "an int";
        case 1:
            return "a float";
        default:
            return "a string";
    }
}

// Owns one prepared statement; finalize on scope exit keeps every early return tidy.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

}  // namespace

namespace {

// Copies the journal into the main file on a thread and a connection of its own: a checkpoint
// syncs the file to the disk, which no frame should wait for. A passive checkpoint never
// blocks the main connection's writes, and a kill in the middle of one loses nothing (the
// journal stays the authority until it is done).
class Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    void request() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++asked_;
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        wake_.notify_all();
    }
    /// Blocks until every request so far has run; returns the last failure ("" when none).
    std::string wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ == asked_; });
        return takeFailure();
    }
    /// The failure of a finished checkpoint, once ("" when none); never waits.
    std::string takeFailureNow() {
        std::lock_guard<std::mutex> lock(mutex_);
        return takeFailure();
    }

private:
    std::string takeFailure() {
        std::string f = std::move(failure_);
        failure_.clear();
        return f;
    }
    void run() {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        std::string openFailure;
        if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK)
            openFailure = db ? sqlite3_errmsg(db) : "out of memory";
        // A new connection learns that the file is in WAL mode only from its first read.
        else if (sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK)
            openFailure = sqlite3_errmsg(db);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || done_ < asked_; });
            if (done_ == asked_ && stopping_) break;
            const uint64_t target = asked_;
            lock.unlock();
            std::string failed = openFailure;
            if (failed.empty()) {
                const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                         nullptr, nullptr);
                // Busy only means another checkpoint ran at the same moment.
                if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) failed = sqlite3_errmsg(db);
            }
            lock.lock();
            done_ = target;
            if (!failed.empty()) failure_ = failed;
            wake_.notify_all();
        }
        lock.unlock();
        if (db) sqlite3_close_v2(db);
    }

    std::string path_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t asked_ = 0, done_ = 0;
    bool stopping_ = false;
    std::string failure_;
};

}  // namespace

namespace {
// Shared by every store, so a revision never repeats even when a store is replaced by a new
// one at the same address (main thread only, like the store itself).
uint64_t gLastRevision = 0;
}  // namespace

struct KeyValueStore::Impl {
    explicit Impl(uint64_t* revisionOfStore) : revision(revisionOfStore) {
        *revision = ++gLastRevision;
    }
    uint64_t* revision;  ///< the owning store's
    void changed() { *revision = ++gLastRevision; }
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* removeOne = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    sqlite3_stmt* dataVersion = nullptr;
    // A group's three statements, prepared once: read from their text at every commit, they
    // cost more than the changes of a small group.
    sqlite3_stmt* beginGroup = nullptr;
    sqlite3_stmt* commitGroup = nullptr;
    sqlite3_stmt* rollbackGroup = nullptr;
    std::map<std::string, StoredValue, std::less<>> values;
    // What the file holds for each key, as far as this store wrote or read it: a change that
    // writes a key's value the file already has is left out of the commit (a stage sets the
    // battle flag and the balance again and again, often to the value they had). A failed
    // commit leaves the file as it was; one that may not have (its rollback failed) empties it.
    std::map<std::string, StoredValue, std::less<>> filed;
    // Changes when another connection (another copy of the game on the same save) commits to
    // the file: what it wrote is not in `filed`.
    int64_t lastDataVersion = -1;

    // True while no other connection has committed to the file since the last look.
    bool fileUnchangedByOthers() {
        const int64_t version = readDataVersion();
        const bool same = version >= 0 && version == lastDataVersion;
        lastDataVersion = version;
        return same;
    }

    int64_t readDataVersion() {
        if (!dataVersion) return -1;
        int64_t v =
            sqlite3_step(dataVersion) == SQLITE_ROW ? sqlite3_column_int64(dataVersion, 0) : -1;
        sqlite3_reset(dataVersion);
        return v;
    }
    // One change waiting for the end of the open transaction.
    struct Op {
        enum class Kind { Upsert, Remove, RemoveAll } kind;
        std::string key;
        StoredValue value;
    };
    int transactionDepth = 0;
    std::vector<Op> waiting;
    uint64_t commits = 0;
    int64_t commitsLeft = -1;  // negative: no limit
    // Keys whose stored value was read in a way that fell back to the default; each is
    // reported once until it is written again, so a per-frame read cannot flood the log.
    mutable std::set<std::string, std::less<>> reported;
    int failureCode = SQLITE_OK;  // primary result code of the last failed open step
    std::unique_ptr<Checkpointer> checkpointer;

    ~Impl() {
        // Its connection goes first, so closing the main one can still fold the journal in.
        checkpointer.reset();
        closeDatabase();
    }

    void closeDatabase() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(removeOne);
        sqlite3_finalize(removeAll);
        sqlite3_finalize(dataVersion);
        for (sqlite3_stmt* st : {beginGroup, commitGroup, rollbackGroup}) sqlite3_finalize(st);
        upsert = removeOne = removeAll = dataVersion = nullptr;
        beginGroup = commitGroup = rollbackGroup = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    void noteFailure(std::string& reason) {
        reason = lastError();
        failureCode = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_NOMEM;
    }

    void open() {
        std::string reason;
        const JournalLoss journal =
            isMemoryPath(path) ? JournalLoss{} : inspectJournal(path + "-wal");
        if (tryOpen(path, reason)) {
            reportJournalLoss(journal);
            return;
        }
        // Closing would otherwise checkpoint the journal into the damaged file and delete
        // it; both are kept as they are so the damage can still be looked at.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        closeDatabase();
        values.clear();
        filed.clear();
        changed();
        if (isMemoryPath(path)) {
            log::error("Could not start the in-memory store (" + reason +
                       "); nothing will be kept.");
            return;
        }
        if (failureCode == SQLITE_BUSY || failureCode == SQLITE_LOCKED) {
            // Another program holds the file: it is not damaged, so leave it where it is.
            log::error("The saved data file " + path + " is in use by another program (" + reason +
                       "); this run keeps its data in memory only.");
            openMemoryFallback();
            return;
        }
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            log::error("The saved data file " + path + " could not be created (" + reason +
                       "); this run keeps its data in memory only.");
            openMemoryFallback();
            return;
        }
        std::string movedTo = moveAside();
        if (movedTo.empty()) {
            log::error("The saved data file " + path + " could not be opened (" + reason +
                       ") nor moved aside; this run keeps its data in memory only.");
            openMemoryFallback();
            return;
        }
        log::error("The saved data file " + path + " could not be read (" + reason +
                   "); it was moved to " + movedTo + " and a fresh one was started.");
        std::string again;
        if (!tryOpen(path, again)) {
            closeDatabase();
            log::error("A fresh saved data file " + path + " could not be created (" + again +
                       "); this run keeps its data in memory only.");
            openMemoryFallback();
        }
    }

    // A damaged journal makes SQLite stop reading it at the first bad frame: the file then
    // opens at an older state without any error. Say so, with how much was lost.
    void reportJournalLoss(const JournalLoss& journal) {
        if (!journal.headerDamaged && journal.committedFrames == 0) return;
        int64_t readBack = 0;
        {
            Statement s(db, "PRAGMA wal_checkpoint(PASSIVE)");
            if (s && sqlite3_step(s.stmt) == SQLITE_ROW) readBack = sqlite3_column_int64(s.stmt, 1);
        }
        if (journal.headerDamaged) {
            log::error("The saved data file " + path +
                       " opened with less than it had: its journal is damaged and none of the "
                       "changes since the last checkpoint could be read.");
        } else if (readBack < journal.committedFrames) {
            log::error("The saved data file " + path +
                       " opened with less than it had: its journal is damaged after page " +
                       std::to_string(readBack) + " of " + std::to_string(journal.committedFrames) +
                       " committed pages; the changes after that were lost.");
        }
    }

    void openMemoryFallback() {
        closeDatabase();
        std::string ignored;
        if (!tryOpen(":memory:", ignored)) closeDatabase();
    }

    // Opens, checks and loads the database; on failure `reason` says what was wrong.
    bool tryOpen(const std::string& file, std::string& reason) {
        failureCode = SQLITE_OK;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            noteFailure(reason);
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        if (!quickCheck(reason) || !checkSchema(reason)) return false;
        if (!isMemoryPath(file)) {
            // WAL with NORMAL sync keeps every committed write through a crash of the
            // program at a fraction of the cost of a full sync per write.
            std::string mode = singleText("PRAGMA journal_mode=WAL", reason);
            if (!reason.empty()) return false;
            if (mode != "wal")
                log::warning("The saved data file " + file + " uses journal mode '" + mode +
                             "' instead of WAL; writes are slower but still kept.");
            if (!exec("PRAGMA synchronous=NORMAL", reason)) return false;
        }
        if (!exec(kCreateTable, reason) || !load(reason)) return false;
        if (!prepare("INSERT OR REPLACE INTO kv (key, type, value) VALUES (?1, ?2, ?3)", upsert,
                     reason) ||
            !prepare("DELETE FROM kv WHERE key = ?1", removeOne, reason) ||
            !prepare("DELETE FROM kv", removeAll, reason) ||
            !prepare("PRAGMA data_version", dataVersion, reason) ||
            !prepare("BEGIN IMMEDIATE", beginGroup, reason) ||
            !prepare("COMMIT", commitGroup, reason) || !prepare("ROLLBACK", rollbackGroup, reason))
            return false;
        lastDataVersion = readDataVersion();
        if (sqlite3_db_readonly(db, "main") == 1)
            log::error("The saved data file " + file +
                       " is read-only; changes are kept for this run only.");
        return true;
    }

    bool exec(const char* sql, std::string& reason) {
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc == SQLITE_OK) return true;
        failureCode = rc & 0xff;
        reason = message ? message : lastError();
        sqlite3_free(message);
        return false;
    }

    // Runs a prepared statement that returns no rows, as exec runs its text.
    bool step(sqlite3_stmt* stmt, std::string& reason) {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            failureCode = rc & 0xff;
            reason = lastError();
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

    bool prepare(const char* sql, sqlite3_stmt*& out, std::string& reason) {
        if (sqlite3_prepare_v2(db, sql, -1, &out, nullptr) == SQLITE_OK) return true;
        noteFailure(reason);
        return false;
    }

    // The first column of the first row as text; `reason` is set when the query fails.
    std::string singleText(const char* sql, std::string& reason) {
        Statement s(db, sql);
        if (!s) {
            noteFailure(reason);
            return {};
        }
        int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s.stmt, 0);
            return text ? reinterpret_cast<const char*>(text) : "";
        }
        if (rc != SQLITE_DONE) noteFailure(reason);
        return {};
    }

    bool quickCheck(std::string& reason) {
        std::string result = singleText("PRAGMA quick_check", reason);
        if (!reason.empty()) return false;
        if (result != "ok") {
            reason = "integrity check failed: " + result;
            return false;
        }
        return true;
    }

    // A file that holds other tables, or a kv table of another shape, is not ours.
    bool checkSchema(std::string& reason) {
        Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        if (!tables) {
            noteFailure(reason);
            return false;
        }
        bool haveKv = false;
        std::string other;
        int rc;
        while ((rc = sqlite3_step(tables.stmt)) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables.stmt, 0));
            if (name == "kv")
                haveKv = true;
            else if (other.empty())
                other = name;
        }
        if (rc != SQLITE_DONE) {
            noteFailure(reason);
            return false;
        }
        if (!haveKv) {
            if (other.empty()) return true;  // a new, empty database
            reason = "unexpected table '" + other + "'";
            return false;
        }
        Statement columns(db, "SELECT name, pk FROM pragma_table_info('kv') ORDER BY cid");
        if (!columns) {
            noteFailure(reason);
            return false;
        }
        std::vector<std::pair<std::string, int>> found;
        while ((rc = sqlite3_step(columns.stmt)) == SQLITE_ROW)
            found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns.stmt, 0)),
                               sqlite3_column_int(columns.stmt, 1));
        if (rc != SQLITE_DONE) {
            noteFailure(reason);
            return false;
        }
        const std::vector<std::pair<std::string, int>> expected = {
            {"key", 1}, {"type", 0}, {"value", 0}};
        if (found != expected) {
            reason = "the table kv has the wrong columns";
            return false;
        }
        return true;
    }

    bool load(std::string& reason) {
        Statement rows(db, "SELECT key, type, value FROM kv");
        if (!rows) {
            noteFailure(reason);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
            const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt, 0));
            std::string key(keyText ? keyText : "", sqlite3_column_bytes(rows.stmt, 0));
            int type = sqlite3_column_int(rows.stmt, 1);
            int storage = sqlite3_column_type(rows.stmt, 2);
            if (type == static_cast<int>(ValueType::Int) && storage == SQLITE_INTEGER) {
                sqlite3_int64 v = sqlite3_column_int64(rows.stmt, 2);
                if (v >= INT32_MIN && v <= INT32_MAX) {
                    values[key] = static_cast<int32_t>(v);
                    continue;
                }
            } else if (type == static_cast<int>(ValueType::Float) &&
                       (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
                values[key] = static_cast<float>(sqlite3_column_double(rows.stmt, 2));
                continue;
            } else if (type == static_cast<int>(ValueType::String) && storage == SQLITE_TEXT) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt, 2));
                values[key] = std::string(text ? text : "", sqlite3_column_bytes(rows.stmt, 2));
                continue;
            }
            // One odd row is not worth throwing the whole save away: skip just that key.
            log::warning("The saved value of key '" + key + "' in " + path +
                         " has an unknown form; it reads as its default.");
        }
        if (rc != SQLITE_DONE) {
            noteFailure(reason);
            values.clear();
            filed.clear();
            changed();
            return false;
        }
        filed = values;
        return true;
    }

    // Renames the file and its journal files to the first free "<path>.damaged-<n>".
    std::string moveAside() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (int n = 1; n < 10000; ++n) {
            std::string target = path + ".damaged-" + std::to_string(n);
            if (fs::exists(target, ec) || fs::exists(target + "-wal", ec)) continue;
            fs::rename(path, target, ec);
            if (ec) {
                log::error("Could not move " + path + " to " + target + ": " + ec.message());
                return {};
            }
            for (const char* suffix : {"-wal", "-shm"}) {
                std::error_code journalError;
                if (fs::exists(path + suffix, journalError))
                    fs::rename(path + suffix, target + suffix, journalError);
                if (journalError) {
                    // A journal left behind would be replayed into the fresh file.
                    fs::remove(path + suffix, journalError);
                }
            }
            return target;
        }
        return {};
    }

    void reportOnce(const std::string& key, const std::string& line) const {
        if (reported.insert(key).second) log::warning(line);
    }

    void write(const std::string& key, const StoredValue& value) {
        reported.erase(key);
        values[key] = value;
        changed();
        persist(Op{Op::Kind::Upsert, key, value});
    }

    void persist(Op op) {
        if (transactionDepth > 0) {
            waiting.push_back(std::move(op));
            return;
        }
        std::vector<Op> one;
        one.push_back(std::move(op));
        commit(one);
    }

    // Of a group's changes only the last one of each key can reach the file, and none from
    // before a deletion of every key: the group is one commit, so what came earlier would be
    // replaced inside that same commit. (A stage set-up saves the board once per unit.)
    static std::vector<Op> lastChanges(std::vector<Op> ops) {
        std::vector<Op> kept;
        kept.reserve(ops.size());  // the keys below point into it: it must not move
        std::vector<const std::string*> later;
        for (size_t i = ops.size(); i-- > 0;) {
            Op& op = ops[i];
            if (op.kind == Op::Kind::RemoveAll) {
                kept.push_back(std::move(op));
                break;
            }
            const bool replaced = std::any_of(later.begin(), later.end(),
                                              [&](const std::string* k) { return *k == op.key; });
            if (replaced) continue;
            kept.push_back(std::move(op));
            later.push_back(&kept.back().key);
        }
        std::reverse(kept.begin(), kept.end());
        return kept;
    }

    static bool sameValue(const StoredValue& a, const StoredValue& b) {
        if (a.index() != b.index()) return false;
        // Floats by their bits: 0 and -0 are stored differently, and NaN is a value too.
        if (const auto* f = std::get_if<float>(&a)) {
            const float g = std::get<float>(b);
            return std::memcmp(f, &g, sizeof g) == 0;
        }
        return a == b;
    }

    // An upsert of the value the file already holds (and that no earlier deletion of every
    // key in the same commit takes away) changes nothing in the file.
    bool alreadyFiled(const Op& op, bool afterRemoveAll) const {
        if (op.kind != Op::Kind::Upsert || afterRemoveAll) return false;
        auto it = filed.find(op.key);
        return it != filed.end() && sameValue(it->second, op.value);
    }

    void noteFiled(const Op& op) {
        switch (op.kind) {
            case Op::Kind::Upsert:
                filed.insert_or_assign(op.key, op.value);
                break;
            case Op::Kind::Remove:
                filed.erase(op.key);
                break;
            case Op::Kind::RemoveAll:
                filed.clear();
                break;
        }
    }

    // Writes `ops` as one commit (a single statement commits by itself). A commit whose every
    // change the file already holds still counts as one: the file is then as it would be.
    void commit(const std::vector<Op>& ops) {
        if (ops.empty() || !upsert) return;
        if (commitsLeft == 0) return;  // stopped by a write-point test
        std::vector<bool> needed(ops.size());
        size_t count = 0;
        bool removedAll = false;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (ops[i].kind == Op::Kind::RemoveAll) removedAll = true;
            needed[i] = !alreadyFiled(ops[i], removedAll && ops[i].kind != Op::Kind::RemoveAll);
            if (needed[i]) ++count;
        }
        if (count < ops.size() && !fileUnchangedByOthers()) {
            filed.clear();
            needed.assign(ops.size(), true);
            count = ops.size();
        }
        const bool group = count > 1;
        if (group) {
            std::string reason;
            if (!step(beginGroup, reason)) {
                log::error("Could not start a transaction in " + path + " (" + reason +
                           "); the changes are kept for this run only.");
                return;
            }
        }
        bool ok = true;
        for (size_t i = 0; i < ops.size(); ++i)
            if (needed[i]) ok = apply(ops[i]) && ok;
        if (group) {
            std::string reason;
            if (!ok || !step(commitGroup, reason)) {
                if (ok)
                    log::error("Could not commit " + std::to_string(count) + " changes in " + path +
                               " (" + reason + "); they are kept for this run only.");
                if (!step(rollbackGroup, reason)) filed.clear();
                return;
            }
        }
        if (!ok) return;
        for (size_t i = 0; i < ops.size(); ++i)
            if (needed[i]) noteFiled(ops[i]);
        ++commits;
        if (commitsLeft > 0) --commitsLeft;
    }

    bool apply(const Op& op) {
        switch (op.kind) {
            case Op::Kind::Remove:
                sqlite3_bind_text(removeOne, 1, op.key.data(), static_cast<int>(op.key.size()),
                                  SQLITE_TRANSIENT);
                return run(removeOne, "delete key", &op.key);
            case Op::Kind::RemoveAll:
                return run(removeAll, "delete every key", nullptr);
            case Op::Kind::Upsert:
                break;
        }
        const std::string& key = op.key;
        const StoredValue& value = op.value;
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (auto* i = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(upsert, 2, static_cast<int>(ValueType::Int));
            sqlite3_bind_int(upsert, 3, *i);
        } else if (auto* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(upsert, 2, static_cast<int>(ValueType::Float));
            sqlite3_bind_double(upsert, 3, static_cast<double>(*f));
        } else {
            const auto& s = std::get<std::string>(value);
            sqlite3_bind_int(upsert, 2, static_cast<int>(ValueType::String));
            sqlite3_bind_text(upsert, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        return run(upsert, "save key", &key);
    }

    // The failure's text is made only on a failure: every write passes through here.
    bool run(sqlite3_stmt* stmt, const char* what, const std::string* key) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE)
            log::error("Could not " + std::string(what) + (key ? " '" + *key + "'" : "") + " in " +
                       path + " (" + lastError() + "); the change is kept for this run only.");
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE;
    }
};

KeyValueStore::KeyValueStore(const std::string& path) : impl_(std::make_unique<Impl>(&revision_)) {
    impl_->path = path.empty() ? ":memory:" : path;
    impl_->open();
    impl_->changed();  // the saved values just loaded
}

KeyValueStore::~KeyValueStore() = default;

int32_t KeyValueStore::getInt(const std::string& key, int32_t def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
    if (auto* s = std::get_if<std::string>(&it->second)) {
        int32_t parsed = 0;
        if (parseWholeNumber(*s, parsed)) return parsed;
    }
    impl_->reportOnce(key, "Key '" + key + "' holds " + typeName(it->second) +
                               " that is not a whole number; it reads as the default " +
                               std::to_string(def) + ".");
    return def;
}

float KeyValueStore::getFloat(const std::string& key, float def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    if (auto* v = std::get_if<int32_t>(&it->second)) return static_cast<float>(*v);
    if (auto* s = std::get_if<std::string>(&it->second)) {
        int32_t parsed = 0;
        if (parseWholeNumber(*s, parsed)) return static_cast<float>(parsed);
    }
    impl_->reportOnce(key, "Key '" + key + "' holds " + typeName(it->second) +
                               " that is not a number; it reads as the default " +
                               shortestNumberText(def) + ".");
    return def;
}

std::string KeyValueStore::getString(const std::string& key, const std::string& def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    impl_->reportOnce(key, "Key '" + key + "' holds " + typeName(it->second) +
                               ", not a string; it reads as the default \"" + def + "\".");
    return def;
}

double KeyValueStore::getDoubleText(const std::string& key, double def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* i = std::get_if<int32_t>(&it->second)) return *i;
    if (auto* f = std::get_if<float>(&it->second)) return static_cast<double>(*f);
    const auto& text = std::get<std::string>(it->second);
    double parsed = 0;
    if (parseDouble(text, parsed)) return parsed;
    impl_->reportOnce(key, "Key '" + key + "' holds the text \"" + text +
                               "\", which is not a number; it reads as the default " +
                               shortestNumberText(def) + ".");
    return def;
}

void KeyValueStore::setInt(const std::string& key, int32_t value) {
    impl_->write(key, value);
}
void KeyValueStore::setFloat(const std::string& key, float value) {
    impl_->write(key, value);
}
void KeyValueStore::setString(const std::string& key, const std::string& value) {
    impl_->write(key, value);
}
void KeyValueStore::setDoubleText(const std::string& key, double value) {
    impl_->write(key, shortestNumberText(value));
}

bool KeyValueStore::hasKey(const std::string& key) const {
    return impl_->values.find(key) != impl_->values.end();
}

std::optional<StoredValue> KeyValueStore::get(const std::string& key) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return it->second;
}

void KeyValueStore::deleteKey(const std::string& key) {
    impl_->values.erase(key);
    impl_->reported.erase(key);
    impl_->changed();
    impl_->persist({Impl::Op::Kind::Remove, key, {}});
}

void KeyValueStore::deleteAll() {
    impl_->values.clear();
    impl_->reported.clear();
    impl_->changed();
    impl_->persist({Impl::Op::Kind::RemoveAll, {}, {}});
}

void KeyValueStore::beginTransaction() {
    ++impl_->transactionDepth;
}

void KeyValueStore::commitTransaction() {
    if (impl_->transactionDepth == 0) return;
    if (--impl_->transactionDepth > 0) return;
    std::vector<Impl::Op> ops = Impl::lastChanges(std::move(impl_->waiting));
    impl_->waiting.clear();
    impl_->commit(ops);
}

bool KeyValueStore::inTransaction() const {
    return impl_->transactionDepth > 0;
}

void KeyValueStore::checkpoint() {
    if (!impl_->db || isMemoryPath(impl_->path) || impl_->commitsLeft == 0) return;
    // Only a file the store really has open: after a fall back to memory `path` names a file
    // this run does not use.
    const char* file = sqlite3_db_filename(impl_->db, "main");
    if (!file || !*file) return;
    if (!impl_->checkpointer) impl_->checkpointer = std::make_unique<Checkpointer>(impl_->path);
    if (std::string failed = impl_->checkpointer->takeFailureNow(); !failed.empty())
        log::warning("Could not checkpoint " + impl_->path + " (" + failed +
                     "); the journal keeps the changes.");
    impl_->checkpointer->request();
}

void KeyValueStore::waitForCheckpoint() {
    if (!impl_->checkpointer) return;
    if (std::string failed = impl_->checkpointer->wait(); !failed.empty())
        log::warning("Could not checkpoint " + impl_->path + " (" + failed +
                     "); the journal keeps the changes.");
}

uint64_t KeyValueStore::commitCount() const {
    return impl_->commits;
}

void KeyValueStore::stopWritingAfter(int64_t commits) {
    impl_->commitsLeft = commits < 0 ? -1 : commits;
}

void KeyValueStore::warnOnce(const std::string& key, const std::string& line) const {
    impl_->reportOnce(key, line);
}

std::vector<std::string> KeyValueStore::keys() const {
    std::vector<std::string> result;
    result.reserve(impl_->values.size());
    for (const auto& entry : impl_->values) result.push_back(entry.first);
    return result;
}

const std::string& KeyValueStore::path() const {
    return impl_->path;
}

namespace {

uint32_t readBig32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t readLittle32(const unsigned char* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

}  // namespace

// The journal format is SQLite's documented WAL file: a 32-byte header (magic, version, page
// size, checkpoint sequence, two salts, a checksum of the first 24 bytes), then frames of a
// 24-byte header (page, database size after a commit or 0, the two salts, a checksum) and one
// page. Frames of the current pass carry the header's salts; frames left over from an earlier
// pass do not.
JournalLoss inspectJournal(const std::string& walPath) {
    JournalLoss loss;
    std::ifstream in(walPath, std::ios::binary);
    if (!in) return loss;
    unsigned char header[32];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return loss;
    const uint32_t magic = readBig32(header);
    const uint32_t pageSize = readBig32(header + 8);
    const bool validPageSize =
        pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    bool headerOk = (magic == 0x377f0682 || magic == 0x377f0683) && validPageSize;
    if (headerOk) {
        const bool bigEndian = magic & 1;
        uint32_t s0 = 0, s1 = 0;
        for (int i = 0; i < 24; i += 8) {
            const uint32_t x0 = bigEndian ? readBig32(header + i) : readLittle32(header + i);
            const uint32_t x1 =
                bigEndian ? readBig32(header + i + 4) : readLittle32(header + i + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
        headerOk = s0 == readBig32(header + 24) && s1 == readBig32(header + 28);
    }
    const uint32_t salt1 = readBig32(header + 16), salt2 = readBig32(header + 20);
    std::vector<char> page(validPageSize ? pageSize : 0);
    unsigned char frame[24];
    int64_t index = 0;
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        if (!validPageSize || !in.read(page.data(), static_cast<std::streamsize>(page.size())))
            break;
        ++index;
        if (!headerOk) {
            // Whatever the frames hold, SQLite reads none of them.
            loss.headerDamaged = true;
            break;
        }
        // A frame of an earlier pass, or one whose salt was damaged: later frames of this pass
        // still count.
        if (readBig32(frame + 8) != salt1 || readBig32(frame + 12) != salt2) continue;
        if (readBig32(frame + 4) != 0) loss.committedFrames = index;
    }
    return loss;
}

namespace {

// Plain digits for everyday magnitudes (a balance of 15000000 stays readable in the save and
// the driver), exponent form only for the extremes; both are the shortest round-trip digits.
template <typename T>
std::string shortestText(T value) {
    char buf[512];
    const T magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= T(1e-7) && magnitude < T(1e21));
    auto result = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                        : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace

std::string shortestNumberText(double value) {
    return shortestText(value);
}

std::string shortestNumberText(float value) {
    return shortestText(value);
}

}  // namespace ma
