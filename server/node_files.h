// A node's directory and the drop files in it, written from the caller's
// record before the door starts and read back after it ends.
#pragma once
#include <optional>
#include <string>
#include <sys/types.h>

#include "bbs/records.h"
#include "server/config.h"
#include "server/store.h"
#include "server/terminal_probe.h"

namespace velk::server {

struct node_call {
    int node = 1;
    std::string dir;             // the node's directory, ends with "/"
    const user_record* user = nullptr;
    terminal_choice terminal;
    int minutes_left = 1;
    int door_handle = 3;         // the socket's number in the door
    std::string bbs_name, sysop_name;
};

// The caller's EXITINFO.BBS image.
bbs::exitinfo_image exitinfo_for(const node_call& c);

// A fresh directory (a leftover of a node that died is removed first) with
// DOOR32.SYS, EXITINFO.BBS, DORINFO1.DEF and the on-line list USERON.BBS; owned by owner when it is
// given (the doors' user, for a server started as root). False with the
// reason.
bool make_node_directory(const node_call& c, std::optional<std::pair<uid_t, gid_t>> owner, std::string& error);
// EXITINFO.BBS as the door left it; nullopt with the reason when it is
// missing, not a plain file or not whole.
std::optional<bbs::exitinfo_image> read_back_exitinfo(const std::string& dir, std::string& error);
void remove_node_directory(const std::string& dir);

// The name {drop} gives on a door's command line.
const char* drop_file_name(drop_choice d);

}  // namespace velk::server
