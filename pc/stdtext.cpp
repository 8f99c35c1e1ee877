// The plain console text devices and the standard text files on them.
#include "pc/stdtext.h"

#include <algorithm>

#include "pc/pc.h"
#include "pc/screen.h"

namespace velk::platform {

namespace {

void console_write(std::string_view request) {
    crt_write(request.data(), request.size());
    if (pc.present) pc.present(false);
}

// Reads a line from the local keyboard, echoing it on the console: Enter
// ends it, Backspace takes back the last character, extended keys are
// ignored. Without a local keyboard the line is empty.
void console_read_line(std::string& line) {
    line.clear();
    if (!pc.read_key) return;
    for (;;) {
        uint8_t c = pc.read_key();
        if (c == 0) {
            if (pc.read_key() == 0) return;  // no keyboard to read from
            continue;
        }
        if (c == 13) break;
        if (c == 8) {
            if (!line.empty()) {
                line.pop_back();
                console_write("\b \b");
            }
            continue;
        }
        if (c < 32 || line.size() >= 255) continue;
        line.push_back(static_cast<char>(c));
        char echo = static_cast<char>(c);
        console_write(std::string_view(&echo, 1));
    }
    console_write("\r\n");
}

}  // namespace

const text_device console_device = {console_write, console_read_line};
text_device std_output = console_device;
text_device std_input = console_device;

void out(std::string_view s) {
    std_output.write(s);
}

void out_line(std::string_view s) {
    char small[258];
    if (s.size() + 2 <= sizeof small) {
        std::copy(s.begin(), s.end(), small);
        small[s.size()] = '\r';
        small[s.size() + 1] = '\n';
        std_output.write(std::string_view(small, s.size() + 2));
        return;
    }
    std::string line(s);
    line += "\r\n";
    std_output.write(line);
}

}  // namespace velk::platform
