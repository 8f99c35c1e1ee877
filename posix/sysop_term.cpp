// Choosing, preparing and giving back the sysop's terminal.
#include "posix/sysop_term.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "pc/screen.h"
#include "posix/env.h"
#include "posix/port_line.h"
#include "posix/posix.h"

namespace velk::platform {

sysop_terminal_state sysop;

namespace {

constexpr int last_output_wait_ms = 1000;

bool same_terminal(int fd, const struct stat& other) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && S_ISCHR(other.st_mode) && st.st_rdev == other.st_rdev;
}

bool names_terminal_of(int fd, const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && same_terminal(fd, st);
}

// Whether a port setting puts the caller's line on standard input/output.
bool port_uses_stdio(std::string value) {
    if (value.rfind("telnet:", 0) == 0) value.erase(0, 7);
    if (value == "stdio") return true;
    if (value.rfind("fd:", 0) == 0) {
        int n = atoi(value.c_str() + 3);
        struct stat st;
        return n == 0 || n == 1 || (fstat(n, &st) == 0 && same_terminal(0, st));
    }
    if (value.rfind("telnet-listen:", 0) == 0) return false;
    return names_terminal_of(0, value);
}


// Not blocking while it opens: a serial terminal without carrier would hold
// the open; the terminal is used blocking, as it always was.
unique_fd open_terminal(const std::string& path, std::string& why) {
    unique_fd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        why = std::strerror(errno);
        return {};
    }
    if (!isatty(fd.get())) {
        why = "not a terminal";
        return {};
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void make_raw(int fd) {
    if (tcgetattr(fd, &sysop.saved) != 0) return;
    termios t = sysop.saved;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) == 0) sysop.raw = true;
}

// Frames go out through a descriptor of our own that never blocks: a
// terminal that stops taking output (^S, a stuck ssh session) must not stop
// the call. It is a second open of the same terminal, so the descriptors we
// share with the BBS and the sysop's shell keep their blocking mode.
void write_without_blocking() {
    const std::string self = "/proc/self/fd/" + std::to_string(sysop.out_fd);
    unique_fd fd(open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return;
    sysop.out_fd = fd.get();
    sysop.own_out = std::move(fd);
}

void restore_at_exit() {
    if (sysop.attached && pc.present) pc.present(true);  // the last frame first
    sysop_terminal_restore();
}

// The terminal chosen becomes the sysop's screen and keyboard, raw until
// the door gives its mode back.
void take_terminal() {
    sysop.attached = true;
    write_without_blocking();
    int kb_type = 0;
    sysop.virtual_console = ioctl(sysop.out_fd, KDGKBTYPE, &kb_type) == 0;
    make_raw(sysop.in_fd);
    sysop_terminal_size();
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(restore_at_exit);
    }
}

}  // namespace

// The setting that gives the standard files to the caller ("--link stdio",
// "VELK_COM1=stdio"); empty when none does.
std::string stdio_setting(const line_choice& chosen) {
    for (int p = 0; p < 8; ++p) {
        const port_choice c = port_line(p, chosen);
        if (port_uses_stdio(c.line)) return c.named_by + (c.named_by.starts_with("--") ? " " : "=") + c.line;
    }
    return {};
}

bool stdio_is_callers_line(const line_choice& chosen) { return !stdio_setting(chosen).empty(); }

