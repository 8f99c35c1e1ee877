// The server's log: one line each on standard error, which systemd's
// journal keeps (with the time) when the server runs under it.
#pragma once
#include <string>

namespace velk::server {

void log_line(const std::string& text);

}  // namespace velk::server
