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
constexpr size_t doorsys_first_form = 31;  // a shorter file is cut short

std::string upper_trimmed(const std::string& s) {
    std::string out = common::trim(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Line 1, "COMn:"; COM0: is a local session, and so is anything else.
uint8_t port_of(drop_text& f) {
    const std::string p = upper_trimmed(f.l[1]);
    const size_t colon = p.find(':');
    const std::string number = p.starts_with("COM") ? p.substr(3, colon == std::string::npos ? colon : colon - 3) : "";
    if (!all_digits(number)) {
        if (f.present >= 1) f.faults.push_back("line 1 (the COM port) " + quoted(f.l[1]) + " is not COMn:, read as COM0:");
        return 0;
    }
    const int32_t n = common::text_to_int(number);
    return static_cast<uint8_t>(n >= 0 && n <= 255 ? n : 0);
}

bool is_time(const std::string& t) {
    return t.size() == 5 && t[2] == ':' && all_digits(t.substr(0, 2)) && all_digits(t.substr(3));
}

}  // namespace

void read_doorsys(const std::string& name) {
    drop_text f = read_drop_file(name, "DOOR.SYS", doorsys_lines);
    const std::vector<std::string>& l = f.l;

    exitinfo_image& d = session().d;
    caller_defaults();
    session().ComPort = port_of(f);
    d.Baud = session().ComPort == 0 ? 0 : remote_speed(number_line(f, 2, "the speed"));
    session().NodeNumber = drop_node(common::text_to_int(number_line(f, 4, "the node")), 255);
    d.UserName.set(common::trim(l[10]));
    d.Location.set(common::trim(l[11]));
    d.VoicePhone.set(common::trim(l[12]));
    d.DataPhone.set(common::trim(l[13]));
    d.SecurityLevel = drop_number(number_line(f, 15, "the security level"));
    d.TimesCalled = drop_number(number_line(f, 16, "the times called"));
    d.LastDate.set(drop_date(l[17]));
    const uint16_t minutes = drop_number(number_line(f, 19, "the minutes left"));
    d.TimeLeft = minutes == 0 ? 1 : minutes;
    // GR and RIP callers have ANSI; NG and 7E ones plain text.
    const std::string graphics = upper_trimmed(l[20]);
    session().AnsiOn = false;
    turn_on_emulation(graphics == "GR" || graphics == "RIP", false);
    if (const uint16_t length = drop_number(number_line(f, 21, "the screen length")); length != 0) d.ScreenLength = length;
    d.UploadFiles = drop_number(number_line(f, 28, "the uploads"));
    d.DownloadFiles = drop_number(number_line(f, 29, "the downloads"));

    // The later form; its lines are empty in the first.
    d.BirthDate.set(drop_date(l[32]));
    if (!config().ConfigLoaded && !common::trim(l[35]).empty()) config().c.SysopName.set(common::trim(l[35]));
    d.Handle.set(common::trim(l[36]));
    if (const std::string event = common::trim(l[37]); is_time(event)) {
        d.EventStatus = 1;
        d.EventTime.set(event);
    }
    if (const std::string last = common::trim(l[45]); is_time(last)) d.LastTime.set(last);
    d.UploadKB = drop_number(number_line(f, 48, "the kilobytes up"));
    d.DownloadKB = drop_number(number_line(f, 49, "the kilobytes down"));
    d.Comment.set(common::trim(l[50]));
    d.MsgsPosted = drop_number(number_line(f, 52, "the messages posted"));
    session().drop_source = drop_kind::doorsys;
    report_damage(f, doorsys_first_form, d.UserName.empty() ? "line 10" : "");
}

}  // namespace velk::bbs
