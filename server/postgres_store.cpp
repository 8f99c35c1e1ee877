// The user store in a PostgreSQL database, so that several servers share
// one user base: the same tables as the SQLite file, every change a call
// makes one statement of deltas, and a caller's single call checked under
// a lock on the caller's row.
#include <libpq-fe.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "server/store.h"

namespace velk::server {

namespace {

// Each step takes the schema from the version before it to its own (kept
// in velk_schema); a database of a newer server is left alone.
const char* const migrations[] = {
    R"(CREATE TABLE users (
         id BIGSERIAL PRIMARY KEY,
         name TEXT NOT NULL,
         handle TEXT NOT NULL DEFAULT '',
         bbs_tag TEXT NOT NULL DEFAULT '',
         password_hash TEXT NOT NULL DEFAULT '',
         security INTEGER NOT NULL,
         minutes_per_day INTEGER NOT NULL,
         minutes_used_today INTEGER NOT NULL DEFAULT 0,
         used_day TEXT NOT NULL DEFAULT '',
         times_called INTEGER NOT NULL DEFAULT 0,
         first_call BIGINT NOT NULL DEFAULT 0,
         last_call BIGINT NOT NULL DEFAULT 0,
         location TEXT NOT NULL DEFAULT '',
         screen_rows INTEGER NOT NULL DEFAULT 0,
         screen_cols INTEGER NOT NULL DEFAULT 0,
         charset TEXT NOT NULL DEFAULT '',
         emulation TEXT NOT NULL DEFAULT '');
       CREATE UNIQUE INDEX users_tag_name ON users (lower(bbs_tag), lower(name));
       CREATE TABLE calls (
         id BIGSERIAL PRIMARY KEY,
         user_id BIGINT NOT NULL REFERENCES users(id),
         door TEXT NOT NULL,
         node INTEGER NOT NULL,
         started BIGINT NOT NULL,
         ended BIGINT NOT NULL DEFAULT 0,
         ending TEXT NOT NULL DEFAULT 'running');
       CREATE INDEX calls_running ON calls (user_id, ending);
       CREATE TABLE login_failures (
         key TEXT NOT NULL,
         at BIGINT NOT NULL);
       CREATE INDEX login_failures_key ON login_failures (key, at);)",
};
// Counts the steps, so appending one raises the version by itself. A step already run must keep
// its place and text: databases past it never run it again.
constexpr int schema_version = static_cast<int>(std::size(migrations));
// Two servers starting at once on a new database migrate one after the other.
constexpr const char* migration_lock = "SELECT pg_advisory_xact_lock(7316525)";

// Owns one PGresult and clears it once. A move leaves null behind, which PQclear accepts; a copy
// would clear the same result twice, so copying is deleted.
class result {
public:
    explicit result(PGresult* r) : r_(r) {}
    ~result() { PQclear(r_); }
    result(result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    result(const result&) = delete;
    result& operator=(const result&) = delete;
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const { return PQgetvalue(r_, row, col); }
    // libpq gives a NULL column as empty text, and stoll throws on that, so use this only for
    // columns that cannot be NULL.
    int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }
    // PQresultStatus reports a null result as a fatal error, so running out of memory counts as a
    // failure here too.
    bool ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }

private:
    PGresult* r_;
};

// Holds one connection for its whole life, and every method runs on it. Nothing here locks it, and
// libpq does not let two threads use one connection at once, so callers must take turns. A failed
// statement leaves as a store_error.
class postgres_store final : public user_store {
public:
    explicit postgres_store(const std::string& connection) : db_(PQconnectdb(connection.c_str())) {
        // PQstatus calls a null connection bad, so both kinds of failure come here. The message is
        // copied before PQfinish frees the connection it belongs to.
        if (PQstatus(db_) != CONNECTION_OK) {
            const std::string why = db_ ? PQerrorMessage(db_) : "out of memory";
            PQfinish(db_);
            throw store_error("cannot reach the user store: " + trim(why));
        }
        try {
            // Must come before migrate, whose CREATE TABLE IF NOT EXISTS would otherwise bring a
            // notice each time the table is already there.
            exec("SET client_min_messages = warning");
            migrate();
        } catch (...) {
            // The destructor does not run when the constructor throws, so the connection has to be
            // closed by hand.
            PQfinish(db_);
            throw;
        }
    }
    ~postgres_store() override { PQfinish(db_); }

