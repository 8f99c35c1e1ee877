/*
 * Forks a door, hands it the caller's socket and waits until it ends. The child prepares signals,
 * descriptors, folder and user in start, then executes the door. A close-on-exec pipe tells the
 * parent how that went: a successful exec closes it empty, while a failure sends an errno through
 * it. From then on run_door alternates waitpid and poll, and ends the door's process group with
 * SIGTERM, then SIGKILL, on a stop or when the caller has been gone too long.
 */
#include "server/door_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace velk::server {

namespace {

using steady = std::chrono::steady_clock;
// After SIGTERM a door gets this long to write its files back before SIGKILL.
constexpr auto term_grace = std::chrono::seconds(5);

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void start(const door_launch& l, char* const* argv, char* const* envp, int report) {
    setsid();  // the door and whatever it starts are one group, ended together
    sigset_t none;
    sigemptyset(&none);
    // A blocked mask and ignored signals survive exec, so without these resets the door could
    // start deaf to the SIGTERM meant to end it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    // The caller's socket somewhere out of the way first, so that moving it
    // into place cannot overwrite it.
    const int sock = fcntl(l.caller_fd, F_DUPFD, 100);
    // Close-on-exec matters here: the parent takes the closing of this copy as proof that the door
    // has started.
    const int rep = fcntl(report, F_DUPFD_CLOEXEC, 101);
    bool ok = null >= 0 && sock >= 0 && rep >= 0;
    if (l.stdio) {
        ok = ok && dup2(sock, 0) == 0 && dup2(sock, 1) == 1;
    } else {
        ok = ok && dup2(null, 0) == 0 && dup2(null, 1) == 1 && dup2(sock, l.door_fd) == l.door_fd;
    }
    const int first_free = l.stdio ? 3 : l.door_fd + 1;
    for (int fd = first_free; fd < 1024; ++fd)
        if (fd != rep) close(fd);
    if (!l.stdio)
        for (int fd = 3; fd < l.door_fd; ++fd) close(fd);
    ok = ok && chdir(l.dir.c_str()) == 0;
    if (ok && l.run_as) {
        // Groups and gid go first, because after setuid the process no longer has the right to
        // change them.
        ok = setgroups(0, nullptr) == 0 && setgid(l.run_as->second) == 0 && setuid(l.run_as->first) == 0 &&
             setuid(0) != 0;  // and there is no way back
    }
    if (ok) execve(argv[0], argv, envp);
    const int e = errno;
    (void)!write(rep, &e, sizeof e);
    _exit(127);
}

void signal_group(pid_t pid, int sig) { kill(-pid, sig); }

}  // namespace

door_result run_door(const door_launch& l, const volatile sig_atomic_t& stop) {
    door_result r;
    std::vector<char*> argv, envp;
    // The arrays are built before the fork, since allocating memory is not allowed in the child.
    // They point into l's strings, which outlive the call.
    for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        r.ending = call_ending::door_failed;
        r.error = std::string("cannot start the door: ") + std::strerror(errno);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) start(l, argv.data(), envp.data(), report[1]);
    // While the parent held its own write end, the read below would never see the end of the pipe.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        r.ending = call_ending::door_failed;
        r.error = std::string("cannot start the door: ") + std::strerror(errno);
        return r;
    }
    int exec_errno = 0;
    ssize_t n;
    while ((n = read(report[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == sizeof exec_errno) {
        waitpid(pid, nullptr, 0);
        r.ending = call_ending::door_failed;
        r.error = "cannot start " + l.argv[0] + ": " + std::strerror(exec_errno);
        return r;
    }

    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool caller_gone = false, termed = false, killed = false;
    steady::time_point end_at{}, kill_at{};
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        const auto now = steady::now();
        // A stop skips the grace. With a grace of 10 seconds, a door that ignores its caller's
        // hang-up gets SIGTERM at 10 and SIGKILL at 15.
        if ((stop || (caller_gone && now >= end_at)) && !termed) {
            signal_group(pid, SIGTERM);
            termed = true;
            kill_at = now + term_grace;
        } else if (termed && !killed && now >= kill_at) {
            signal_group(pid, SIGKILL);
            killed = true;
        }
        // A hang-up stays readable for good, so the socket is dropped from the poll once seen;
        // otherwise the loop would spin. Input is not polled for, as it belongs to the door.
        pollfd p[2] = {{pidfd, POLLIN, 0}, {caller_gone ? -1 : l.caller_fd, POLLRDHUP, 0}};
        int wait_ms = 1000;
        const auto next = termed ? kill_at : end_at;
        if (termed || caller_gone) {
            // The cast rounds down, so one millisecond is added to avoid waking just before the
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            wait_ms = left < 0 ? 0 : left > 1000 ? 1000 : static_cast<int>(left);
        }
        if (pidfd < 0) wait_ms = wait_ms > 50 ? 50 : wait_ms;  // no pidfd: look now and then
        poll(p, 2, wait_ms);
        if (!caller_gone && (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            caller_gone = true;
            end_at = steady::now() + std::chrono::seconds(l.hangup_grace);
        }
    }
    if (pidfd >= 0) close(pidfd);
    signal_group(pid, SIGKILL);  // anything the door left running has no caller either
    // A door ended by signal 9 reports 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.ending = termed ? call_ending::door_killed : caller_gone ? call_ending::caller_dropped : call_ending::door_ended;
    return r;
}

}  // namespace velk::server
