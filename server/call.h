// One call from connect to hang-up, whatever line carries it: the
// caller's terminal, who they are, the door menu, each door on a node,
// the caller's record after it, and the call's lines in the log.
#pragma once
#include <optional>
#include <string>
#include <sys/types.h>

#include "server/caller_line.h"
#include "server/config.h"
#include "server/rlogin.h"

namespace velk::server {

struct call_place {
    int node = 1;
    std::string address;         // the caller's, for the log and the limits
    std::string how;             // "telnet", "rlogin"
    std::optional<std::pair<uid_t, gid_t>> door_user;
};

void serve_call(caller_line& line, const server_config& config, const call_place& place,
                const std::optional<rlogin_hello>& hello);

// A door's argument vector with {node}, {dir}, {drop}, {line} and {fd}
// filled in, each inside its own argument (nothing is split or expanded).
std::vector<std::string> door_arguments(const door_entry& door, int node, const std::string& dir,
                                        const std::string& line, int fd);

}  // namespace velk::server
