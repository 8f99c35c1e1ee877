// The line chat: both sides type into one running text, the sysop in light
// red and the caller in cyan; works on any terminal.
#include <string>

#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_io.h"
#include "supervise/keys.h"

namespace velk::chat {

namespace {

bool printable(uint8_t c) { return (c >= 32 && c <= 126 && c != '`') || c >= 128; }

bool breaks_word(char c) { return c == ' ' || c == '-'; }

// The line is full: end it and carry its last word (after the last space or
// "-") over to the next line, so no word is split.
void wrap(std::string& line) {
    std::string carried;
    if (line.find_first_of(" -") != std::string::npos) {
        while (!breaks_word(line.back())) {
            put("\b \b");
            carried.insert(carried.begin(), line.back());
            line.pop_back();
        }
    }
    put("\r\n");
    capture_line(line);
    put(carried);
    line = carried;
}

}  // namespace

uint8_t line_chat() {
    put("\r\n\r\n" + chat::state().chat_start_text + "\r\n");
    local_write("\xFE Press ^A for capture, or ^S for splitscreen chat.\r\n");
    bool previous_local = true;
    put("`a12:");

    std::string line;
    uint8_t result;
    for (;;) {
        uint8_t c = supervise::key_get();
        bool local = supervise::keys().last_key_local;
        if (local != previous_local) {
            put(local ? "`a12:" : "`a3:");
            previous_local = local;
        }
        if (local && c == 27) {
            result = chat_over;
            break;
        }
        if (local && c == 19 && caller_can_split()) {
            result = chat_switch;
            break;
        }
        if (c == 0) {
            supervise::key_get();  // extended keys do nothing here
        } else if (c == 1) {
            if (local) capture_toggle(line);
        } else if (c == 7) {
            put("\x07");
        } else if (c == 8) {
            if (!line.empty()) {
                put("\b \b");
                line.pop_back();
            }
        } else if (c == 13) {
            put("\r\n");
            capture_line(line);
            line.clear();
        } else if (printable(c)) {
            put(std::string(1, static_cast<char>(c)));
            line += static_cast<char>(c);
            if (line.size() == wrap_width) wrap(line);
        }
    }

    if (state().capture_open) capture_toggle(line);
    put("\r\n" + chat::state().chat_end_text + "\r\n");
    return result;
}

}  // namespace velk::chat
