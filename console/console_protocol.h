// What a sysop console and a door say to each other over the node's socket
// (docs/sysop.md): messages of one type byte, a 4-byte big-endian length
// and the payload. Both sides of the conversation use this one file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::platform {

inline constexpr std::string_view console_version = "1";

// Console to door.
constexpr char msg_hello = 'H';     // "1 attach", "1 list" or "1 follow"; door's answer "1 control" / "1 watch"
constexpr char msg_keys = 'K';      // bytes as the sysop's terminal sends them
constexpr char msg_scroll = 'L';    // "1" or "0": the Scroll Lock state
constexpr char msg_size = 'W';      // "cols rows" of the console's screen
// Door to console.
constexpr char msg_screen = 'S';    // terminal output: a frame of the local screen, or a bell
constexpr char msg_report = 'N';    // one node's line of the list
constexpr char msg_error = 'E';     // why the door closes the connection

// The largest payload a door takes from a console; anything bigger is garbage.
constexpr size_t console_max_in = 4096;
// The largest a console takes from a door (a whole frame is far smaller).
constexpr size_t console_max_out = 1 << 20;

void append_message(std::string& out, char type, std::string_view payload);

enum class take { message, incomplete, garbage };
// Takes the first whole message off the front of buf.
take take_message(std::string& buf, size_t max_payload, char& type, std::string& payload);

// The folder of the node sockets: VELK_SYSOP_DIR when set, else "velk" in
// the BBS's system directory (a DOS or host path, through the drive map).
// Empty without either, or when the path cannot be resolved.
std::string console_directory(std::string_view system_directory);

// A node's line of the list: tab-separated name=value fields, UTF-8, with
// every byte of the PC's texts shown as its glyph, so no control byte (a
// display code's backquote included) does more than show itself.
struct node_report {
    int node = 0;
    std::string caller, location, activity, reason;  // code page 437
    int minutes_left = 0;
    bool paging = false;       // the sysop can be paged now
    bool wants_chat = false;
    bool ringing = false;      // the page tune is playing
    bool console = false;      // a console controls the node
};
std::string report_line(const node_report& r);
// A field of a report line, empty when absent.
std::string report_field(std::string_view line, std::string_view name);

}  // namespace velk::platform
