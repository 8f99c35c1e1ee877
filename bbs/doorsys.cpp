// DOOR.SYS: 31 lines in its first form, 52 in the later one, which adds the
// birth date, the sysop, the handle, the event and the caller's totals. The
// caller's record is built from it as from a DORINFO file alone; nothing is
// written back.
#include <string>
#include <vector>

#include "bbs/drop_lines.h"
#include "bbs/dropfiles.h"
#include "bbs/records.h"
#include "common/text.h"

namespace velk::bbs {

namespace {

constexpr size_t doorsys_lines = 52;

std::string upper_trimmed(const std::string& s) {
    std::string out = common::trim(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Line 1, "COMn:"; COM0: is a local session.
uint8_t port_of(const std::string& line) {
    const std::string p = upper_trimmed(line);
    if (!p.starts_with("COM")) return 0;
    const size_t colon = p.find(':');
    const int32_t n = common::text_to_int(p.substr(3, colon == std::string::npos ? colon : colon - 3));
    return static_cast<uint8_t>(n >= 0 && n <= 255 ? n : 0);
}

bool is_time(const std::string& t) {
    return t.size() == 5 && t[2] == ':' && all_digits(t.substr(0, 2)) && all_digits(t.substr(3));
}

}  // namespace

void read_doorsys(const std::string& name) {
    const std::vector<std::string> l = read_drop_file(name, "DOOR.SYS", doorsys_lines);

    exitinfo_image& d = session().d;
    caller_defaults();
    session().ComPort = port_of(l[1]);
    d.Baud = session().ComPort == 0 ? 0 : remote_speed(l[2]);
    session().NodeNumber = drop_node(common::text_to_int(l[4]), 255);
    d.UserName.set(common::trim(l[10]));
    d.Location.set(common::trim(l[11]));
    d.VoicePhone.set(common::trim(l[12]));
    d.DataPhone.set(common::trim(l[13]));
    d.SecurityLevel = drop_number(l[15]);
    d.TimesCalled = drop_number(l[16]);
    d.LastDate.set(drop_date(l[17]));
    const uint16_t minutes = drop_number(l[19]);
    d.TimeLeft = minutes == 0 ? 1 : minutes;
    // GR and RIP callers have ANSI; NG and 7E ones plain text.
    const std::string graphics = upper_trimmed(l[20]);
    session().AnsiOn = false;
    turn_on_emulation(graphics == "GR" || graphics == "RIP", false);
    if (const uint16_t length = drop_number(l[21]); length != 0) d.ScreenLength = length;
    d.UploadFiles = drop_number(l[28]);
    d.DownloadFiles = drop_number(l[29]);

    // The later form; its lines are empty in the first.
    d.BirthDate.set(drop_date(l[32]));
    if (!config().ConfigLoaded && !common::trim(l[35]).empty()) config().c.SysopName.set(common::trim(l[35]));
    d.Handle.set(common::trim(l[36]));
    if (const std::string event = common::trim(l[37]); is_time(event)) {
        d.EventStatus = 1;
        d.EventTime.set(event);
    }
    if (const std::string last = common::trim(l[45]); is_time(last)) d.LastTime.set(last);
    d.UploadKB = drop_number(l[48]);
    d.DownloadKB = drop_number(l[49]);
    d.Comment.set(common::trim(l[50]));
    d.MsgsPosted = drop_number(l[52]);
    session().drop_source = drop_kind::doorsys;
}

}  // namespace velk::bbs
