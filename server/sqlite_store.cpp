// The user store in one SQLite file. Many nodes (each a process of its
// own) write it at once: the file is in WAL mode so readers never wait for
// a writer, a writer waits out another's lock for a while instead of
// failing, and every change a call makes is one statement of deltas, so
// two calls ending together each add their own minutes and count.
#include <sqlite3.h>

#include <string>

#include "server/store.h"

namespace velk::server {

namespace {

// How long SQLite retries a locked file before the statement fails, which then surfaces as a
// store_error.
constexpr int busy_timeout_ms = 10000;

// Each step takes the schema from the version before it to its own
// (PRAGMA user_version); a file of a newer server is left alone.
const char* const migrations[] = {
    R"(CREATE TABLE users (
         id INTEGER PRIMARY KEY,
         name TEXT NOT NULL COLLATE NOCASE,
         handle TEXT NOT NULL DEFAULT '',
         bbs_tag TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
         password_hash TEXT NOT NULL DEFAULT '',
         security INTEGER NOT NULL,
         minutes_per_day INTEGER NOT NULL,
         minutes_used_today INTEGER NOT NULL DEFAULT 0,
         used_day TEXT NOT NULL DEFAULT '',
         times_called INTEGER NOT NULL DEFAULT 0,
         first_call INTEGER NOT NULL DEFAULT 0,
         last_call INTEGER NOT NULL DEFAULT 0,
         location TEXT NOT NULL DEFAULT '',
         screen_rows INTEGER NOT NULL DEFAULT 0,
         screen_cols INTEGER NOT NULL DEFAULT 0,
         charset TEXT NOT NULL DEFAULT '',
         emulation TEXT NOT NULL DEFAULT '',
         UNIQUE (bbs_tag, name));
       CREATE TABLE calls (
         id INTEGER PRIMARY KEY,
         user_id INTEGER NOT NULL REFERENCES users(id),
         door TEXT NOT NULL,
         node INTEGER NOT NULL,
         started INTEGER NOT NULL,
         ended INTEGER NOT NULL DEFAULT 0,
         ending TEXT NOT NULL DEFAULT 'running');
       CREATE TABLE login_failures (
         key TEXT NOT NULL,
         at INTEGER NOT NULL);
       CREATE INDEX login_failures_key ON login_failures (key, at);)",
};
// Entry i takes a file from version i to i + 1, so a schema change goes at the end of the list;
// altering an entry would not reach files already past it.
constexpr int schema_version = static_cast<int>(std::size(migrations));

// One prepared statement, finalized when it leaves scope, also when a step throws. Parameters
// count from 1 and columns from 0, as in SQLite itself.
class statement {
public:
    statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw store_error(std::string("user store: ") + sqlite3_errmsg(db));
    }
    ~statement() { sqlite3_finalize(s_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the one end_call
        // passes may die before the step.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    statement& bind_null(int i) {
        sqlite3_bind_null(s_, i);
        return *this;
    }
    // True while there is a row; false when done. A failure throws.
    bool step() {
        // Constraint failures and a lock that outlasts the busy timeout show up here, not at
        // prepare or bind.
        const int r = sqlite3_step(s_);
        if (r == SQLITE_ROW) return true;
        if (r == SQLITE_DONE) return false;
        throw store_error(std::string("user store: ") + sqlite3_errmsg(db_));
    }
    int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const {
        // The pointer holds only until the statement moves on, so the text is copied. The length
        // is asked for after the text because fetching it may convert the value; NULL becomes an
        // empty string.
        const auto* p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col)) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Owns one connection for its lifetime. Changes of a single statement rely on SQLite's own
