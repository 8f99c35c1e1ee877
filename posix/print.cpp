/*
 * Writes text straight to a descriptor with no buffering, resuming after short writes and EINTR
 * and dropping the rest on any other failure.
 */
#include "posix/print.h"

#include <unistd.h>

#include <cerrno>

namespace velk::platform {

void print(std::string_view text) { write_all(STDOUT_FILENO, text); }

void write_all(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace velk::platform
