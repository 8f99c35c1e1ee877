// The server's user store: the callers and their calls. The call machinery
// speaks to this interface alone, so a shared database can stand behind it
// as well as the one SQLite file.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velk::server {

// A caller as the server keeps them. A name is unique within its BBS tag
// (empty for the server's own telnet callers), ignoring case.
struct user_record {
    int64_t id = 0;
    std::string name;
    std::string handle;
    std::string bbs_tag;
    std::string password_hash;    // empty for callers that come from a BBS by rlogin
    int security = 0;
    int minutes_per_day = 0;
    int minutes_used_today = 0;   // of the day in used_day
    std::string used_day;         // YYYY-MM-DD, local time
    int times_called = 0;
    int64_t first_call = 0;       // Unix seconds; 0 before the first
    int64_t last_call = 0;
    std::string location;
    int screen_rows = 0;          // 0: not known, the door's default
    int screen_cols = 0;
    std::string charset;          // "cp437" or "utf-8"; empty: find out on each call
    std::string emulation;        // "ansi" or "plain"; empty: find out on each call
};

// How a call ended, as the call record keeps it.
enum class call_ending { running, door_ended, caller_dropped, door_killed, door_failed };
const char* ending_name(call_ending e);

// What a call changes in the caller's record, applied in one step so that
// calls ending at once on many nodes each add their own share.
struct call_outcome {
    int minutes_used = 0;
    std::optional<int> security;  // as the door left it
    std::string day;              // the day the minutes count for (YYYY-MM-DD)
    int64_t ended = 0;
    call_ending ending = call_ending::door_ended;
};

class user_store {
public:
    virtual ~user_store() = default;
    virtual std::optional<user_record> find_user(const std::string& bbs_tag, const std::string& name) = 0;
    // The new record with its id, or nullopt when the name is taken.
    virtual std::optional<user_record> add_user(const user_record& u) = 0;
    // Screen, character set, location and handle: what a caller may change.
    virtual void save_preferences(const user_record& u) = 0;
    // A call starts: counted, dated, and its record made; the call's id.
    // With single, nullopt while another call of the user runs on any node
    // of any server on this store (a call still "running" a day after it
    // started is one whose server died, and does not count).
    virtual std::optional<int64_t> begin_call(int64_t user_id, const std::string& door, int node, int64_t started,
                                              bool single) = 0;
    virtual void end_call(int64_t call_id, int64_t user_id, const call_outcome& outcome) = 0;

    // Failed logins, kept so that every node and server sees them.
    virtual void note_failure(const std::string& key, int64_t at) = 0;
    virtual int failures_since(const std::string& key, int64_t since) = 0;
    virtual void clear_failures(const std::string& key) = 0;
};

// The store a configuration names: a PostgreSQL connection (a
// postgresql:// URI, or key=value words such as "host=/run/postgresql
// dbname=velk"), else the path of an SQLite file. Both have the same
// schema and migrate an older one as they open it. Throws store_error with
// the reason when it cannot be opened or migrated.
std::unique_ptr<user_store> open_store(const std::string& where);

struct store_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::unique_ptr<user_store> open_sqlite_store(const std::string& path);
std::unique_ptr<user_store> open_postgres_store(const std::string& connection);
// A call "running" longer than this was left by a server that died.
constexpr int64_t stale_call_seconds = 86400;

}  // namespace velk::server
