// A door as a process of its own: started with an argument vector (never
// through a shell), in the node's directory, with the caller's socket on
// the descriptor or standard input and output its entry names, as the
// configured user; waited for, and ended when it outlives its caller.
#pragma once
#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "server/store.h"

namespace velk::server {

struct door_launch {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string dir;
    int caller_fd = -1;          // the server's descriptor of the caller's socket
    bool stdio = false;          // on the door's 0 and 1 rather than door_fd
    int door_fd = 3;
    std::optional<std::pair<uid_t, gid_t>> run_as;
    int hangup_grace = 10;       // seconds
};

struct door_result {
    call_ending ending = call_ending::door_ended;
    int status = 0;              // the exit code, or 128 + the signal
    std::string error;           // why it did not start
};

// stop set (by a signal) ends the door as a caller gone past the grace.
door_result run_door(const door_launch& l, const volatile sig_atomic_t& stop);

}  // namespace velk::server
