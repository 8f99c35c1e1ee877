// A line the caller types before a door runs, echoed by the server (a
// password as stars), with a limit on its length and a time by which it
// must be done.
#pragma once
#include <chrono>
#include <string>

#include "server/caller_line.h"

namespace velk::server {

struct typed_line {
    enum outcome_t { line, too_long, timed_out, gone };
    outcome_t outcome = gone;
    std::string text;
};

// Printable ASCII and CP437's upper half are kept; Backspace and DEL take
// one back; Enter (CR or LF) ends the line.
typed_line read_line(caller_line& caller, bool masked, size_t limit, std::chrono::steady_clock::time_point deadline);

}  // namespace velk::server
