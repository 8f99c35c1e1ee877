/*
 * Opens and checks the folder of the node sockets, and names the sockets inside it. Ownership and
 * mode are read from the open descriptor, and socket addresses lead through that same descriptor,
 * so it must stay open for as long as an address is used.
 */
#include "console/node_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velk::platform {

namespace {

bool refuse(std::string& why, int& error, int e, std::string text) {
    why = std::move(text);
    error = e;
    return false;
}

}  // namespace

bool open_node_folder(const std::string& path, folder_use use, node_folder& f, std::string& why, int& error) {
    // Closes a folder opened earlier; after a refusal f.fd is therefore invalid.
    f.fd.reset();
    f.path = path;
    error = 0;
    if (path.empty()) return refuse(why, error, ENOENT, "is not named");
    // A folder made here gets this user's owner-only mode; one that comes
    // meanwhile from elsewhere is checked like any other.
    if (use == folder_use::listen && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(why, error, errno, std::string("cannot be made: ") + std::strerror(errno));
    unique_fd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        // Kept because lstat may overwrite errno.
        const int e = errno;
        struct stat st;
        // Both errors can mean a link here, so lstat tells it from a plain file, for the message
        // only.
        if ((e == ELOOP || e == ENOTDIR) && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return refuse(why, error, e, "is a symbolic link");
        if (e == ENOTDIR) return refuse(why, error, e, "is not a folder");
        if (e == ENOENT) return refuse(why, error, e, "does not exist");
        return refuse(why, error, e, std::string("cannot be opened: ") + std::strerror(e));
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return refuse(why, error, errno, std::string("cannot be looked at: ") + std::strerror(errno));
    const bool root_looks = use == folder_use::look && geteuid() == 0;
    if (st.st_uid != geteuid() && st.st_uid != 0 && !root_looks)
        return refuse(why, error, EPERM, "belongs to user " + std::to_string(st.st_uid) + ", not to this user or root");
    // Mode 0755 passes, 0775 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
    {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return refuse(why, error, EPERM, std::string("may be written by other users (mode ") + mode + ")");
    }
    // Limited to this user's own folder, so one of root's keeps its mode: 0755 becomes 0700 here.
    if (use == folder_use::listen && st.st_uid == geteuid() && (st.st_mode & 077)) (void)fchmod(fd.get(), 0700);
    f.fd = std::move(fd);
    f.owner = st.st_uid;
    return true;
}

std::string node_socket_name(int node) { return "node" + std::to_string(node) + ".sock"; }

std::string node_socket_address(const node_folder& f, int node) {
    // Descriptor 7 and node 2 give /proc/self/fd/7/node2.sock. It holds in this process only, and
    // its length does not depend on the folder's path.
    return "/proc/self/fd/" + std::to_string(f.fd.get()) + "/" + node_socket_name(node);
}

}  // namespace velk::platform
