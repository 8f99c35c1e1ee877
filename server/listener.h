// The server's own process: it listens, gives each call a free node (or
// tells the caller the server is busy), keeps the limit of calls per
// address, runs each call in a process of its own and frees its node when
// that ends.
#pragma once
#include <optional>
#include <sys/types.h>
#include <utility>

#include "server/config.h"

namespace velk::server {

// Runs until SIGTERM, SIGINT or SIGHUP; the exit code.
int run_server(const server_config& config, std::optional<std::pair<uid_t, gid_t>> door_user);

}  // namespace velk::server
