// What the chat shows the sysop alone goes through the saved standard
// output: it reaches the local screen and never the caller.
#pragma once
#include <string>
#include <string_view>

#include "term/output.h"

namespace chat {

inline void local_write(std::string_view s) { term::local_write(s); }

// A line of its own on the local screen: a line end first unless the cursor
// already stands in column 1.
void local_message(std::string_view s);

// A line typed on the local keyboard with local echo, unsupervised.
std::string local_read_line();

// Writes to the door output (both screens) and processes it at once.
void put(std::string_view s);

// True when the caller's terminal can show a split screen.
bool caller_can_split();

}  // namespace chat
