// The real machine: the sysop terminal on a pty, its keyboard and screen,
// termination signals, clock and disk space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "tests/support/env_guard.h"
#include "tests/support/files.h"
#include "console/posix_pc.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/screen.h"
#include "posix/posix.h"
#include "posix/serial_line.h"
#include "posix/sysop_term.h"

using namespace velk;

using namespace platform;
using namespace test_support;

namespace {

// Runs body in a child process (the door's signal handlers and terminal
// choice stay out of the test runner) and returns its exit status.
int in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

struct pty_pair {
    int master = -1, slave = -1;
    std::string name;
    pty_pair() {
        char n[128];
        if (openpty(&master, &slave, n, nullptr, nullptr) == 0) name = n;
    }
    ~pty_pair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::string read_all(int ms) {  // what the door drew, until quiet
        std::string out;
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

// Standard input/output of the child become fd, then the terminal is chosen.
int attached_with_stdio(int fd) {
    dup2(fd, 0);
    dup2(fd, 1);
    sysop_terminal_open();
    return sysop_terminal_attached() ? 1 : 0;
}

TEST(SysopTerminal, StdinThatIsNotTheSysopsTerminalIsNeverRead) {
    env_guard tty("VELK_SYSOP_TTY", nullptr);
    env_guard com1("VELK_COM1", nullptr);
    env_guard com2("VELK_COM2", nullptr);
    EXPECT_EQ(in_child([] { return attached_with_stdio(open("/dev/null", O_RDWR)); }), 0);
    EXPECT_EQ(in_child([] {
        int p[2];
        return pipe(p) == 0 ? attached_with_stdio(p[0]) : 9;
    }), 0);
    EXPECT_EQ(in_child([] {
        int s[2];
        return socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0 ? attached_with_stdio(s[0]) : 9;
    }), 0);
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    int slave = pty.slave;
    EXPECT_EQ(in_child([&] { return attached_with_stdio(slave); }), 1);
    // The same tty as the caller's line: no sysop terminal.
    for (const char* line : {"stdio", "telnet:stdio", "fd:0"}) {
        env_guard com("VELK_COM1", line);
        EXPECT_EQ(in_child([&] { return attached_with_stdio(slave); }), 0) << line;
    }
    env_guard dev("VELK_COM2", pty.name.c_str());
    EXPECT_EQ(in_child([&] { return attached_with_stdio(slave); }), 0);
    // Unless the sysop names a terminal of his own.
    pty_pair own;
    env_guard named("VELK_SYSOP_TTY", own.name.c_str());
    EXPECT_EQ(in_child([&] { return attached_with_stdio(slave); }), 1);
    env_guard none("VELK_SYSOP_TTY", "none");
    EXPECT_EQ(in_child([&] { return attached_with_stdio(open("/dev/tty", O_RDWR)); }), 0);
}

// The sysop names as his terminal the very device the caller's line is on:
// once the line is open, its bytes are the caller's alone.
TEST(SysopTerminal, ANamedTerminalThatIsTheCallersLineIsLetGo) {
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    env_guard tty("VELK_SYSOP_TTY", pty.name.c_str());
    env_guard com1("VELK_COM1", pty.name.c_str());
    EXPECT_EQ(in_child([] {
        use_posix_pc();
        use_posix_serial();
        if (!sysop_terminal_attached()) return 2;
        std::string why;
        if (!pc.serial.open(0, {}, line_stall_limit_ms, why)) return 3;
        return sysop_terminal_attached() ? 1 : 0;
    }), 0);
}

TEST(SysopTerminal, KeysScreenAndHangUpOnAPty) {
    pty_pair pty;
    ASSERT_GE(pty.master, 0);
    env_guard tty("VELK_SYSOP_TTY", pty.name.c_str());
    int master = pty.master;
    // The child reports what it saw as bytes on a pipe.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        use_posix_pc();
        crt_reset();
        crt_write("Hello \xFE", 7);
        pc.present(true);
        std::string seen;
        for (int i = 0; i < 6; ++i) seen += static_cast<char>(pc.read_key());
        seen += static_cast<char>(pc.shift_flags().shift ? 'S' : 's');
        (void)!write(report[1], seen.data(), seen.size());
        // The terminal hangs up: the door goes on without it.
        while (sysop_terminal_attached()) pc.idle_wait(0);
        char pending = termination.pending_signal == 0 ? 'n' : 'p';
        char key = static_cast<char>(pc.read_key());  // no keyboard: 0, 0
        char scan = static_cast<char>(pc.read_key());
        char tail[3] = {pending, key, scan};
        (void)!write(report[1], tail, 3);
        _exit(0);
    }
    close(report[1]);
    close(pty.slave);
    pty.slave = -1;
    std::string drawn = pty.read_all(500);
    EXPECT_NE(drawn.find("Hello \xE2\x96\xA0"), std::string::npos);  // 254 as U+25A0
    // ESC alone, then ALT + Shift + C and F1 in one read.
    ASSERT_EQ(write(master, "\033", 1), 1);
    usleep(150'000);
    ASSERT_EQ(write(master, "x\033C\033OP", 6), 6);
    char seen[7] = {};
    size_t got = 0;
    while (got < 7) {
        ssize_t n = read(report[0], seen + got, 7 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(seen, got), std::string("\x1bx\0\x2e\0\x3bs", 7));
    close(master);
    pty.master = -1;
    char tail[3] = {};
    EXPECT_EQ(read(report[0], tail, 3), 3);
    EXPECT_EQ(std::string(tail, 3), std::string("n\0\0", 3));
    close(report[0]);
    int st;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST(SysopTerminal, HangUpOfTheControllingTerminalDetachesAndIsPassedOn) {
    pty_pair pty;
    ASSERT_GE(pty.master, 0);
    env_guard tty("VELK_SYSOP_TTY", nullptr);
    env_guard com1("VELK_COM1", nullptr);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::string name = pty.name;
    int master = pty.master;
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();
        int fd = open(name.c_str(), O_RDWR);  // becomes the controlling terminal
        dup2(fd, 0);
        dup2(fd, 1);
        use_posix_pc();
        (void)!write(ready[1], sysop_terminal_attached() ? "a" : "d", 1);
        for (int i = 0; i < 200 && sysop_terminal_attached(); ++i) pc.idle_wait(0);
        if (sysop_terminal_attached()) _exit(1);
        // Whether the call ends is the door's to say: it does in a local
        // session, where this terminal is the caller's line too.
        _exit(termination.pending_signal == SIGHUP ? 0 : 2);
    }
    close(pty.slave);
    pty.slave = -1;
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'a');
    pty.read_all(100);
    close(master);
    pty.master = -1;
    int st;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(SysopTerminal, RawWhileAttachedAndGivenBackAtExit) {
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    env_guard tty("VELK_SYSOP_TTY", pty.name.c_str());
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    int master = pty.master, slave = pty.slave;
    pid_t pid = fork();
    if (pid == 0) {
        use_posix_pc();
        termios t;
        tcgetattr(slave, &t);
        bool raw = !(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_iflag & ICRNL);
        close(master);
        exit(raw ? 0 : 1);  // exit, not _exit: the terminal is given back at exit
    }
    pty.read_all(200);  // the child's frame
    int st;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(Signals, TermAndHangUpArePendingAndWakeTheWait) {
    EXPECT_EQ(in_child([] {
        env_guard tty("VELK_SYSOP_TTY", "none");
        use_posix_pc();
        kill(getpid(), SIGTERM);
        pc.idle_wait(0);
        if (take_signal() != SIGTERM) return 1;
        kill(getpid(), SIGHUP);  // no sysop terminal went away: it is for the call
        if (take_signal() != SIGHUP) return 2;
        kill(getpid(), SIGPIPE);  // ignored
        return 0;
    }), 0);
}

// The BBS sends SIGTERM and its session's terminal hangs up before the door
// looks: the hang-up (perhaps not the caller's) must not hide the SIGTERM.
TEST(Signals, AHangUpAfterATermLeavesTheTerm) {
    EXPECT_EQ(in_child([] {
        env_guard tty("VELK_SYSOP_TTY", "none");
        use_posix_pc();
        kill(getpid(), SIGTERM);
        kill(getpid(), SIGHUP);
        if (take_signal() != SIGTERM) return 1;
        kill(getpid(), SIGHUP);
        kill(getpid(), SIGTERM);
        if (take_signal() != SIGTERM) return 2;
        return take_signal() == 0 ? 0 : 3;
    }), 0);
}

TEST(PosixClock, TicksAgreeWithTheTimeOfDay) {
    int h, m, s, hs, y, mo, d, dow;
    uint32_t ticks = posix_bios_ticks();
    posix_get_time(h, m, s, hs);
    posix_get_date(y, mo, d, dow);
    double secs = h * 3600 + m * 60 + s + hs / 100.0;
    if (secs > 2) {
        EXPECT_NEAR(ticks, secs * 1193180 / 65536, 20);
    }
    EXPECT_GE(y, 2024);
    EXPECT_GE(dow, 0);
    EXPECT_LE(dow, 6);
    unsigned next = posix_ms_to_next_tick();
    EXPECT_GE(next, 1u);
    EXPECT_LE(next, 56u);
}

TEST(PosixDisk, SizesOfMappedDrivesIn64Bits) {
    temp_dir tmp;
    std::string map = "C=" + tmp.path + ",D=" + tmp.path + "/missing";
    env_guard drives("VELK_DRIVES", map.c_str());
    int64_t total = posix_disk_total(3), free = posix_disk_free(3);
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    EXPECT_EQ(posix_disk_total(4), -1);  // mapped to nothing there
    EXPECT_EQ(posix_disk_free(5), -1);   // not mapped
}

}  // namespace
