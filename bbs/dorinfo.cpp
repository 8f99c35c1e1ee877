// DORINFO1.DEF: the COM port always, the whole caller when the BBS left no
// EXITINFO.BBS, the sysop's name when CONFIG.RA is missing; then the node
// number from the BBS's on-line list.
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "bbs/drop_lines.h"
#include "bbs/dropfiles.h"
#include "bbs/failure.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "posix/env.h"
#include "pc/halt.h"
#include "pc/stdtext.h"

namespace velk::bbs {

namespace {

constexpr size_t dorinfo_lines = 12;
constexpr size_t useron_record = 104;
constexpr size_t useron_node = 72;
constexpr size_t useron_records = 255;

// Lines are read as the BBS writes them; the two surnames get less room.
size_t line_width(size_t line) { return line == 3 || line == 8 ? 50 : 80; }

uint8_t digit_value(const std::string& s, size_t pos) {
    return pos < s.size() ? static_cast<uint8_t>(s[pos] - '0') : 0;
}

// The file the BBS named (in the DORINFO variable, or on the door's command
// line), and the node it says in the name or in DORNODE.
std::string dorinfo_name() {
    std::string var = platform::get_env("DORINFO");
    if (!session().drop_file.empty()) {
        var = drop_directory() + session().drop_file;
    } else if (var.empty() || config().ConfigLoaded) {
        return drop_directory() + "DorInfo1.Def";
    }
    const std::string name = common::trim(var);
    // The n of "...DORINFOn.DEF".
    session().NodeNumber = drop_node(name.size() >= 5 ? digit_value(name, name.size() - 5) : 0, 9);
    return name;
}

// Line 4, "COMn"; the digit is the port.
uint8_t port_of(drop_text& f) {
    const std::string& line = f.l[4];
    if (f.present >= 4 && (line.size() < 4 || line[3] < '0' || line[3] > '9'))
        f.faults.push_back("line 4 (the COM port) " + quoted(line) + " is not COMn");
    return digit_value(line, 3);
}

// A caller taken from DORINFO alone: everything it says, and sensible
// values for what it cannot say. Numbers too big for the record's fields
// are their largest value, and negative ones 0, as in the other drop files.
void apply_caller(drop_text& f) {
    const std::vector<std::string>& l = f.l;
    exitinfo_image& d = session().d;
    const std::string& speed = l[5];
    const size_t space = speed.find(' ');
    const std::string bps = space == std::string::npos ? std::string() : speed.substr(0, space);
    if (f.present >= 5) {
        const std::string fault = "line 5 (the speed) " + quoted(speed) + " ";
        if (!reads_as_number(space == std::string::npos ? speed : bps))
            f.faults.push_back(fault + "is not a number, read as 0");
        else if (space == std::string::npos && common::text_to_int(speed) != 0)
            f.faults.push_back(fault + "has no space after the number, read as 0 (a local call)");
    }
    d.Baud = drop_number(bps);
    d.WantsChat = l[6] == "1" ? 1 : 0;
    d.UserName.set(common::trim(l[7] + " " + l[8]));
    d.Location.set(l[9]);
    // ANSI stays on whatever the digit says; the digit gives the record's bit.
    const char graphics = l[10].empty() ? '\0' : l[10][0];
    turn_on_emulation(graphics == '1' || graphics == '3', graphics == '2' || graphics == '3');
    d.SecurityLevel = drop_number(number_line(f, 11, "the security level"));
    d.TimeLeft = drop_number(number_line(f, 12, "the minutes left"));
    caller_defaults();
}

// The node is wherever the BBS's on-line list last shows the caller's exact
// name. The list has a record for each node on line, and a node number
// fits a byte: what lies after the record of node 255 is no node's, and
// a broken list of any size costs no more than that to read.
void find_node() {
    platform::dos_file f;
    if (platform::dos_open(f, config().SystemDirectory + "UserOn.BBS",
                           platform::open_read | platform::share_deny_none) != platform::io_ok)
        return;
    const std::string name = session().d.UserName.str();
    uint8_t rec[useron_record];
    for (size_t n = 0; n < useron_records; ++n) {
        size_t got = 0;
        if (platform::dos_read(f, rec, sizeof rec, got) != platform::io_ok || got < sizeof rec) break;
        if (rec[0] == name.size() && std::memcmp(rec + 1, name.data(), name.size()) == 0)
            session().NodeNumber = rec[useron_node];
    }
}

}  // namespace

void read_dorinfo() {
    session().ComPort = 0;
    session().NodeNumber = 1;
    const std::string name = dorinfo_name();

    // With both EXITINFO.BBS and CONFIG.RA read, only the port is new.
    const bool port_only = session().ExitInfoLoaded && config().ConfigLoaded;
    std::string shown_as = name.substr(name.find_last_of("\\/:") + 1);
    for (char& c : shown_as) c = static_cast<char>(common::upper_char(static_cast<uint8_t>(c)));
    drop_text f;
    if (open_drop_text(f, name, shown_as, port_only ? 4 : dorinfo_lines, line_width)) {
        if (!session().ExitInfoLoaded) session().drop_source = drop_kind::dorinfo;

        session().ComPort = port_of(f);
        if (!config().ConfigLoaded) config().c.SysopName.set(common::trim(f.l[2] + " " + f.l[3]));
        if (!session().ExitInfoLoaded) apply_caller(f);
        // With EXITINFO.BBS read, the port and the sysop are all it gives.
        report_damage(f, session().ExitInfoLoaded ? 4 : dorinfo_lines,
                      session().ExitInfoLoaded || !session().d.UserName.empty() ? "" : "lines 7 and 8");
    } else if (!session().ExitInfoLoaded) {
        report_failure("No drop file: " + platform::dos_failure_text() + "; " +
                       (session().drop_file.empty() && name != drop_directory() + "DorInfo1.Def"
                            ? std::string("named by DORINFO")
                            : drop_file_origin()));
        platform::out_line("\xFE Error opening DORINFO?.DEF!");
        platform::out_line("\xFE TOVA requires either EXITINFO.BBS (RA) or DORINFO?.DEF!");
        platform::out("\a\a\a");
        platform::halt(0);
    }
    find_node();
}

}  // namespace velk::bbs
