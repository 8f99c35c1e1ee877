// What the text drop files have in common: numbered lines, and the way
// their values go into the session record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "posix/dosfile.h"

namespace velk::bbs {

// A text drop file as read: its lines, and what was wrong with it, which
// the sysop learns in one line.
struct drop_text {
    std::string shown_as;             // "DOOR.SYS"
    std::string host_path;            // the file as the host names it
    std::vector<std::string> l;       // lines 1 to count (index 0 stays empty); missing lines are empty
    size_t present = 0;               // how many of those lines the file holds
    std::vector<std::string> faults;  // what was wrong, in the sysop's words
};

// Lines 1 to count of a text drop file, as open_drop_text gives them. A
// file that does not open ends the door, as a missing EXITINFO.BBS does:
// there is no caller without it.
drop_text read_drop_file(const std::string& name, std::string_view shown_as, size_t count);
// Lines 1 to count; lines past the end of the file are empty. width(n) is
// the room line n gets (80 without it); the rest of a longer line is
// skipped. False when the file does not open.
bool open_drop_text(drop_text& f, const std::string& name, std::string_view shown_as, size_t count,
                    size_t (*width)(size_t line) = nullptr);
// Line n, noted as a fault when the file has that line but it holds no
// number; what says what the number is.
const std::string& number_line(drop_text& f, size_t n, std::string_view what);
// Tells the sysop (the log and standard error) in one line what was wrong
// with the file: fewer lines than the needed ones, and its faults. A file
// that names no caller cannot start a call; no_caller then says where the
// name should have been, and the door ends here as without a drop file.
void report_damage(const drop_text& f, size_t needed, std::string_view no_caller = {});

// A line of the file as a fault quotes it: in double quotes, its control
// bytes (C0, DEL and C1) as "?", so that neither the log nor the sysop's
// terminal takes them for commands.
std::string quoted(std::string_view line);
// What text_to_int takes for a number, 0 included.
bool reads_as_number(std::string_view text);
// Only decimal digits, and at least one.
bool all_digits(std::string_view s);
// A number of the file as a 16-bit field holds it: not a number or negative
// is 0, too big is 65535.
uint16_t drop_number(std::string_view text);
// The speed of a line the file says is remote. The record's 0 means a
// local session, so a remote line that gives no speed counts as 38400 bps,
// what telnet BBSes report.
uint16_t remote_speed(std::string_view text);
// A date of the file (MM-DD-YY or MM/DD/YY, with two or four digits of the
// year) as the record keeps dates, MM-DD-YY. Anything else is kept as it is
// and shows as an invalid date.
std::string drop_date(std::string_view text);
// The node the file names, unless the DORNODE setting names another; a node
// that is not 1 to highest is 1.
uint8_t drop_node(int32_t named, int32_t highest);
// Turns ANSI and AVATAR on for the caller (in the record's bits as well);
// neither is turned off.
void turn_on_emulation(bool ansi, bool avatar);
// The options the BBS gives a caller by default, for the files that cannot
// say them: clear-screen codes among them, the first language and date
// format, a 23-line screen.
void caller_defaults();

}  // namespace velk::bbs
