// The signals that end a call, and the pipe through which they wake a wait.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pc/halt.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"
#include "posix/unique_fd.h"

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
        note_signal(sig);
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
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
    sigaction(SIGWINCH, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A log line or record written past the file size limit the BBS set
    // fails with EFBIG, and its writer rolls it back and says so.
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace velk::platform