    // Upper and lower case count as the same, by the same lower() pair as the unique index
    // users_tag_name, so at most one row matches. The column numbers below follow the order of the
    // SELECT: a column put in the middle shifts all those after it.
    std::optional<user_record> find_user(const std::string& bbs_tag, const std::string& name) override {
        result r = query(
            "SELECT id, name, handle, bbs_tag, password_hash, security, minutes_per_day, minutes_used_today,"
            " used_day, times_called, first_call, last_call, location, screen_rows, screen_cols, charset, emulation"
            " FROM users WHERE lower(bbs_tag) = lower($1) AND lower(name) = lower($2)",
            {bbs_tag, name});
        if (r.rows() == 0) return std::nullopt;
        user_record u;
        u.id = r.integer(0, 0);
        u.name = r.text(0, 1);
        u.handle = r.text(0, 2);
        u.bbs_tag = r.text(0, 3);
        u.password_hash = r.text(0, 4);
        u.security = static_cast<int>(r.integer(0, 5));
        u.minutes_per_day = static_cast<int>(r.integer(0, 6));
        u.minutes_used_today = static_cast<int>(r.integer(0, 7));
        u.used_day = r.text(0, 8);
        u.times_called = static_cast<int>(r.integer(0, 9));
        u.first_call = r.integer(0, 10);
        u.last_call = r.integer(0, 11);
        u.location = r.text(0, 12);
        u.screen_rows = static_cast<int>(r.integer(0, 13));
        u.screen_cols = static_cast<int>(r.integer(0, 14));
        u.charset = r.text(0, 15);
        u.emulation = r.text(0, 16);
        return u;
    }

    // Leaves the test for a taken name to the unique index: on a conflict no row comes back and
    // the answer is nullopt. Two servers adding the same name at once therefore cannot both
    // succeed, which a lookup beforehand could not promise.
    std::optional<user_record> add_user(const user_record& u) override {
        result r = query(
            "INSERT INTO users (name, handle, bbs_tag, password_hash, security, minutes_per_day, location,"
            " screen_rows, screen_cols, charset, emulation) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
            " ON CONFLICT DO NOTHING RETURNING id",
            {u.name, u.handle, u.bbs_tag, u.password_hash, std::to_string(u.security), std::to_string(u.minutes_per_day),
             u.location, std::to_string(u.screen_rows), std::to_string(u.screen_cols), u.charset, u.emulation});
        if (r.rows() == 0) return std::nullopt;
        // Read again so that the record carries its new id and the table's defaults; the counters
        // and call times in u are not stored.
        return find_user(u.bbs_tag, u.name);
    }

    // Writes only what the caller chooses. Security, minutes and call counts are left out, so an
    // older copy of the record cannot undo what another server has changed meanwhile.
    void save_preferences(const user_record& u) override {
        query("UPDATE users SET handle = $2, location = $3, screen_rows = $4, screen_cols = $5, charset = $6,"
              " emulation = $7 WHERE id = $1",
              {std::to_string(u.id), u.handle, u.location, std::to_string(u.screen_rows), std::to_string(u.screen_cols),
               u.charset, u.emulation});
    }

