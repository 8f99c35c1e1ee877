#include "posix/unique_fd.h"

#include <unistd.h>

namespace velk::platform {

void unique_fd::reset(int fd) noexcept {
    if (fd == fd_) return;
    close();
    fd_ = fd;
}

// Linux frees the descriptor even when close fails (EINTR included), so it
// is never tried a second time: by then the number may be another file's.
int unique_fd::close() noexcept {
    if (fd_ < 0) return 0;
    return ::close(release());
}

}  // namespace velk::platform
