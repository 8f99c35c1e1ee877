// The folder of the node sockets, as the door and velk-sysop both open it:
// through a descriptor taken without following a link, so that the folder
// that was checked is the one every socket is made in, looked for and
// connected to, whatever is renamed or planted beside it afterwards.
#pragma once
#include <sys/types.h>

#include <string>

#include "posix/unique_fd.h"

namespace velk::platform {

struct node_folder {
    unique_fd fd;
    std::string path;   // as named, for messages
    uid_t owner = 0;    // the folder's: only this user (and root) can have made a socket in it
};

enum class folder_use { listen, look };

// Opens path as the nodes' folder. It must be a directory (not a link to
// one), owned by this user or root, and writable by nobody else, or a user
// who can write there could swap a door's socket for a listener of his own.
// To listen, a folder that is not there is made (0700) and one of this
// user's that others may read is closed to them. Root, to look, takes a
// folder of any one user (a door server's doors run as a user of their
// own), still writable by nobody else. False, with why (a
// sentence to follow the path) and errno's value in error, otherwise.
bool open_node_folder(const std::string& path, folder_use use, node_folder& f, std::string& why, int& error);

// The address of node's socket inside the opened folder (through the
// descriptor, so the folder's name is not looked up again), and the
// socket's name in it.
std::string node_socket_address(const node_folder& f, int node);
std::string node_socket_name(int node);

}  // namespace velk::platform
