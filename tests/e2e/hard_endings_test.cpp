// The call ending every hard way, with the real door: the caller drops the
// line in the middle of a screen, stops reading while the door writes, the
// BBS sends SIGTERM, a terminal hangs up, and the door runs with no
// terminal at all. Each time the BBS gets its record back and the door
// ends with exit code 0. How long the door takes is printed as a figure.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string line_caller =
    "UserName = Ena Tester\nLocation = Loopback\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\n"
    "MultiLine = 1\n";

void figure(const std::string& what, double value, const char* unit) {
    std::printf("[ figure   ] %s: %.3f %s\n", what.c_str(), value, unit);
}

// CPU seconds a process has used so far, to the nanosecond (the
// scheduler's own count; /proc/PID/stat counts in clock ticks).
double cpu_seconds(pid_t pid) {
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/schedstat"));
    unsigned long long ns = 0;
    in >> ns;
    return static_cast<double>(ns) / 1e9;
}

// A memory figure of /proc/PID/status ("VmHWM", "VmRSS") in kB.
long memory_kb(pid_t pid, const std::string& name) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(name + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size() + 1);
}

// A pty pair of the test's own: the slave becomes the controlling terminal
// of the door's new session, the test holds the master and reads whatever
// is drawn on it.
struct own_pty {
    int master = -1;
    std::string slave;
    std::string seen;

    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave = ptsname(master);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
        return true;
    }

    void pump() {
        pollfd p{master, POLLIN, 0};
        char buf[8192];
        while (master >= 0 && poll(&p, 1, 0) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
    }

    void hang_up() {
        if (master >= 0) close(master);
        master = -1;
    }

    ~own_pty() { hang_up(); }
};

// The door in a session of its own whose controlling terminal is the pty:
// standard input, output and errors on its slave. keep_fd goes over as 3.
pid_t start_on_terminal(const installation& inst, const std::vector<std::string>& env, const std::string& tty,
                        int keep_fd) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        keep_as_3(keep_fd);
        int t = ::open(tty.c_str(), O_RDWR);   // the first terminal opened becomes the controlling one
        if (t < 0 || chdir(inst.bbs.c_str()) != 0) _exit(127);
        dup2(t, 0);
        dup2(t, 1);
        dup2(t, 2);
        exec_door(inst, env);
    }
    return pid;
}

