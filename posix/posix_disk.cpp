// Disk total and free space by DOS drive number.
#include <sys/statvfs.h>

#include "posix/dosfile.h"
#include "posix/posix.h"

namespace velk::platform {

namespace {

bool query(int drive, struct statvfs& st) {
    std::string root = drive_root(drive);
    return !root.empty() && statvfs(root.c_str(), &st) == 0;
}

}  // namespace

int64_t posix_disk_total(int drive) {
    struct statvfs st;
    if (!query(drive, st)) return -1;
    return static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
}

int64_t posix_disk_free(int drive) {
    struct statvfs st;
    if (!query(drive, st)) return -1;
    // What the door's user could still write, like DOS's free space.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace velk::platform
