// The caller as the drop file gave it, and what the door changes of the
// record that goes back to the BBS.
#include <velk/door.h>

#include <algorithm>

#include "bbs/records.h"
#include "bbs/sysconfig.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/terminal.h"

namespace velk::kit {

caller_info caller() {
    const bbs::session_record& s = bbs::session();
    const term::caller_terminal& t = term::terminal();
    caller_info c;
    c.name = s.d.UserName.str();
    c.handle = s.d.Handle.str();
    c.location = s.d.Location.str();
    c.security = s.d.SecurityLevel;
    c.minutes_left = s.d.TimeLeft;
    c.terminal = t.avatar ? emulation::avatar : t.ansi ? emulation::ansi : emulation::plain;
    c.utf8 = t.utf8;
    if (t.screen_length > 0) c.screen_rows = t.screen_length;
    c.local = t.local;
    return c;
}

void add_minutes(int n) {
    const int left = bbs::session().d.TimeLeft;
    // The record holds 0 to 65535 minutes.
    n = std::clamp(n, -left, 0xFFFF - left);
    while (n != 0) {
        const int16_t step = static_cast<int16_t>(std::clamp(n, -0x7FFF, 0x7FFF));
        supervise::adjust_time(step);
        n -= step;
    }
    supervise::status_draw(static_cast<uint8_t>(supervise::status().current_page + 10));
}

void set_security(int level) {
    bbs::apply_limits(static_cast<uint16_t>(std::clamp(level, 0, 65000)));
    supervise::status_draw(static_cast<uint8_t>(supervise::status().current_page + 10));
}

}  // namespace velk::kit
