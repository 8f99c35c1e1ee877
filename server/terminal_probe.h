// What the caller's terminal is: ANSI or plain, UTF-8 or CP437, and its
// size, from what its side told (telnet NAWS and terminal type, rlogin's
// terminal) and, where that leaves a doubt, from how it answers a request
// for the cursor's position.
#pragma once
#include <string>
#include <vector>

#include "server/caller_line.h"

namespace velk::server {

struct terminal_choice {
    bool ansi = false;
    bool utf8 = false;
    int rows = 0, columns = 0;   // 0: not known
    std::string type;
    bool answered = false;       // the terminal answered the probe
};

// The probe's bytes: the cursor's position after a character sent as UTF-8
// (column 2 on a UTF-8 terminal, 3 on one that shows it as two CP437
// characters), then at the far corner (the screen's size); the cursor goes
// back and the character is wiped.
extern const char* const terminal_probe_bytes;

struct cursor_report {
    int row = 0, column = 0;
};
// Takes the cursor-position reports (ESC [ row ; column R) out of bytes;
// what else the caller typed stays.
std::vector<cursor_report> take_cursor_reports(std::string& bytes);

// A terminal type that can only be plain text.
bool plain_terminal_type(const std::string& type);

terminal_choice find_terminal(caller_line& line, int probe_ms);

}  // namespace velk::server
