// Standard error as the sysop's diagnosis channel.
#include "posix/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "posix/print.h"
#include "posix/serial_line.h"
#include "posix/sysop_term.h"

namespace velk::platform {

namespace {

bool same_file(const struct stat& a, int fd) {
    struct stat b;
    return fd >= 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stderr_is_callers_line(const line_choice& chosen) {
    struct stat err;
    if (fstat(STDERR_FILENO, &err) != 0) return true;  // nowhere to write
    if (line.open && (same_file(err, line.in_fd) || same_file(err, line.out_fd))) return true;
    return stdio_is_callers_line(chosen) && (same_file(err, STDIN_FILENO) || same_file(err, STDOUT_FILENO));
}

}  // namespace

void report_to_sysop(std::string_view text, const line_choice& chosen) {
    if (stderr_is_callers_line(chosen)) return;
    std::string out = "velk: ";
    out += text;
    // The sysop's terminal may be in raw mode, where a line feed alone
    // does not return the cursor.
    out += isatty(STDERR_FILENO) ? "\r\n" : "\n";
    write_all(STDERR_FILENO, out);
}

}  // namespace velk::platform
