// The capture file: its messages are for the sysop alone, so they go to the
// local screen only, each on a line of its own.
#include "chat/capture.h"

#include <string>

#include "chat/chat.h"
#include "chat/chat_io.h"
#include "common/text.h"
#include "bbs/date_format.h"
#include "bbs/records.h"
#include "posix/dosfile.h"

namespace velk::chat {

namespace {

void sysop_note(std::string_view text) {
    local_message(text);
    local_write("\r\n");
}

// Runs for an appended file as well as a new one, so every opening in the same file begins with a
// blank line and its own header.
void write_header() {
    platform::text_file& f = state().capture;
    platform::text_write_line(f, "");
    platform::text_write_line(f, "\xFE Logfile opened at " + common::time_text(true, false) +
                                     " on " + bbs::format_date(common::today_text(), 4));
    platform::text_write_line(f, "\xFE Chatting with user: " + bbs::session().d.UserName.str());
    platform::text_write_line(f, common::char_string(196, 79));
}

void open_capture() {
    local_message("\xFE Logfilename: ");
    std::string name = common::trim(local_read_line());
    // The name is trimmed first, so an answer of blanks alone also cancels.
    if (name.empty()) {
        sysop_note("\xFE CANCELED");
        return;
    }
    // Append is tried first so that an existing file keeps its contents; create runs only when
    // append fails.
    if (platform::text_append(state().capture, name) == platform::io_ok) {
        sysop_note("\xFE Appending to existing logfile.");
    } else if (platform::text_create(state().capture, name) == platform::io_ok) {
        sysop_note("\xFE Logfile created.");
    } else {
        sysop_note("\xFE Error creating file.");
        sysop_note("\xFE " + platform::dos_failure_text());
        return;
    }
    // Set only once a file is open, because capture_line and capture_toggle go by this flag alone.
    // After a cancel or an error it stays false, and the next toggle asks for a name again.
    state().capture_open = true;
    write_header();
}

}  // namespace

void capture_toggle(std::string_view current_line) {
    if (!state().capture_open) {
        open_capture();
        return;
    }
    sysop_note("\xFE Logfile closed.");
    // The unfinished line must go in before the close, as capture_line would drop it afterwards.
    platform::text_write_line(state().capture, current_line);
    platform::text_close(state().capture);
    state().capture_open = false;
}

void capture_line(std::string_view line) {
    if (state().capture_open) platform::text_write_line(state().capture, line);
}

}  // namespace velk::chat