void sysop_terminal_size() {
    winsize ws{};
    if (sysop.attached && ioctl(sysop.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        sysop.cols = ws.ws_col;
        sysop.rows = ws.ws_row;
    } else {
        sysop.cols = screen_cols;
        sysop.rows = screen_rows;
    }
}

void sysop_terminal_open() {
    if (sysop.attached) return;
    std::string named = get_env("VELK_SYSOP_TTY");
    if (named == "none") return;
    if (!named.empty()) {
        std::string why;
        unique_fd fd = open_terminal(named, why);
        if (!fd.valid()) return;
        sysop.in_fd = sysop.out_fd = fd.get();
        sysop.opened = std::move(fd);
    } else {
        // Standard input that is /dev/null, a pipe, a socket or the caller's
        // line is never taken for the sysop's keyboard. The terminal opens
        // before any call chooses a line: the ports' settings tell.
        if (!isatty(0) || !isatty(1) || stdio_is_callers_line(line_choice{})) return;
        sysop.in_fd = 0;
        sysop.out_fd = 1;
    }
    take_terminal();
}

bool sysop_terminal_for_local_session(const line_choice& chosen, std::string& said) {
    const std::string setting = stdio_setting(chosen);
    said.clear();
    if (setting.empty()) return true;
    if (!sysop.attached) {
        const std::string named = get_env("VELK_SYSOP_TTY");
        if (!named.empty()) {
            said = "a local session (speed 0) has no terminal: VELK_SYSOP_TTY=" + named + " and " + setting;
            return false;
        }
        if (!isatty(0) || !isatty(1)) {
            said = "a local session (speed 0) needs the terminal the door was started on, and its standard input and "
                   "output are not one (" + setting + ")";
            return false;
        }
        sysop.in_fd = 0;
        sysop.out_fd = 1;
        take_terminal();
    }
    said = "Local session: the sysop is the caller, at the sysop's terminal; " + setting + " is not used";
    return true;
}

std::string sysop_tty_mistake(const std::string& named) {
    std::string why;
    if (named != "none") open_terminal(named, why);
    return why;
}

bool sysop_terminal_attached() {
    return sysop.attached;
}

void caller_line_uses(int fd) {
    struct stat st;
    if (!sysop.attached || fstat(fd, &st) != 0 || !same_terminal(sysop.in_fd, st)) return;
    // Give the line back as it was before the link sets it up for the caller.
    sysop_terminal_restore();
    sysop_terminal_detach();
}

void sysop_terminal_detach() {
    if (!sysop.attached) return;
    sysop.attached = false;
    sysop.raw = false;
    sysop.opened.reset();
    sysop.own_out.reset();
    sysop.in_fd = sysop.out_fd = -1;
    sysop.virtual_console = false;
    sysop.waiting.clear();
}

void sysop_terminal_restore() {
    if (!sysop.attached) return;
    if (sysop.virtual_console) ioctl(sysop.out_fd, KIOCSOUND, 0);
    // Normal colours and a visible cursor where the door left it; the last
    // screen stays on view, as on the PC.
    char tail[48];
    int n = snprintf(tail, sizeof tail, "\x1b[0m\x1b[%d;%dH\x1b[?25h", console.cur_y, console.cur_x);
    sysop_write(tail, static_cast<size_t>(n));
    // The last frame and the tail reach a terminal that is merely slow; one
    // that takes nothing for a second is left as it is.
    sysop_push_output(last_output_wait_ms);
    if (sysop.attached && sysop.raw) tcsetattr(sysop.in_fd, TCSANOW, &sysop.saved);
    sysop.raw = false;
}

namespace {

// Writes as much of p as the terminal takes now; how much that was. A
// terminal that fails otherwise is gone, and detached.
size_t write_now(const char* p, size_t n) {
    size_t done = 0;
    while (sysop.attached && done < n) {
        const ssize_t k = write(sysop.out_fd, p + done, n - done);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) break;
        sysop_terminal_detach();
    }
    return done;
}

}  // namespace

void sysop_write(const char* p, size_t n) {
    if (!sysop.attached) return;
    if (sysop.waiting.empty()) {
        const size_t done = write_now(p, n);
        if (sysop.attached) sysop.waiting.assign(p + done, n - done);
        return;
    }
    sysop.waiting.append(p, n);
    sysop_push_output();
}

bool sysop_output_waiting() { return sysop.attached && !sysop.waiting.empty(); }

void sysop_push_output(int wait_ms) {
    const int64_t until = posix_monotonic_ms() + wait_ms;
    while (sysop_output_waiting()) {
        sysop.waiting.erase(0, write_now(sysop.waiting.data(), sysop.waiting.size()));
        const int64_t left = until - posix_monotonic_ms();
        if (!sysop_output_waiting() || left <= 0) break;
        pollfd w{sysop.out_fd, POLLOUT, 0};
        if (poll(&w, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    }
    if (!sysop.attached) sysop.waiting.clear();
}

void sysop_terminal_check() {
    if (sysop.hung_up) {
        sysop.hung_up = 0;
        sysop_terminal_detach();
    }
}

bool sysop_terminal_hung_up_now() {
    if (!sysop.attached) return false;
    pollfd p{sysop.in_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace velk::platform
