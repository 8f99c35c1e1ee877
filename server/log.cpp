#include "server/log.h"

#include <unistd.h>

namespace velk::server {

void log_line(const std::string& text) {
    std::string line = "velk-server: ";
    // Control bytes a caller typed (a name, a door's name) cannot forge a
    // line of their own.
    for (char c : text) line += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    line += '\n';
    // One write, so lines of several nodes never mix.
    (void)!write(2, line.data(), line.size());
}

}  // namespace velk::server
