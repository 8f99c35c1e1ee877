// Waiting without spinning, and the signals that end a call.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/posix.h"
#include "platform/sysop_console.h"
#include "platform/sysop_term.h"

namespace velk::platform {

namespace {

int wake_pipe[2] = {-1, -1};  // the signal handlers wake poll() through it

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
    if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], "", 1);
    errno = saved;
}

void drain_wake_pipe() {
    char buf[64];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : ending_signals) sigaction(sig, &sa, nullptr);
    sigaction(SIGWINCH, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

namespace {

// One wait in poll() on the wake pipe, the sysop terminal and, with_link,
// the caller's line, until one has input, max_ms passed or, without max_ms,
// the next tick is due. The door says how long it may sleep: it knows when
// its next minute, warning or clock is due, so an idle door wakes seldom.
void wait_for_input(unsigned max_ms, bool with_link) {
    if (pc.present) pc.present(true);
    if (pc.serial.flush) pc.serial.flush();
    if (termination.pending_signal || local_key_pressed()) return;
    if (with_link && pc.serial.char_ready && pc.serial.char_ready()) return;

    int timeout = max_ms > 0 ? static_cast<int>(max_ms) : static_cast<int>(posix_ms_to_next_tick());
    int esc = keyboard_flush_due_ms();
    if (esc >= 0 && esc < timeout) timeout = esc;

    pollfd fds[3 + 1 + console_max_clients];
    nfds_t n = 0;
    if (wake_pipe[0] >= 0) fds[n++] = {wake_pipe[0], POLLIN, 0};
    if (sysop.attached) fds[n++] = {sysop.in_fd, POLLIN, 0};
    int link = with_link && pc.serial.wait_fd ? pc.serial.wait_fd() : -1;
    if (link >= 0) fds[n++] = {link, POLLIN, 0};
    const nfds_t consoles_at = n;
    n += console_wait_fds(fds + n);
    if (poll(fds, n, timeout) > 0 && wake_pipe[0] >= 0 && fds[0].revents) drain_wake_pipe();
    sysop_terminal_check();
    console_serve(fds + consoles_at, n - consoles_at);
    keyboard_take_input();
}

}  // namespace

void posix_idle_wait(unsigned max_ms) {
    wait_for_input(max_ms, true);
}

void posix_wait_local_key() {
    wait_for_input(0, false);
}

}  // namespace velk::platform
