// DOOR32.SYS, the drop file of the BBSes that hand the door an open line:
// eleven lines, the first two saying what the line is. The caller's record
// is built from it as from a DORINFO file alone; nothing is written back.
#include <string>
#include <vector>

#include "bbs/drop_lines.h"
#include "bbs/dropfiles.h"
#include "bbs/records.h"
#include "common/text.h"

namespace velk::bbs {

namespace {

constexpr size_t door32_lines = 11;

enum comm_type { local_line = 0, serial_line = 1, telnet_line = 2 };

// Line 10: 0 plain text, 1 ANSI, 2 AVATAR, 3 RIP (which speaks ANSI), 4 the
// best the door has.
void apply_emulation(const std::string& line) {
    const int32_t emulation = common::text_to_int(line);
    session().AnsiOn = false;
    turn_on_emulation(emulation >= 1 && emulation <= 4, emulation == 2 || emulation == 4);
}

}  // namespace

void read_door32(const std::string& name) {
    drop_text f = read_drop_file(name, "DOOR32.SYS", door32_lines);
    const std::vector<std::string>& l = f.l;

    exitinfo_image& d = session().d;
    caller_defaults();
    const int32_t comm = common::text_to_int(number_line(f, 1, "the line's type"));
    const std::string handle = common::trim(l[2]);
    session().ComPort = 0;
    d.Baud = 0;
    if (comm == telnet_line || comm == serial_line) d.Baud = remote_speed(number_line(f, 3, "the speed"));
    if (comm == telnet_line) {
        // The socket the BBS left open for the door; the port number itself
        // means nothing then. A handle that is no number (some BBSes write
        // -1) is kept as it is, so the line's opening can say what is wrong
        // with it rather than try a serial port.
        session().ComPort = 1;
        session().link = "telnet:fd:" + handle;
    } else if (comm == serial_line) {
        const int32_t port = common::text_to_int(handle);
        session().ComPort = static_cast<uint8_t>(port >= 0 && port <= 255 ? port : 0);
    }
    d.UserName.set(common::trim(l[6]));
    d.Handle.set(common::trim(l[7]));
    d.SecurityLevel = drop_number(number_line(f, 8, "the security level"));
    const uint16_t minutes = drop_number(number_line(f, 9, "the minutes left"));
    d.TimeLeft = minutes == 0 ? 1 : minutes;
    apply_emulation(number_line(f, 10, "the emulation"));
    session().NodeNumber = drop_node(common::text_to_int(number_line(f, 11, "the node")), 255);
    session().drop_source = drop_kind::door32;
    report_damage(f, door32_lines, d.UserName.empty() ? "line 6" : "");
}

}  // namespace velk::bbs