// The exit code, reading the caller's line meanwhile as a client does (the
// door drains its output to the caller before it lets go of the line).
std::optional<int> wait_pid(pid_t pid, double seconds, caller* reading = nullptr) {
    const auto end = steady::now() + std::chrono::duration<double>(seconds);
    while (steady::now() < end) {
        if (auto code = reap(pid)) return code;
        if (reading) {
            reading->pump(5);
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

class HardEnding : public ::testing::Test {
protected:
    installation inst;
    caller line;
    std::string before;

    void SetUp() override {
        if (!inst.make(line_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        before = inst.exitinfo_fields();
    }

    // A socketpair as the caller's line: the door's end goes over as
    // descriptor 3 ("telnet:fd:3"), the caller keeps the other.
    int socket_line(int door_send_buffer = 0) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        if (door_send_buffer > 0) setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &door_send_buffer, sizeof door_send_buffer);
        line.fd = sv[1];
        line.telnet = true;
        return sv[0];
    }

    // What the BBS finds after any ending: the record back with its write
    // time, the activity file gone, the log with the entry and last_log.
    void handed_back(const std::string& last_log) {
        const std::string after = inst.exitinfo_fields();
        EXPECT_EQ(field(after, "UserName"), "Ena Tester");
        EXPECT_NE(field(after, "WriteTime"), field(before, "WriteTime"));
        EXPECT_EQ(field(after, "WriteTime").size(), 5u) << after;
        EXPECT_FALSE(inst.activity_file_present());
        std::string log = inst.log();
        EXPECT_NE(log.find("User entered VELK ver.: "), std::string::npos) << printable(log);
        if (!last_log.empty()) {
            EXPECT_NE(log.find(last_log), std::string::npos)
                << printable(log) << "\nthe caller saw last:\n"
                << printable(line.screen.substr(line.screen.size() > 600 ? line.screen.size() - 600 : 0));
        }
    }

    // The door with term as its terminal (the sysop's) and the caller, line,
    // on a telnet socket.
    pid_t start_with_sysop_terminal(own_pty& term) {
        EXPECT_TRUE(term.open());
        const int door_end = socket_line();
        const pid_t pid = start_on_terminal(inst, inst.env("telnet:fd:3"), term.slave, door_end);
        close(door_end);
        EXPECT_GT(pid, 0);
        return pid;
    }

    // SIGINT and SIGQUIT from whoever started the door, at the menu and in
    // the middle of a screen, on one kind of line ("pty": the line is a
    // terminal device the door opens, "stdio": the terminal is its standard
    // files and controlling terminal, "telnet": a socket): each ends the call
    // as SIGTERM does, the record back, exit code 0 (no core dump), and a
    // terminal line in the mode it had before the door.
    void interrupt_and_quit_end_the_call(const std::string& link) {
        for (const int sig : {SIGINT, SIGQUIT}) {
            for (const bool mid_output : {false, true}) {
                SCOPED_TRACE(link + (sig == SIGINT ? " SIGINT" : " SIGQUIT") + (mid_output ? " mid-output" : " at the menu"));
                installation fresh;
                ASSERT_TRUE(fresh.make(line_caller));
                const std::string fields_before = fresh.exitinfo_fields();
                caller c;
                detached_door door;
                termios mode_before{};
                if (link == "telnet") {
                    int sv[2];
                    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
                    c.fd = sv[1];
                    c.telnet = true;
                    door.start(fresh, fresh.env("telnet:fd:3"), sv[0]);
                    close(sv[0]);
                } else {
                    c.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                    ASSERT_TRUE(c.fd >= 0 && grantpt(c.fd) == 0 && unlockpt(c.fd) == 0);
                    ASSERT_EQ(tcgetattr(c.fd, &mode_before), 0);
                    if (link == "pty") {
                        door.start(fresh, fresh.env(ptsname(c.fd)));
                    } else {
                        door.pid = start_on_terminal(fresh, fresh.env("stdio"), ptsname(c.fd), -1);
                    }
                }
                ASSERT_GT(door.pid, 0);
                ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << printable(c.screen);
                if (mid_output) {
                    c.type("a");
                    ASSERT_TRUE(c.wait_for("Total size(KB)")) << printable(c.screen);
                } else {
                    c.settle();
                }
                ASSERT_EQ(kill(door.pid, sig), 0);
                door.code = wait_pid(door.pid, 30, &c).value_or(-2);
                EXPECT_EQ(*door.code, 0) << "-1: the signal killed the door; -2: it did not end";
                const std::string after = fresh.exitinfo_fields();
                EXPECT_NE(field(after, "WriteTime"), field(fields_before, "WriteTime"));
                EXPECT_EQ(field(after, "UserName"), "Ena Tester");
                EXPECT_FALSE(fresh.activity_file_present());
                if (link != "telnet") {
                    termios mode_after{};
                    ASSERT_EQ(tcgetattr(c.fd, &mode_after), 0);
                    EXPECT_EQ(mode_after.c_lflag, mode_before.c_lflag);
                    EXPECT_EQ(mode_after.c_iflag, mode_before.c_iflag);
                    EXPECT_EQ(mode_after.c_oflag, mode_before.c_oflag);
                }
            }
        }
    }

    // Keys that make the door draw a screen after the other (the info
    // screen and the menu again) until its writes stop leaving: the caller
    // reads nothing. False when the door never blocked.
    bool fill_until_the_door_blocks() {
        int last = -1, same = 0;
        for (int round = 0; round < 200 && same < 4; ++round) {
            line.type(round % 2 == 0 ? "n" : " ");
            std::this_thread::sleep_for(100ms);
            int queued = 0;
            ioctl(line.fd, FIONREAD, &queued);
            same = queued == last ? same + 1 : 0;
            last = queued;
        }
        return same >= 4;
    }
};

TEST_F(HardEnding, TheCallerDropsTheLineInTheMiddleOfAScreen) {
    const int port = free_port();
    detached_door door;
    door.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    EXPECT_TRUE(inst.activity_file_present());
    line.type("a");
    // The box is drawn, the progress bar is still running (its pauses poll
    // nothing: the door notices the drop when it reads the line again).
    ASSERT_TRUE(line.wait_for("Total size(KB)")) << line.screen;
    const auto dropped = steady::now();
    line.hang_up();
    const auto code = door.wait_exit(30);
    ASSERT_TRUE(code.has_value()) << "the door did not end after the caller dropped the line";
    figure("telnet caller drops the line mid-screen: call handed back after", seconds_since(dropped), "s");
    EXPECT_EQ(*code, 0);
    handed_back("Carrier lost.");
}

// The door waiting at the menu notices a dropped line at once, on either
// kind of line.
TEST_F(HardEnding, TheCallerDropsTheLineAtTheMenu) {
    for (const bool telnet : {true, false}) {
        SCOPED_TRACE(telnet ? "telnet" : "pty");
        installation fresh;
        ASSERT_TRUE(fresh.make(line_caller));
        caller c;
        detached_door door;
        const int port = free_port();
        if (telnet) {
            door.start(fresh, fresh.env("telnet-listen:127.0.0.1:" + std::to_string(port)));
            ASSERT_TRUE(c.connect_telnet(port, 10));
        } else {
            c.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_TRUE(c.fd >= 0 && grantpt(c.fd) == 0 && unlockpt(c.fd) == 0);
            door.start(fresh, fresh.env(ptsname(c.fd)));
        }
        ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << c.screen;
        c.settle();
        const auto dropped = steady::now();
        c.hang_up();
        const auto code = door.wait_exit(30);
        ASSERT_TRUE(code.has_value()) << "the door did not end after the caller dropped the line";
        figure(std::string(telnet ? "telnet" : "pty") + " caller drops the line at the menu: call handed back after",
               seconds_since(dropped), "s");
        EXPECT_EQ(*code, 0);
        EXPECT_NE(fresh.log().find("Carrier lost."), std::string::npos) << printable(fresh.log());
        EXPECT_FALSE(fresh.activity_file_present());
        EXPECT_EQ(field(fresh.exitinfo_fields(), "WriteTime").size(), 5u);
    }
}

TEST_F(HardEnding, TheCallerStopsReadingThenDropsTheLine) {
    detached_door door;
    const int door_end = socket_line(4096);
    door.start(inst, inst.env("telnet:fd:3"), door_end);
    close(door_end);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    ASSERT_TRUE(fill_until_the_door_blocks()) << "the door never had to wait for the caller";
    const double cpu_before = cpu_seconds(door.pid);
    std::this_thread::sleep_for(2s);
    figure("door waiting on a caller who does not read, 2 s: CPU", (cpu_seconds(door.pid) - cpu_before) * 1000, "ms");
    ASSERT_FALSE(reap(door.pid).has_value());
    const auto dropped = steady::now();
    line.hang_up();
    const auto code = door.wait_exit(30);
    ASSERT_TRUE(code.has_value()) << "the door did not end after the line dropped";
    figure("caller stopped reading, then dropped the line: call handed back after", seconds_since(dropped), "s");
    EXPECT_EQ(*code, 0);
    handed_back("Carrier lost.");
}

// A client that freezes without ever closing the line: after the link's
// stall limit (60 s without a byte leaving) the caller counts as gone.
TEST_F(HardEnding, AFrozenCallerCountsAsGoneAfterTheStallLimit) {
    detached_door door;
    const int door_end = socket_line(4096);
    door.start(inst, inst.env("telnet:fd:3"), door_end);
    close(door_end);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    ASSERT_TRUE(fill_until_the_door_blocks()) << "the door never had to wait for the caller";
    const auto frozen = steady::now();
    const auto code = door.wait_exit(90);
    ASSERT_TRUE(code.has_value()) << "a frozen caller kept the door for more than 90 s";
    figure("frozen caller (never reads, never hangs up): call handed back after", seconds_since(frozen), "s");
    EXPECT_EQ(*code, 0);
    handed_back("Carrier lost.");
}

TEST_F(HardEnding, TheBbsAsksForItsLineBackWithSigterm) {
    if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
    tmux_door sysop;
    const int port = free_port();
    ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port))));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    const pid_t pid = sysop.pid();
    ASSERT_GT(pid, 1);
    line.settle();
    // Meanwhile: what the door costs while it waits, with a sysop's screen.
    const double cpu0 = cpu_seconds(pid);
    std::this_thread::sleep_for(5s);
    figure("idle at the menu on telnet with the sysop's screen in tmux, 5 s: CPU", (cpu_seconds(pid) - cpu0) * 1000, "ms");
    const auto asked = steady::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto code = sysop.wait_exit(20);
    ASSERT_TRUE(code.has_value()) << "the door did not end on SIGTERM";
    figure("SIGTERM at the menu: door ended after", seconds_since(asked), "s");
    EXPECT_EQ(*code, 0);
    handed_back("");
    // The caller was on line to the end: the door let go of the line.
    line.settle(100, 2);
    EXPECT_TRUE(line.gone);
}

