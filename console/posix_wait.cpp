// Waiting without spinning on the sysop's terminal, the consoles and the
// caller's line.
#include <poll.h>

#include <algorithm>
#include <climits>

#include "console/posix_pc.h"
#include "console/sysop_console.h"
#include "console/sysop_keyboard.h"
#include "pc/halt.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"

namespace velk::platform {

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

    pollfd fds[5 + 1 + console_max_clients];
    nfds_t n = 0;
    const int wake = signal_wake_fd();
    if (wake >= 0) fds[n++] = {wake, POLLIN, 0};
    if (sysop.attached && on.keys) fds[n++] = {sysop.in_fd, POLLIN, 0};
    int link = on.link_input && pc.serial.wait_fd ? pc.serial.wait_fd() : -1;
    if (link >= 0) fds[n++] = {link, POLLIN, 0};
    if (moved >= 0) fds[n++] = {moved, POLLOUT, 0};
    // The rest of a frame the sysop's terminal did not take: the wait ends
    // when it can take more, and the next present sends it on.
    if (sysop_output_waiting()) fds[n++] = {sysop.out_fd, POLLOUT, 0};
    const nfds_t consoles_at = n;
    n += console_wait_fds(fds + n);
    const int wait_ms = static_cast<int>(std::min<unsigned>(timeout, INT_MAX));
    if (poll(fds, n, wait_ms) > 0 && wake >= 0 && fds[0].revents) drain_wake_pipe();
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
