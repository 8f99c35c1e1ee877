// What the chat modes share.
#include "chat/chat_io.h"

#include "common/text.h"
#include "bbs/records.h"
#include "pc/screen.h"
#include "pc/stdtext.h"
#include "term/terminal.h"

namespace velk::chat {

void local_message(std::string_view s) {
    if (platform::crt_where_x() != 1) local_write("\r\n");
    local_write(s);
}

std::string local_read_line() {
    // While the terminal device is installed, input comes from the one it saved.
    const platform::text_device& in =
        term::device().installed ? term::device().saved_input : platform::std_input;
    std::string line;
    // Without a read_line handler the result is an empty line, just as for a bare Enter.
    if (in.read_line) in.read_line(line);
    return line;
}

void put(std::string_view s) {
    term::write(s);
    // emsi_chat reads the cursor row right after a put, so nothing may stay buffered.
    term::term_flush_output();
}

bool caller_has_emsi_chat() {
    // Matches anywhere in the list and in either case, so "cht" counts too.
    return bbs::session().d.EmsiSession &&
           common::upper_text(bbs::session().d.EmsiCapabilities.str()).find("CHT") != std::string::npos;
}

bool caller_can_split() {
    return term::terminal().ansi || term::terminal().avatar || caller_has_emsi_chat();
}

}  // namespace velk::chat
