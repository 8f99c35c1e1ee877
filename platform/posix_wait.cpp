// Waiting without spinning, and the signals that end a call.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/posix.h"
#include "platform/sysop_console.h"
#include "platform/sysop_term.h"
#include "platform/unique_fd.h"

namespace velk::platform {

namespace {

// The signal handlers wake poll() through it.
unique_fd wake_read, wake_write;

void on_signal(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) {
        sysop.resized = 1;
    } else {
        // When the sysop's terminal went away, the screen and keyboard are let
        // go. Whether the call ends too is the door's to say: only when that
        // terminal was the caller's line as well (a local session).
        if (sig == SIGHUP && sysop_terminal_hung_up_now()) sysop.hung_up = 1;
        // An interrupt or quit from whoever started us asks for the line back
        // as SIGTERM does: the record must go back first, so no core dump.
        if (sig == SIGINT || sig == SIGQUIT) sig = SIGTERM;
        // The BBS asking for its line back outweighs a hang-up that may only
        // be the sysop's terminal going away.
        if (sig == SIGTERM || termination.pending_signal != SIGTERM) termination.pending_signal = sig;
    }
    if (wake_write.valid()) (void)!write(wake_write.get(), "", 1);
    errno = saved;
}

}  // namespace

int signal_wake_fd() { return wake_read.get(); }

void drain_wake_pipe() {
    char buf[64];
    while (read(wake_read.get(), buf, sizeof buf) > 0) {
    }
}

void install_signal_handlers() {
    int ends[2];
    if (!wake_read.valid() && pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read.reset(ends[0]);
        wake_write.reset(ends[1]);
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : ending_signals) sigaction(sig, &sa, nullptr);
    sigaction(SIGWINCH, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

namespace {

// What a wait ends for besides a signal and its time.
struct wake_on {
    bool keys;         // input from the sysop's keyboard, and from the caller's line with link_input
    bool link_input;
    bool link_output;  // the caller's line's queue can have moved
};

// One wait in poll() on the wake pipe, the sysop terminal and the caller's
// line, until one has what the wait is for, max_ms passed or, without max_ms,
// the next tick is due. The door says how long it may sleep: it knows when
// its next minute, warning or clock is due, so an idle door wakes seldom.
void wait_for(unsigned max_ms, wake_on on) {
    if (pc.present) pc.present(true);
    if (pc.serial.flush) pc.serial.flush();
    if (termination.pending_signal || (on.keys && local_key_pressed())) return;
    if (on.link_input && pc.serial.char_ready && pc.serial.char_ready()) return;

    unsigned timeout = max_ms > 0 ? max_ms : posix_ms_to_next_tick();
    int esc = keyboard_flush_due_ms();
    if (esc >= 0 && static_cast<unsigned>(esc) < timeout) timeout = static_cast<unsigned>(esc);
    const int moved = on.link_output && pc.serial.drain_event ? pc.serial.drain_event(timeout) : -1;

    pollfd fds[4 + 1 + console_max_clients];
    nfds_t n = 0;
    if (wake_read.valid()) fds[n++] = {wake_read.get(), POLLIN, 0};
    if (sysop.attached && on.keys) fds[n++] = {sysop.in_fd, POLLIN, 0};
    int link = on.link_input && pc.serial.wait_fd ? pc.serial.wait_fd() : -1;
    if (link >= 0) fds[n++] = {link, POLLIN, 0};
    if (moved >= 0) fds[n++] = {moved, POLLOUT, 0};
    const nfds_t consoles_at = n;
    n += console_wait_fds(fds + n);
    const int wait_ms = static_cast<int>(std::min<unsigned>(timeout, INT_MAX));
    if (poll(fds, n, wait_ms) > 0 && wake_read.valid() && fds[0].revents) drain_wake_pipe();
    sysop_terminal_check();
    console_serve(fds + consoles_at, n - consoles_at);
    keyboard_take_input();
}

}  // namespace

void posix_idle_wait(unsigned max_ms) {
    wait_for(max_ms, {.keys = true, .link_input = true, .link_output = false});
}

void posix_wait_local_key() {
    wait_for(0, {.keys = true, .link_input = false, .link_output = false});
}

void posix_drain_wait(unsigned max_ms, bool keys) {
    wait_for(max_ms, {.keys = keys, .link_input = keys, .link_output = true});
}

}  // namespace velk::platform
