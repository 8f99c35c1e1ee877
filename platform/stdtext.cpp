// The plain console text devices and the standard text files on them.
#include "platform/stdtext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/serial_line.h"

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

bool same_file(const struct stat& a, int fd) {
    struct stat b;
    return fd >= 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

void error_line(std::string_view s) {
    struct stat err;
    if (fstat(STDERR_FILENO, &err) != 0) return;
    if (line.open && (same_file(err, line.in_fd) || same_file(err, line.out_fd))) return;
    // A terminal in raw mode (the sysop's) needs the carriage return too.
    std::string text = "velk: ";
    text.append(s).append(isatty(STDERR_FILENO) ? "\r\n" : "\n");
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace velk::platform
