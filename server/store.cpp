/*
 * Names call endings for the call records and picks the database behind a configured store.
 */
#include "server/store.h"

namespace velk::server {

// These texts are stored in calls.ending; "running" must match the column's default and
// begin_call's query.
const char* ending_name(call_ending e) {
    switch (e) {
    case call_ending::running: return "running";
    case call_ending::door_ended: return "door ended";
    case call_ending::caller_dropped: return "caller dropped";
    case call_ending::door_killed: return "door ended by the server";
    case call_ending::door_failed: return "door failed";
    }
    return "?";
}

std::unique_ptr<user_store> open_store(const std::string& where) {
    // An '=' anywhere marks key=value words, as in "host=db dbname=velk".
    const bool postgres = where.starts_with("postgresql://") || where.starts_with("postgres://") ||
                          where.find('=') != std::string::npos;
    return postgres ? open_postgres_store(where) : open_sqlite_store(where);
}

}  // namespace velk::server
