// The capture file of the line chat: the sysop opens and closes it with
// Ctrl-A; it receives every finished line of the chat.
#pragma once
#include <string_view>

namespace velk::chat {

// Ctrl-A: closes an open capture (writing the line in progress) or asks for
// a file name and opens one.
void capture_toggle(std::string_view current_line);
// A finished line, when a capture file is open.
void capture_line(std::string_view line);

}  // namespace velk::chat
