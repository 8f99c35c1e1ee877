// The BBS log and the activity file. Both are the BBS's, shared with the other
// nodes, so each line is written whole and the file closed again at once; a
// line that cannot be written is simply lost.
#include "common/log.h"

#include "common/text.h"
#include "door/records.h"
#include "platform/dosfile.h"

namespace common {

namespace {

// The same layout the BBS writes, so our lines stand among its own.
std::string log_layout(std::string_view text) {
    std::string line = "> ";
    if (door::config.c.LogStyle == 0) line += format_date(today_text(), 4).substr(0, 6) + " ";
    line += time_text(true, false) + " ";
    if (door::config.c.LogStyle == 0)
        line += "RA" + pad_left(int_to_text(door::session.NodeNumber), 2, '0') + " ";
    else
        line += " ";
    line += text;
    return line;
}

std::string activity_file_name() {
    std::string dir = add_backslash(door::config.c.SemaphorePath.str());
    if (dir.empty()) dir = door::config.SystemDirectory;
    return dir + "UserDoes." + int_to_text(door::session.NodeNumber);
}

}  // namespace

void log_line(std::string_view text) {
    std::string name = door::config.c.LogFileName.str();
    // Without a log file name there is no log; an empty DOS name would be
    // standard output, and the caller would read our log lines.
    if (trim(name).empty()) return;
    platform::text_file log;
    // Append, creating a missing log in the same step: a separate create
    // would truncate a line another node wrote in between.
    if (platform::text_append_or_create(log, name) != platform::io_ok) return;
    // One write for the whole line, so lines of other nodes never get in
    // between its pieces.
    platform::text_write_line(log, log_layout(text));
    platform::text_close(log);
}

void set_activity(std::string_view text) {
    if (door::config.c.MultiLine == 0) return;
    platform::text_file activity;
    if (platform::text_create(activity, activity_file_name()) != platform::io_ok) return;
    platform::text_write_line(activity, text.substr(0, 70));
    platform::text_close(activity);
}

void clear_activity() { platform::dos_erase(activity_file_name()); }

}  // namespace common