// transaction around it; begin_call, end_call and migrate open one explicitly because their
// statements must take effect together or not at all.
class sqlite_store final : public user_store {
public:
    explicit sqlite_store(const std::string& path) {
        // NOFOLLOW makes the open fail when the path leads through a symbolic link.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the reason and must be
            // closed. The reason is copied first, since it belongs to the handle.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw store_error("cannot open the user store " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, busy_timeout_ms);
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed here.
        try {
            exec("PRAGMA journal_mode = WAL");
            // In WAL mode a commit survives a crash of the server without a sync
            // of its own; only a power cut can lose the last calls' minutes.
            exec("PRAGMA synchronous = NORMAL");
            // This setting belongs to the connection, not the file, and has no effect inside a
            // transaction, so it comes before migrate. With it, a call for an unknown user id is
            // refused.
            exec("PRAGMA foreign_keys = ON");
            migrate(path);
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~sqlite_store() override { sqlite3_close(db_); }

    // Both columns compare with NOCASE, so "Ann" finds "ANN", though only ASCII letters are
    // folded. UNIQUE (bbs_tag, name) leaves one row at most, so one step is enough.
    std::optional<user_record> find_user(const std::string& bbs_tag, const std::string& name) override {
        statement s(db_,
                    "SELECT id, name, handle, bbs_tag, password_hash, security, minutes_per_day, minutes_used_today,"
                    " used_day, times_called, first_call, last_call, location, screen_rows, screen_cols, charset,"
                    " emulation FROM users WHERE bbs_tag = ?1 AND name = ?2");
        s.bind(1, bbs_tag).bind(2, name);
        if (!s.step()) return std::nullopt;
        user_record u;
        // The numbers below follow the order of the SELECT list; a column put in the middle shifts
        // those after it.
        u.id = s.integer(0);
        u.name = s.text(1);
        u.handle = s.text(2);
        u.bbs_tag = s.text(3);
        u.password_hash = s.text(4);
        u.security = static_cast<int>(s.integer(5));
        u.minutes_per_day = static_cast<int>(s.integer(6));
        u.minutes_used_today = static_cast<int>(s.integer(7));
        u.used_day = s.text(8);
        u.times_called = static_cast<int>(s.integer(9));
        u.first_call = s.integer(10);
        u.last_call = s.integer(11);
        u.location = s.text(12);
        u.screen_rows = static_cast<int>(s.integer(13));
        u.screen_cols = static_cast<int>(s.integer(14));
        u.charset = s.text(15);
        u.emulation = s.text(16);
        return u;
    }

    // The UNIQUE constraint decides whether a name is free, not a lookup beforehand, so when two
    // nodes add the same name at once one inserts and the other gets nullopt. The record is read
    // back to pick up its id and the columns' defaults.
    std::optional<user_record> add_user(const user_record& u) override {
        statement s(db_,
                    "INSERT INTO users (name, handle, bbs_tag, password_hash, security, minutes_per_day, location,"
                    " screen_rows, screen_cols, charset, emulation) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
                    " ON CONFLICT DO NOTHING");
        s.bind(1, u.name).bind(2, u.handle).bind(3, u.bbs_tag).bind(4, u.password_hash).bind(5, int64_t{u.security});
        s.bind(6, int64_t{u.minutes_per_day}).bind(7, u.location).bind(8, int64_t{u.screen_rows});
        s.bind(9, int64_t{u.screen_cols}).bind(10, u.charset).bind(11, u.emulation);
        s.step();
        // With DO NOTHING a taken name is no error; the count of changed rows is the sign of it.
        if (sqlite3_changes(db_) == 0) return std::nullopt;
        return find_user(u.bbs_tag, u.name);
    }

    // Leaves security, minutes and call counts alone, so a record read at the start of a call
    // cannot overwrite what other calls have added since.
    void save_preferences(const user_record& u) override {
        statement s(db_,
                    "UPDATE users SET handle = ?2, location = ?3, screen_rows = ?4, screen_cols = ?5, charset = ?6,"
                    " emulation = ?7 WHERE id = ?1");
        s.bind(1, u.id).bind(2, u.handle).bind(3, u.location).bind(4, int64_t{u.screen_rows});
        s.bind(5, int64_t{u.screen_cols}).bind(6, u.charset).bind(7, u.emulation);
        s.step();
    }

    std::optional<int64_t> begin_call(int64_t user_id, const std::string& door, int node, int64_t started,
                                      bool single) override {
        // IMMEDIATE takes the write lock before the count is read. Otherwise two nodes could both
        // count no running call and both go on to start one. It stands outside the try because a
        // failed BEGIN leaves nothing to roll back.
        exec("BEGIN IMMEDIATE");
        try {
            if (single) {
                statement r(db_, "SELECT COUNT(*) FROM calls WHERE user_id = ?1 AND ending = 'running' AND started > ?2");
                // With started at 1000000 the cutoff is 913600: a call begun at 913601 still
                // blocks, one begun at 913600 does not.
                r.bind(1, user_id).bind(2, started - stale_call_seconds);
                r.step();
                if (r.integer(0) > 0) {
                    exec("ROLLBACK");
                    return std::nullopt;
                }
            }
            // first_call is written while it is still 0 and kept from then on.
            statement u(db_,
                        "UPDATE users SET times_called = times_called + 1, last_call = ?2,"
                        " first_call = CASE first_call WHEN 0 THEN ?2 ELSE first_call END WHERE id = ?1");
            u.bind(1, user_id).bind(2, started);
            u.step();
            // ended and ending take their defaults, 0 and 'running'; the latter is what the count
            // above looks for.
            statement c(db_, "INSERT INTO calls (user_id, door, node, started) VALUES (?1, ?2, ?3, ?4)");
            c.bind(1, user_id).bind(2, door).bind(3, int64_t{node}).bind(4, started);
            c.step();
            // The calls row was the last insert on this connection, and inserts of other nodes do
            // not affect this value.
            const int64_t id = sqlite3_last_insert_rowid(db_);
            exec("COMMIT");
            return id;
        } catch (...) {
            // SQLite may already have rolled back by itself; an error from this ROLLBACK must not
            // replace the one being rethrown.
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    // Adds the call's minutes to the user and closes the call's record in one transaction, so
    // neither is stored without the other.
    void end_call(int64_t call_id, int64_t user_id, const call_outcome& o) override {
        exec("BEGIN IMMEDIATE");
        try {
            // The minutes of another day start that day's count afresh.
            statement u(db_,
                        "UPDATE users SET"
                        " minutes_used_today = MAX(0, CASE used_day WHEN ?2 THEN minutes_used_today ELSE 0 END + ?3),"
                        " used_day = ?2, security = COALESCE(?4, security) WHERE id = ?1");
            u.bind(1, user_id).bind(2, o.day).bind(3, int64_t{o.minutes_used});
            // NULL makes COALESCE keep the stored security when the door left none.
            if (o.security) u.bind(4, int64_t{*o.security}); else u.bind_null(4);
            u.step();
            // Replacing 'running' here is what lets a later begin_call with single go ahead.
            statement c(db_, "UPDATE calls SET ended = ?2, ending = ?3 WHERE id = ?1");
            c.bind(1, call_id).bind(2, o.ended).bind(3, std::string(ending_name(o.ending)));
            c.step();
            exec("COMMIT");
        } catch (...) {
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    void note_failure(const std::string& key, int64_t at) override {
        statement s(db_, "INSERT INTO login_failures (key, at) VALUES (?1, ?2)");
        s.bind(1, key).bind(2, at);
        s.step();
    }
    int failures_since(const std::string& key, int64_t since) override {
        // The bound is inclusive, and the index on (key, at) serves both conditions. Keys compare
        // exactly, case included. COUNT yields a row even when nothing matches, so the result of
        // step needs no check.
        statement s(db_, "SELECT COUNT(*) FROM login_failures WHERE key = ?1 AND at >= ?2");
        s.bind(1, key).bind(2, since);
        s.step();
        return static_cast<int>(s.integer(0));
    }
    void clear_failures(const std::string& key) override {
        statement s(db_, "DELETE FROM login_failures WHERE key = ?1");
        s.bind(1, key);
        s.step();
    }

private:
    // Runs all the statements in sql, which a migration of several CREATEs relies on. The message
    // is SQLite's allocation, so it is copied and freed before the throw.
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw store_error("user store: " + why);
        }
    }
    void exec_quietly(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    void migrate(const std::string& path) {
        // When two nodes open a new file together, the second waits here, then reads the version
        // the first one committed and has nothing left to do.
        exec("BEGIN IMMEDIATE");
        try {
            statement v(db_, "PRAGMA user_version");
            v.step();
            const int version = static_cast<int>(v.integer(0));
            if (version > schema_version)
                throw store_error("the user store " + path + " has schema " + std::to_string(version) +
                                  ", newer than this server's " + std::to_string(schema_version));
            // A new file reports version 0 and so runs the whole list; a current one runs nothing.
            for (int step = version; step < schema_version; ++step) exec(migrations[step]);
            if (version != schema_version) exec(("PRAGMA user_version = " + std::to_string(schema_version)).c_str());
            exec("COMMIT");
        } catch (...) {
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<user_store> open_sqlite_store(const std::string& path) { return std::make_unique<sqlite_store>(path); }

}  // namespace velk::server