TEST_F(HardEnding, InterruptAndQuitEndTheCallOnAPty) { interrupt_and_quit_end_the_call("pty"); }
TEST_F(HardEnding, InterruptAndQuitEndTheCallOnStandardFiles) { interrupt_and_quit_end_the_call("stdio"); }
TEST_F(HardEnding, InterruptAndQuitEndTheCallOnTelnet) { interrupt_and_quit_end_the_call("telnet"); }

// The BBS's pty as standard input and output, the door's controlling
// terminal: the caller hanging up reaches the door as SIGHUP.
TEST_F(HardEnding, TheCallersTerminalHangsUp) {
    own_pty term;
    ASSERT_TRUE(term.open());
    const pid_t pid = start_on_terminal(inst, inst.env("stdio"), term.slave, -1);
    ASSERT_GT(pid, 0);
    const auto end = steady::now() + 20s;
    while (term.seen.find(" Your Choise ? ") == std::string::npos && steady::now() < end) {
        term.pump();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(term.seen.find(" Your Choise ? "), std::string::npos) << term.seen;
    const auto dropped = steady::now();
    term.hang_up();
    const auto code = wait_pid(pid, 30);
    ASSERT_TRUE(code.has_value()) << "the door did not end when its terminal hung up";
    figure("caller's terminal hangs up (SIGHUP): call handed back after", seconds_since(dropped), "s");
    EXPECT_EQ(*code, 0);
    handed_back("Carrier lost.");
}

// The sysop's terminal goes away on its own (its window closed): the caller
// on telnet goes on, and the call ends normally.
TEST_F(HardEnding, TheSysopsTerminalHangsUpAndTheCallGoesOn) {
    own_pty term;
    const pid_t pid = start_with_sysop_terminal(term);
    ASSERT_GT(pid, 0);
    const auto end = steady::now() + 20s;
    while (line.screen.find(" Your Choise ? ") == std::string::npos && steady::now() < end) {
        line.pump(20);
        term.pump();
    }
    ASSERT_NE(line.screen.find(" Your Choise ? "), std::string::npos) << line.screen;
    // The sysop's screen showed the call before it went away.
    term.pump();
    EXPECT_GT(term.seen.size(), 1000u);
    term.hang_up();
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(reap(pid).has_value()) << "the call ended with the sysop's terminal";
    line.mark = line.screen.size();
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << line.screen;
    line.type(" ");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    line.type("q");
    ASSERT_TRUE(line.wait_for(" Returning you to : ")) << line.screen;
    const auto code = wait_pid(pid, 20, &line);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    handed_back("");
}

// A sysop's terminal that stops taking output (a stuck ssh session, ^S):
// the door draws nothing on it while it is stuck and the call goes on,
// fifteen partition checks and then q, with the record back at the end;
// once the terminal is read again, the screen is drawn on it again.
TEST_F(HardEnding, ASysopTerminalNobodyReadsDoesNotStopTheCall) {
    own_pty term;
    const pid_t pid = start_with_sysop_terminal(term);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    for (int check = 1; check <= 15; ++check) {
        SCOPED_TRACE("partition check " + std::to_string(check));
        line.type("a");
        ASSERT_TRUE(line.wait_for("Press RETURN 2 go on ")) << "the call froze";
        line.type("\r");
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << "the call froze";
    }
    int queued = 0;
    ioctl(term.master, FIONREAD, &queued);
    figure("output waiting unread on the sysop's terminal after 15 checks", queued / 1024.0, "KB");
    // The sysop reads the terminal again: the next screen reaches it.
    term.pump();
    term.seen.clear();
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << printable(line.screen);
    const std::string seen = screen_showing([&] { term.pump(); return term.seen; }, "Velk (c) the Velk authors");
    EXPECT_NE(seen.find("Velk (c) the Velk authors"), std::string::npos) << printable(seen);
    line.type(" ");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    line.type("q");
    ASSERT_TRUE(line.wait_for(" Returning you to : ")) << printable(line.screen);
    const auto code = wait_pid(pid, 30, &line);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    handed_back("");
}

// A caller (or a line full of noise) that never stops sending: the door
// reads through it at the menu without growing, and the caller's q, behind
// it all, still ends the call.
TEST_F(HardEnding, ACallerWhoNeverStopsTyping) {
    const int port = free_port();
    detached_door door;
    door.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    const std::string noise(256 * 1024, 'x');
    const auto began = steady::now();
    for (size_t sent = 0; sent < noise.size() && steady::now() < began + 30s;) {
        pollfd p{line.fd, POLLOUT, 0};
        if (poll(&p, 1, 50) > 0) {
            const ssize_t n = ::send(line.fd, noise.data() + sent, noise.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        line.pump(0);
    }
    line.type("q");
    ASSERT_TRUE(line.wait_for(" Returning you to : ", 60)) << "the door did not get through the keys";
    figure("256 KB of keys the menu ignores, then q: the quit screen came after", seconds_since(began), "s");
    const long kb = memory_kb(door.pid, "VmHWM");
    ASSERT_GT(kb, 0);
    figure("the door's peak memory meanwhile", kb / 1024.0, "MB");
    EXPECT_LT(kb, 64 * 1024) << "the door grew with the caller's bytes";
    const auto code = door.wait_exit(10);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    handed_back("");
}

// A caller who repeats telnet requests without end and never reads what
// the door sends: one a refused option the door must not refuse again and
// again, the other an option turned on and off, which the door does answer
// each time until the caller's side is full. Either way the door's memory
// stays where it was, and the caller hanging up ends the call as usual.
TEST_F(HardEnding, ATelnetRequestFloodFromACallerWhoNeverReads) {
    const struct {
        const char* what;
        std::string request;
    } floods[] = {
        {"DO for an option the door refuses", std::string("\xFF\xFD\x18", 3)},
        {"DO and DONT ECHO", std::string("\xFF\xFD\x01\xFF\xFE\x01", 6)},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        installation fresh;
        ASSERT_TRUE(fresh.make(line_caller));
        caller c;
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        c.fd = sv[1];
        c.telnet = true;
        detached_door door;
        door.start(fresh, fresh.env("telnet:fd:3"), sv[0]);
        close(sv[0]);
        ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << c.screen;
        c.settle();
        const long rss_before = memory_kb(door.pid, "VmRSS");
        std::string burst;
        while (burst.size() < 64 * 1024) burst += flood.request;
        uint64_t sent = 0;
        // Up to 64 MB, or until the caller's side stays full for a second.
        auto last_move = steady::now();
        while (sent < 64ull << 20 && steady::now() < last_move + 1s) {
            pollfd p{c.fd, POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::send(c.fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<uint64_t>(n);
                last_move = steady::now();
            }
        }
        const long peak = memory_kb(door.pid, "VmHWM");
        ASSERT_GT(peak, 0);
        figure(std::string(flood.what) + ": bytes the caller sent", static_cast<double>(sent) / (1 << 20), "MB");
        figure(std::string(flood.what) + ": the door's memory before the flood (VmRSS)", rss_before / 1024.0, "MB");
        figure(std::string(flood.what) + ": the door's peak memory after it (VmHWM)", peak / 1024.0, "MB");
        EXPECT_LT(peak - rss_before, 4 * 1024) << "the door grew with the caller's requests";
        ASSERT_FALSE(reap(door.pid).has_value());
        c.hang_up();
        const auto code = door.wait_exit(30);
        ASSERT_TRUE(code.has_value()) << "the door did not end after the caller dropped the line";
        EXPECT_EQ(*code, 0);
        EXPECT_NE(fresh.log().find("Carrier lost."), std::string::npos) << printable(fresh.log());
        EXPECT_EQ(field(fresh.exitinfo_fields(), "WriteTime").size(), 5u);
    }
}

// A BBS that starts the door without any terminal still has a door that
// serves its telnet caller; and while the caller thinks, the door sleeps.
TEST_F(HardEnding, NoTerminalAtAllStillServesATelnetCaller) {
    const int port = free_port();
    detached_door door;
    door.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    line.settle();
    const double cpu0 = cpu_seconds(door.pid);
    const auto t0 = steady::now();
    std::this_thread::sleep_for(10s);
    const double cpu = cpu_seconds(door.pid) - cpu0, waited = seconds_since(t0);
    figure("idle at the menu on telnet, no terminal, " + std::to_string(static_cast<int>(waited)) + " s: CPU",
           cpu * 1000, "ms");
    figure("idle CPU share", 100 * cpu / waited, "%");
    line.type("a");
    ASSERT_TRUE(line.wait_for("Press RETURN 2 go on ")) << line.screen;
    // This client sends Enter as CR LF, with a telnet command behind it.
    ASSERT_EQ(line.send_or_write("\r\n\xFF\xF1"), 4);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << line.screen;
    line.type(" ");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    line.type("q");
    ASSERT_TRUE(line.wait_for(" Returning you to : ")) << line.screen;
    const auto code = door.wait_exit(10);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    handed_back("");
    EXPECT_NE(inst.log().find("User Checked some drive"), std::string::npos);
    // Nothing meant for a terminal went anywhere but to the caller.
    EXPECT_EQ(read_file(inst.dir / "door.out").find("\xFE"), std::string::npos) << read_file(inst.dir / "door.out");
}

// SIGTERM in the waits the door spends a call in: for a key at the menu on a
// pty (where the door's wait also counts its wake-ups), for room on a telnet
// line whose caller stopped reading in the middle of a long screen, and for
// the third byte of a cursor key that never comes. Each ends the call with
// the record back, without first waiting for the caller.
TEST_F(HardEnding, SigtermEndsEveryKindOfWait) {
    enum class kind { key_at_the_menu, room_on_the_line, third_byte_of_a_cursor_key };
    for (const kind k : {kind::key_at_the_menu, kind::room_on_the_line, kind::third_byte_of_a_cursor_key}) {
        const char* name = k == kind::key_at_the_menu    ? "key at the menu (pty)"
                           : k == kind::room_on_the_line ? "room on a telnet line nobody reads"
                                                         : "third byte of ESC [ (telnet)";
        SCOPED_TRACE(name);
        installation fresh;
        ASSERT_TRUE(fresh.make(line_caller));
        const std::string before_call = fresh.exitinfo_fields();
        // A screen far larger than the line holds, for the caller not to read.
        std::string art;
        for (int i = 0; i < 4000; ++i) art += "\x1B[1;3" + std::to_string(i % 8) + "m line " + std::to_string(i) + "\r\n";
        write_file(fresh.door / "VELK_NFO.ANS", art);
        caller c;
        detached_door door;
        own_pty term;
        if (k == kind::key_at_the_menu) {
            ASSERT_TRUE(term.open());
            door.start(fresh, fresh.env(term.slave));
            c.fd = term.master;
        } else {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
            const int small = 4096;
            setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            c.fd = sv[1];
            c.telnet = true;
            door.start(fresh, fresh.env("telnet:fd:3"), sv[0]);
            close(sv[0]);
        }
        ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << c.screen;
        c.settle();
        if (k == kind::room_on_the_line) c.type("n");      // and never read again
        if (k == kind::third_byte_of_a_cursor_key) c.type("\x1B[");
        std::this_thread::sleep_for(300ms);
        const auto wakeups = [&] {
            std::ifstream st("/proc/" + std::to_string(door.pid) + "/status");
            std::string line;
            long n = 0;
            while (std::getline(st, line))
                if (line.find("ctxt_switches:") != std::string::npos) n += std::stol(line.substr(line.find(':') + 1));
            return n;
        };
        const double cpu0 = cpu_seconds(door.pid);
        const long woke0 = wakeups();
        std::this_thread::sleep_for(2s);
        figure(std::string(name) + ", 2 s: CPU", (cpu_seconds(door.pid) - cpu0) * 1000, "ms");
        figure(std::string(name) + ": wake-ups a second", static_cast<double>(wakeups() - woke0) / 2, "");
        ASSERT_FALSE(reap(door.pid).has_value());
        const auto asked = steady::now();
        ASSERT_EQ(kill(door.pid, SIGTERM), 0);
        const auto code = door.wait_exit(20);
        ASSERT_TRUE(code.has_value()) << "the door did not end on SIGTERM";
        figure(std::string(name) + ": SIGTERM ended the door after", seconds_since(asked) * 1000, "ms");
        EXPECT_EQ(*code, 0);
        const std::string after = fresh.exitinfo_fields();
        EXPECT_EQ(field(after, "UserName"), "Ena Tester");
        EXPECT_NE(field(after, "WriteTime"), field(before_call, "WriteTime"));
        EXPECT_FALSE(fresh.activity_file_present());
        if (k == kind::key_at_the_menu) c.fd = -1;  // the pty closes its own end
        else close(c.fd);
    }
}

}  // namespace
