// What the chat modes share: writing to both screens or to the sysop's
// alone, reading a line from the sysop, and what the caller's terminal can
// show.
#pragma once
#include <string>
#include <string_view>

#include "term/output.h"

namespace velk::chat {

// A typed chat line wraps at this many characters, one short of the screen
// width.
constexpr size_t wrap_width = 79;

// The sysop's screen only: through the saved standard output, never to the
// caller.
inline void local_write(std::string_view s) { term::local_write(s); }

// A line of its own on the local screen: a line end first unless the cursor
// already stands in column 1.
void local_message(std::string_view s);

// A line typed on the local keyboard with local echo, unsupervised.
std::string local_read_line();

// Writes to the door output (both screens) and processes it at once.
void put(std::string_view s);

// True when the caller's terminal program offers the EMSI chat.
bool caller_has_emsi_chat();
// True when the caller's terminal can show a split screen.
bool caller_can_split();

}  // namespace velk::chat
