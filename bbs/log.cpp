// The BBS log and the activity file. Both are the BBS's, shared with the other
// nodes, so each line is written whole and the file closed again at once; a
// line that cannot be written is lost, and the sysop hears why.
#include "bbs/log.h"

#include "bbs/date_format.h"
#include "bbs/failure.h"
#include "bbs/records.h"
#include "common/text.h"
#include "posix/dosfile.h"
#include "posix/report.h"

namespace velk::bbs {

using common::add_backslash;
using common::int_to_text;
using common::pad_left;

namespace {

// The same layout the BBS writes, so our lines stand among its own.
std::string log_layout(std::string_view text) {
    std::string line = "> ";
    if (config().c.LogStyle == 0) line += format_date(common::today_text(), 4).substr(0, 6) + " ";
    line += common::time_text(true, false) + " ";
    if (config().c.LogStyle == 0)
        line += "RA" + pad_left(int_to_text(session().NodeNumber), 2, '0') + " ";
    else
        line += " ";
    line += text;
    return line;
}

std::string activity_file_name() {
    std::string dir = add_backslash(config().c.SemaphorePath.str());
    if (dir.empty()) dir = config().SystemDirectory;
    return dir + "UserDoes." + int_to_text(session().NodeNumber);
}

// True the first time a file fails for this reason; the next failure for
// another reason is news again.
bool news(std::string& told) {
    const std::string why = platform::dos_failure_text();
    if (why == told) return false;
    told = why;
    return true;
}

}  // namespace

void log_line(std::string_view text) {
    std::string name = config().c.LogFileName.str();
    // Without a log file name there is no log; an empty DOS name would be
    // standard output, and the caller would read our log lines.
    if (common::trim(name).empty()) return;
    platform::text_file log;
    // Append, creating a missing log in the same step: a separate create
    // would truncate a line another node wrote in between.
    if (platform::text_append_or_create(log, name) != platform::io_ok) {
        // Not through report_failure: that would log it.
        if (news(log_record().log_refused))
            platform::report_to_sysop("The log is not written: " + platform::dos_failure_text(), session().line);
        return;
    }
    // One write for the whole line, so lines of other nodes never get in
    // between its pieces.
    platform::text_write_line(log, log_layout(text));
}

void set_activity(std::string_view text) {
    session().activity = text.substr(0, 70);
    if (config().c.MultiLine == 0) return;
    platform::text_file activity;
    if (platform::text_create(activity, activity_file_name()) != platform::io_ok) {
        if (news(log_record().activity_refused))
            report_failure("The activity file is not written: " + platform::dos_failure_text());
        return;
    }
    platform::text_write_line(activity, text.substr(0, 70));
}

void clear_activity() { platform::dos_erase(activity_file_name()); }

}  // namespace velk::bbs