    // Counts the call and opens its row in one transaction. The row lock must come before the
    // count of running calls: otherwise two servers could both count 0 and both let the caller in.
    // nullopt means that single was asked for and another call is running.
    std::optional<int64_t> begin_call(int64_t user_id, const std::string& door, int node, int64_t started,
                                      bool single) override {
        const std::string id = std::to_string(user_id), at = std::to_string(started);
        exec("BEGIN");
        try {
            // The caller's row locked: another server's begin_call for the
            // same caller waits here until this one is done.
            query("SELECT id FROM users WHERE id = $1 FOR UPDATE", {id});
            if (single) {
                // A call left running by a server that died stops counting once it is old enough.
                // If the limit were 100 seconds and this call started at 1000, a row from 901
                // would still block it and one from 900 would not.
                result r = query("SELECT COUNT(*) FROM calls WHERE user_id = $1 AND ending = 'running' AND started > $2",
                                 {id, std::to_string(started - stale_call_seconds)});
                if (r.integer(0, 0) > 0) {
                    // Nothing has been changed yet; this ends the transaction and frees the
                    // caller's row for whoever waits on it.
                    exec("ROLLBACK");
                    return std::nullopt;
                }
            }
            // The database adds to its own value instead of storing one read earlier, so no count
            // is lost. first_call is set only while it is 0, and so keeps the first call's time.
            query("UPDATE users SET times_called = times_called + 1, last_call = $2,"
                  " first_call = CASE first_call WHEN 0 THEN $2 ELSE first_call END WHERE id = $1",
                  {id, at});
            // ending is not given, so the row takes the default 'running', the very word the count
            // above looks for.
            result c = query("INSERT INTO calls (user_id, door, node, started) VALUES ($1, $2, $3, $4) RETURNING id",
                             {id, door, std::to_string(node), at});
            // The new id is already held in c, so it can still be read after the commit.
            exec("COMMIT");
            return c.integer(0, 0);
        } catch (...) {
            // The quiet form cannot throw, so the error that led here is the one the caller gets.
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    // Both updates go in one transaction, so the minutes are never charged without the call being
    // closed, or the other way round.
    void end_call(int64_t call_id, int64_t user_id, const call_outcome& o) override {
        exec("BEGIN");
        try {
            // The minutes of another day start that day's count afresh.
            query("UPDATE users SET minutes_used_today = GREATEST(0, CASE WHEN used_day = $2 THEN minutes_used_today"
                  " ELSE 0 END + $3), used_day = $2, security = COALESCE($4::integer, security) WHERE id = $1",
                  {std::to_string(user_id), o.day, std::to_string(o.minutes_used),
                   o.security ? std::optional<std::string>(std::to_string(*o.security)) : std::nullopt});
            // Takes the row out of 'running', so it no longer holds up a single call in
            // begin_call.
            query("UPDATE calls SET ended = $2, ending = $3 WHERE id = $1",
                  {std::to_string(call_id), std::to_string(o.ended), std::string(ending_name(o.ending))});
            exec("COMMIT");
        } catch (...) {
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    void note_failure(const std::string& key, int64_t at) override {
        query("INSERT INTO login_failures (key, at) VALUES ($1, $2)", {key, std::to_string(at)});
    }
    int failures_since(const std::string& key, int64_t since) override {
        // The bound is included: a failure noted exactly at since counts.
        result r = query("SELECT COUNT(*) FROM login_failures WHERE key = $1 AND at >= $2", {key, std::to_string(since)});
        return static_cast<int>(r.integer(0, 0));
    }
    void clear_failures(const std::string& key) override {
        query("DELETE FROM login_failures WHERE key = $1", {key});
    }

private:
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    // Parameters are sent apart from the statement: nothing a caller typed
    // is ever part of the SQL.
    result query(const char* sql, const std::vector<std::optional<std::string>>& params) {
        // These pointers lead into the strings of params, which must stay alive until PQexecParams
        // returns. An empty optional becomes a null pointer, which libpq sends as SQL NULL.
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        // No types are given, so the server infers them from the statement; the last 0 asks for
        // text results, which result::integer relies on.
        result r(PQexecParams(db_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        if (!r.ok()) throw store_error("user store: " + trim(PQerrorMessage(db_)));
        return r;
    }
    result query(const char* sql, std::initializer_list<std::string> params) {
        return query(sql, std::vector<std::optional<std::string>>(params.begin(), params.end()));
    }
    // For fixed text without parameters. PQexec takes several statements in one string, as the
    // migrations need, while PQexecParams accepts only one.
    void exec(const char* sql) {
        PGresult* r = PQexec(db_, sql);
        const ExecStatusType s = PQresultStatus(r);
        PQclear(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            throw store_error("user store: " + trim(PQerrorMessage(db_)));
    }
    void exec_quietly(const char* sql) { PQclear(PQexec(db_, sql)); }

    // All steps run in one transaction, and PostgreSQL rolls back table changes too, so a failure
    // leaves the old schema whole.
    void migrate() {
        exec("BEGIN");
        try {
            // Held until the transaction ends, and taken before the version is read: a second
            // server waits here, then sees the new version and has nothing left to do.
            exec(migration_lock);
            exec("CREATE TABLE IF NOT EXISTS velk_schema (version INTEGER NOT NULL)");
            result v = query("SELECT version FROM velk_schema", {});
            // No row means a new database, which counts as version 0.
            const int version = v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
            if (version > schema_version)
                throw store_error("the user store has schema " + std::to_string(version) + ", newer than this server's " +
                                  std::to_string(schema_version));
            // migrations[n] leads from version n to n + 1, so a database at 0 starts with the
            // first step and an up-to-date one runs none.
            for (int step = version; step < schema_version; ++step) exec(migrations[step]);
            if (version != schema_version) {
                // Clearing first keeps the table at a single row, the one read above.
                exec("DELETE FROM velk_schema");
                query("INSERT INTO velk_schema (version) VALUES ($1)", {std::to_string(schema_version)});
            }
            exec("COMMIT");
        } catch (...) {
            exec_quietly("ROLLBACK");
            throw;
        }
    }

    PGconn* db_;
};

}  // namespace

// Connects and migrates before it returns, so a store_error can come from here.
std::unique_ptr<user_store> open_postgres_store(const std::string& connection) {
    return std::make_unique<postgres_store>(connection);
}

}  // namespace velk::server
