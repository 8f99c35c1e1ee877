/*
 * Works out what the caller's terminal can do, starting from the facts its line already holds and
 * then, unless the type is plain or the probe time is 0, by sending a probe. Replies are read
 * until two reports have come, the time is up or the line is gone. Other input is gathered on the
 * way and put back on the line.
 */
#include "server/terminal_probe.h"

#include <chrono>

namespace velk::server {

// The literal is split after \x1b because a hex escape would take the following 7 or 8 as another
// digit.
const char* const terminal_probe_bytes = "\x1b" "7\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n\x1b" "8\r  \r";

std::vector<cursor_report> take_cursor_reports(std::string& bytes) {
    std::vector<cursor_report> found;
    size_t at = 0;
    while ((at = bytes.find("\x1b[", at)) != std::string::npos) {
        size_t i = at + 2;
        int values[2] = {0, 0};
        int which = 0;
        bool ok = true;
        for (; i < bytes.size() && bytes[i] != 'R'; ++i) {
            const char c = bytes[i];
            // The test before multiplying bounds a value at 99999 (9999 * 10 + 9), so int cannot
            // overflow; a further digit rejects the sequence.
            if (c >= '0' && c <= '9' && values[which] < 10000) values[which] = values[which] * 10 + (c - '0');
            else if (c == ';' && which == 0) which = 1;
            else { ok = false; break; }
        }
        if (ok && i < bytes.size() && which == 1) {
            found.push_back({values[0], values[1]});
            bytes.erase(at, i + 1 - at);
        } else {
            // Only the two opening bytes are skipped, so a report starting inside a rejected
            // sequence is still found.
            at += 2;
        }
    }
    return found;
}

bool plain_terminal_type(const std::string& type) {
    return type == "dumb" || type == "tty" || type == "glass" || type == "unknown" || type == "network";
}

terminal_choice find_terminal(caller_line& line, int probe_ms) {
    const terminal_facts told = line.facts();
    terminal_choice t;
    t.type = told.type;
    t.rows = told.rows;
    t.columns = told.columns;
    t.ansi = !told.type.empty() && !plain_terminal_type(told.type);
    // A terminal that says it is plain is not sent escape sequences at all.
    if ((!told.type.empty() && !t.ansi) || probe_ms == 0) return t;

    line.send(terminal_probe_bytes);
    using steady = std::chrono::steady_clock;
    const auto end = steady::now() + std::chrono::milliseconds(probe_ms);
    std::string got, typed;
    std::vector<cursor_report> reports;
    while (reports.size() < 2) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
        if (left <= 0 || line.receive(got, static_cast<int>(left)) == caller_line::result::gone) break;
        for (const cursor_report& r : take_cursor_reports(got)) reports.push_back(r);
        // An unfinished report stays in got for the next read.
        const size_t esc = got.rfind('\x1b');
        // With "ab" ESC "[12" read, "ab" moves to typed and ESC "[12" waits; without an ESC
        // everything moves.
        typed += got.substr(0, esc);
        got = esc == std::string::npos ? std::string() : got.substr(esc);
    }
    line.put_back(typed + got);
    if (reports.empty()) return t;
    t.answered = true;
    t.ansi = true;
    t.utf8 = reports[0].column == 2;
    if (reports.size() == 2 && t.rows == 0 && reports[1].row > 1 && reports[1].column > 1) {
        t.rows = reports[1].row;
        t.columns = reports[1].column;
    }
    return t;
}

}  // namespace velk::server
