// The console's end of the node sockets (velk-sysop): the nodes in use,
// their lines of the list, following them for pages, and attaching to one
// with the sysop's terminal.
#pragma once
#include <string>
#include <vector>

namespace velk::platform {

// Node numbers that have a socket in dir, ascending.
std::vector<int> console_nodes(const std::string& dir);
// The node's line of the list; false (and why) when no door answers.
bool console_query(const std::string& dir, int node, std::string& line, std::string& error);
// Follows every node of dir, those that start later too, and hands each
// line that changed to on_report until it returns true; returns that
// line's node, or 0 on SIGTERM, SIGHUP or SIGINT.
int console_follow(const std::string& dir, bool (*on_report)(const std::string& line));

// The sysop's terminal keys that the console keeps for itself.
constexpr char detach_key = 0x1D;        // Ctrl-]
constexpr char scroll_lock_key = 0x1C;   // Ctrl-backslash: Scroll Lock on or off
// Attaches the sysop's terminal (standard input and output) to node: its
// screen drawn there, the keys sent to it, until the detach key or the end
// of the call. Returns the exit status for the program; messages go to err.
int console_attach(const std::string& dir, int node, std::string& err);

// What an attached console knows of the call from the door's messages.
struct attach_view {
    int node = 0;
    bool control = false;
    bool scroll_lock = false;
    bool known = false;      // the door said which role we have
};
enum class door_news { more, closing, garbage };
// Takes the door's whole messages off the front of buf (console_attach's
// part after the socket is read): the screens' bytes, and the console's
// own line where a screen is new or the role known, are appended to
// to_terminal; closing (an error message) or garbage says why.
door_news attach_take(attach_view& a, std::string& buf, std::string& to_terminal, std::string& why);

}  // namespace velk::platform
