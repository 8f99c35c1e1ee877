// The sysop's consoles that attach to a running door over a Unix-domain
// socket (velk-sysop, docs/sysop.md). An attached console is one more
// sysop terminal: it gets the local screen through the renderer and its
// keys go through the local key decoder. One console controls the node;
// those that come while it is there watch only.
#pragma once
#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "console/console_protocol.h"
#include "console/node_folder.h"
#include "posix/render.h"
#include "posix/unique_fd.h"

namespace velk::platform {

// What the door above tells the consoles: the node's line of the list, and
// where a refused console is logged.
struct console_door_slots {
    void (*report)(node_report& r) = nullptr;
    void (*log)(const std::string& line) = nullptr;
};
extern console_door_slots console_door;

struct console_client {
    enum class role { hello, control, watch, follow };
    unique_fd fd;                             // empty once the console is dropped
    role kind = role::hello;
    std::string in, out;                      // not yet taken, not yet sent
    std::unique_ptr<renderer_state> screen;   // what its terminal shows
    int cols = screen_cols, rows = screen_rows;
    bool scroll_lock = false;
    std::string last_report;                  // what a follower was last sent
};

constexpr size_t console_max_clients = 8;

struct console_server_state {
    unique_fd listener;
    node_folder folder;                       // where the listener's socket is
    std::string name;                         // the socket's name in it
    std::string why;                          // why the door does not listen
    std::vector<console_client> clients;
    uint64_t reported_us = 0;                 // when followers were last looked after
};
extern console_server_state consoles;

// The pc slots: listen in dir for node's consoles (false, and why in
// consoles.why, when the folder is refused, the socket cannot be made, or
// a live door holds it); close them all at the end.
bool console_listen(const char* dir, int node);
void console_close();

// The wait's descriptors: the listening socket, and those of the consoles
// that are there. Returns how many it put at fds (room for 1 + max clients).
size_t console_wait_fds(pollfd* fds);
// After the wait on the n descriptors console_wait_fds put at fds: new
// consoles, their messages, what is left to send.
void console_serve(const pollfd* fds, size_t n);
// Takes what the consoles sent without waiting (keys go to the keyboard,
// while it has room; one read of each console at a time).
void console_take_input();

// Does what the whole messages at the front of c.in ask (the part of
// console_take_input after the socket is read); anything out of place drops
// the console, leaving its fd empty.
void console_take_messages(console_client& c);

bool console_controls();        // a console is the sysop's keyboard now
bool console_scroll_lock();     // the controlling console's Scroll Lock
// The speaker's tone as the consoles' bell, once per tone.
void console_ring();
// Frames for the consoles that show the screen (when one is due, or now
// with force), with a bell when one was rung.
void console_present(bool force, bool bell);

}  // namespace velk::platform
