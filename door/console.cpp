/*
 * Connects the node's session to the console server: two callbacks supply the node's report and
 * take log lines, and both are set before listening starts so the first console finds them in
 * place. Opening and closing do nothing where the platform leaves those slots empty.
 */
#include "door/console.h"

#include <string>

#include "bbs/log.h"
#include "bbs/records.h"
#include "chat/chat.h"
#include "pc/pc.h"
#include "console/sysop_console.h"
#include "supervise/status.h"

namespace velk::door {

namespace {

// Reads the session and chat state afresh at each call, so r holds the values of that moment.
void describe(platform::node_report& r) {
    const auto& s = bbs::session();
    r.node = s.NodeNumber;
    r.caller = s.d.UserName.str();
    r.location = s.d.Location.str();
    r.minutes_left = s.d.TimeLeft;
    r.activity = s.activity;
    r.paging = supervise::paging_status() != 0;
    r.wants_chat = s.d.WantsChat != 0;
    r.ringing = chat::state().page_ringing;
    r.reason = chat::state().page_reason;
}

void log(const std::string& line) { bbs::log_line(line); }

}  // namespace

void console_open() {
    if (!platform::pc.console_listen) return;
    platform::console_door.report = describe;
    platform::console_door.log = log;
    const std::string dir = platform::console_directory(bbs::config().SystemDirectory);
    // An empty folder means no consoles and no log line; a failed listen is logged, with the
    // reason if there is one.
    if (dir.empty()) return;
    if (!platform::pc.console_listen(dir.c_str(), bbs::session().NodeNumber))
        bbs::log_line("No sysop console for this node: cannot listen in " + dir +
                      (platform::consoles.why.empty() ? "" : ": " + platform::consoles.why));
}

void console_close() {
    if (!platform::pc.console_close) return;
    // Must precede the close, which ends the consoles; true sends the frame even when none is due.
    if (platform::pc.present) platform::pc.present(true);  // the consoles see how the call ended
    platform::pc.console_close();
}

}  // namespace velk::door
