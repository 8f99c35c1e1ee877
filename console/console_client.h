// The console's end of the node sockets (velk-sysop): the nodes in use,
// their lines of the list, following them for pages, and attaching to one
// with the sysop's terminal. Only a door of this user or root is spoken to,
// in a folder checked as the door checks it, and no exchange with it waits
// for long: a door that is stopped, or that answers a byte at a time, is
// told apart from one that answers.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/node_folder.h"

namespace velk::platform {

// A door that runs answers a request, and finishes a message it began,
// within this.
constexpr int answer_ms = 2000;

// Text from a door as it may be printed on the sysop's terminal outside the
// screen frames: valid UTF-8 of printable characters stays, every other
// byte (control bytes, DEL, C1 controls, broken sequences) shows as its
// glyph of code page 437, so nothing a door says can drive the terminal.
std::string printable(std::string_view text);

// Node numbers that have a socket in the folder, ascending; false (and
// why) when the folder cannot be listed.
bool console_nodes(const node_folder& f, std::vector<int>& nodes, std::string& why);
// The node's line of the list and its door's process id; gone when its
// socket is one a door left as it ended; failed (and why, printable) when
// the door there does not answer as one of ours.
enum class answer { line, gone, failed };
answer console_query(const node_folder& f, int node, std::string& line, pid_t& pid, std::string& why);
// Follows every node of the folder, those that start later too, and hands
// each line that changed to on_report until it returns true; returns that
// line's node, or 0 on SIGTERM, SIGHUP or SIGINT. A folder that is not
// there yet is waited for; -1 (and why) when the folder is refused.
int console_follow(const std::string& dir, bool (*on_report)(const std::string& line), std::string& why);

// The sysop's terminal keys that the console keeps for itself.
constexpr char detach_key = 0x1D;        // Ctrl-]
constexpr char scroll_lock_key = 0x1C;   // Ctrl-backslash: Scroll Lock on or off
// Attaches the sysop's terminal (standard input and output) to node: its
// screen drawn there, the keys sent to it, until the detach key or the end
// of the call. Returns the exit status for the program; messages (printable)
// go to err. Nothing is drawn before the door has taken the console.
int console_attach(const node_folder& f, int node, std::string& err);

// What an attached console knows of the call from the door's messages.
struct attach_view {
    int node = 0;
    bool control = false;
    bool scroll_lock = false;
};
enum class door_news { more, closing, garbage };
// Takes the door's whole messages off the front of buf (console_attach's
// part after the socket is read): the screens' bytes, and the console's
// own line where a screen is new or the role changes, are appended to
// to_terminal; closing (an error message) or garbage says why (printable).
door_news attach_take(attach_view& a, std::string& buf, std::string& to_terminal, std::string& why);

}  // namespace velk::platform
