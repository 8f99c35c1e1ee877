// The call ending every hard way, with the real door: the caller drops the
// line in the middle of a screen, stops reading while the door writes, the
// BBS sends SIGTERM, a terminal hangs up, and the door runs with no
// terminal at all. Each time the BBS gets its record back and the door
// ends with exit code 0. How long the door takes is printed as a figure.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>

#include <memory>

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

// The door in a session of its own with in and out as its standard input
// and output (the BBS's connection), its errors into door.out.
pid_t start_on_standard_files(const installation& inst, const std::vector<std::string>& env, int in, int out) {
    const std::string errors = (inst.dir / "door.out").string();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(inst.bbs.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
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

namespace {

// The sysop consoles' sockets the door listens on, wherever in the BBS.
int console_sockets(const fs::path& bbs) {
    int found = 0;
    for (const auto& f : fs::recursive_directory_iterator(bbs))
        if (f.path().extension() == ".sock") ++found;
    return found;
}

}  // namespace

// Every other signal whose default would end the door (timers, the user
// signals, the CPU limit, the real-time signals) ends the call at a prompt
// as SIGTERM does: exit code 0, the record back, the activity file and the
// console socket gone.
TEST_F(HardEnding, EveryTerminatingSignalHandsTheRecordBack) {
    const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,      SIGIO,
                           SIGPWR,  SIGXCPU, SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
    // One door a signal, all at once: each its own BBS and caller.
    struct one_call {
        int sig;
        installation bbs;
        std::string fields_before;
        caller c;
        detached_door door;
    };
    std::vector<std::unique_ptr<one_call>> calls;
    for (const int sig : signals) {
        auto& call = *calls.emplace_back(std::make_unique<one_call>());
        call.sig = sig;
        ASSERT_TRUE(call.bbs.make(line_caller));
        call.fields_before = call.bbs.exitinfo_fields();
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        call.c.fd = sv[1];
        call.c.telnet = true;
        call.door.start(call.bbs, call.bbs.env("telnet:fd:3"), sv[0]);
        close(sv[0]);
    }
    for (auto& call : calls) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(call->sig) + " (" + strsignal(call->sig) + ")");
        ASSERT_TRUE(call->c.wait_for(" Your Choise ? ")) << printable(call->c.screen);
        call->c.settle();
        EXPECT_EQ(console_sockets(call->bbs.bbs), 1);
        EXPECT_TRUE(call->bbs.activity_file_present());
        ASSERT_EQ(kill(call->door.pid, call->sig), 0);
    }
    for (auto& call : calls) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(call->sig) + " (" + strsignal(call->sig) + ")");
        call->door.code = wait_pid(call->door.pid, 30, &call->c).value_or(-2);
        EXPECT_EQ(*call->door.code, 0) << "-1: the signal killed the door; -2: it did not end";
        const std::string after = call->bbs.exitinfo_fields();
        EXPECT_NE(field(after, "WriteTime"), field(call->fields_before, "WriteTime"));
        EXPECT_EQ(field(after, "UserName"), "Ena Tester");
        EXPECT_FALSE(call->bbs.activity_file_present());
        EXPECT_EQ(console_sockets(call->bbs.bbs), 0);
    }
}

// A BBS that limits the size of the files its doors write (ulimit -f): the
// log line that would cross the limit is not written at all, no torn line
// is left for the next node's to stick to, and the call goes on and hands
// the record back as always.
TEST_F(HardEnding, AFileSizeLimitLeavesTheLogWholeAndTheRecordBack) {
    // Earlier lines of the BBS, up to just under the limit.
    std::string earlier;
    while (earlier.size() < 8000) earlier += "> 20-Dec 23:59:59 RA01 An earlier line of the BBS's own\r\n";
    write_file(inst.bbs / "RA.LOG", earlier);
    rlimit before_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before_limit), 0);
    rlimit limit = before_limit;
    limit.rlim_cur = earlier.size() + 20;  // the door's first line crosses it
    detached_door door;
    const int door_end = socket_line();
    // The door inherits the limit as from a BBS's shell; the test itself
    // writes nothing while it holds.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    door.start(inst, inst.env("telnet:fd:3"), door_end);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before_limit), 0);
    close(door_end);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    line.type("q");
    door.code = wait_pid(door.pid, 30, &line).value_or(-2);
    EXPECT_EQ(*door.code, 0) << "-1: a signal killed the door; -2: it did not end";
    EXPECT_EQ(inst.log(), earlier);
    const std::string after = inst.exitinfo_fields();
    EXPECT_NE(field(after, "WriteTime"), field(before, "WriteTime"));
    EXPECT_FALSE(inst.activity_file_present());
}

// A relaying BBS that stops reading once the caller quits, waiting for the
// door to end: on a Unix socket or a pipe, the bytes the kernel took count
// as sent, as on TCP, so the door ends at once instead of after the stall
// limit (a minute), and what it said last still waits for the BBS.
TEST_F(HardEnding, ABbsThatStopsReadingAtTheEndDoesNotHoldTheDoor) {
    enum class way { socket_handle, socket_on_standard_files, pipes_on_standard_files };
    for (const way w : {way::socket_handle, way::socket_on_standard_files, way::pipes_on_standard_files}) {
        SCOPED_TRACE(w == way::socket_handle              ? "a socketpair as descriptor 3"
                     : w == way::socket_on_standard_files ? "a socketpair as standard input and output"
                                                          : "pipes as standard input and output");
        installation fresh;
        ASSERT_TRUE(fresh.make(line_caller));
        const std::string fields_before = fresh.exitinfo_fields();
        caller c;
        int keys = -1;  // where the caller types, when not on c.fd
        detached_door door;
        if (w == way::pipes_on_standard_files) {
            int to_door[2], from_door[2];
            ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
            door.pid = start_on_standard_files(fresh, fresh.env("stdio"), to_door[0], from_door[1]);
            close(to_door[0]);
            close(from_door[1]);
            c.fd = from_door[0];
            keys = to_door[1];
        } else {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
            c.fd = sv[1];
            c.telnet = true;
            if (w == way::socket_handle) {
                door.start(fresh, fresh.env("telnet:fd:3"), sv[0]);
            } else {
                door.pid = start_on_standard_files(fresh, fresh.env("telnet:stdio"), sv[0], sv[0]);
            }
            close(sv[0]);
        }
        ASSERT_GT(door.pid, 0);
        ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << printable(c.screen);
        c.settle();
        if (keys >= 0) {
            ASSERT_EQ(write(keys, "q", 1), 1);
        } else {
            c.type("q");
        }
        // Nothing more is read from here on; the bound is well below the
        // stall limit.
        door.code = wait_pid(door.pid, 40).value_or(-2);
        EXPECT_EQ(*door.code, 0) << "-2: the door waited for the BBS to read";
        int unread = 0;
        ASSERT_EQ(ioctl(c.fd, FIONREAD, &unread), 0);
        EXPECT_GT(unread, 0);
        EXPECT_NE(field(fresh.exitinfo_fields(), "WriteTime"), field(fields_before, "WriteTime"));
        if (keys >= 0) close(keys);
    }
}

// A door waiting for its telnet-listen caller gives up after the wait the
// sysop set (VELK_LISTEN_WAIT, seconds) and says so; the call never began,
// and the BBS's record stays exactly as the BBS wrote it. A wait that is no
// number of seconds is refused at once, as a line that cannot be opened.
TEST_F(HardEnding, ATelnetCallerWhoNeverComes) {
    struct wait_case {
        const char* setting;
        const char* told;
        bool record_untouched;
    };
    const wait_case cases[] = {
        {"1", "none came within 1 s (VELK_LISTEN_WAIT)", true},
        {"soon", "VELK_LISTEN_WAIT=soon: not a number of seconds", false},
    };
    for (const wait_case& wc : cases) {
        SCOPED_TRACE(wc.setting);
        installation fresh;
        ASSERT_TRUE(fresh.make(line_caller));
        const std::string record = read_file(fresh.bbs / "EXITINFO.BBS");
        std::vector<std::string> env = fresh.env("telnet-listen:127.0.0.1:" + std::to_string(free_port()));
        env.push_back(std::string("VELK_LISTEN_WAIT=") + wc.setting);
        detached_door door;
        door.start(fresh, env);
        EXPECT_EQ(door.wait_exit(30), 0);
        EXPECT_EQ(read_file(fresh.bbs / "EXITINFO.BBS") == record, wc.record_untouched);
        EXPECT_NE(fresh.log().find(wc.told), std::string::npos) << printable(fresh.log());
        EXPECT_NE(read_file(fresh.dir / "door.out").find(wc.told), std::string::npos)
            << read_file(fresh.dir / "door.out");
        EXPECT_FALSE(fresh.activity_file_present());
    }
}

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

// Every kind of wait the door spends a call in, on every kind of line it
// makes sense on, ended every hard way: the BBS's SIGTERM, SIGHUP of the
// caller's terminal (only the standard files make it the caller's), and the
// caller dropping the line. Printed: the door's CPU and wake-ups over a
// second of the wait, and how long the ending took. Asserted: the door
// ended well within seconds, with exit code 0 and the record back.
enum class wait_kind { key, third_byte, transmit, drain, pause, page_tune, chat };
enum class line_kind { pty, stdio, telnet };
enum class ending { sigterm, sighup, carrier };

struct wait_case {
    wait_kind wait;
    line_kind line;
    ending end;
};

std::string case_name(const wait_case& c) {
    static const char* waits[] = {"key", "third_byte_of_esc", "transmit", "drain", "pause", "page_tune", "chat"};
    static const char* lines[] = {"pty", "stdio", "telnet"};
    static const char* endings[] = {"sigterm", "sighup", "carrier_lost"};
    return std::string(waits[static_cast<int>(c.wait)]) + "_" + lines[static_cast<int>(c.line)] + "_" +
           endings[static_cast<int>(c.end)];
}

// A drain needs a line that reports its queue (a socket); SIGHUP is the
// caller's only on standard files; a chat needs the sysop's keyboard, which
// standard files that are the caller's terminal leave the door without.
std::vector<wait_case> wait_cases() {
    std::vector<wait_case> all;
    for (wait_kind w : {wait_kind::key, wait_kind::third_byte, wait_kind::transmit, wait_kind::drain, wait_kind::pause,
                        wait_kind::page_tune, wait_kind::chat})
        for (line_kind l : {line_kind::pty, line_kind::stdio, line_kind::telnet})
            for (ending e : {ending::sigterm, ending::sighup, ending::carrier}) {
                if (w == wait_kind::drain && l != line_kind::telnet) continue;
                if (e == ending::sighup && l != line_kind::stdio) continue;
                if (w == wait_kind::chat && l == line_kind::stdio) continue;
                all.push_back({w, l, e});
            }
    return all;
}

class WaitEnding : public HardEnding, public ::testing::WithParamInterface<wait_case> {};

long wakeups(pid_t pid) {
    std::istringstream st(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string row;
    long n = 0;
    while (std::getline(st, row))
        if (row.find("ctxt_switches:") != std::string::npos) n += std::stol(row.substr(row.find(':') + 1));
    return n;
}

TEST_P(WaitEnding, EndsTheCallAtOnce) {
    const wait_case wc = GetParam();
    // A screen far larger than the line holds for transmit; for the drain
    // one that the door's side of the socket takes whole.
    std::string art;
    const int rows = wc.wait == wait_kind::drain ? 300 : 4000;
    for (int i = 0; i < rows; ++i) art += "\x1B[1;3" + std::to_string(i % 8) + "m line " + std::to_string(i) + "\r\n";
    write_file(inst.door / "VELK_NFO.ANS", art);

    // The sysop's terminal, for the chat's keys; otherwise the caller's pty.
    own_pty term;
    ASSERT_TRUE(term.open());
    detached_door door;
    const bool sysop_terminal = wc.wait == wait_kind::chat;
    const int port = free_port();
    const std::string com1 = wc.line == line_kind::telnet ? "telnet-listen:127.0.0.1:" + std::to_string(port)
                             : wc.line == line_kind::stdio ? "stdio"
                                                           : std::string();
    own_pty caller_pty;
    if (wc.line == line_kind::pty && sysop_terminal) {
        ASSERT_TRUE(caller_pty.open());
    }
    const std::string pty_line = sysop_terminal ? caller_pty.slave : term.slave;
    if (sysop_terminal || wc.line == line_kind::stdio) {
        door.pid = start_on_terminal(inst, inst.env(com1.empty() ? pty_line : com1), term.slave, -1);
    } else {
        door.start(inst, inst.env(com1.empty() ? pty_line : com1));
    }
    ASSERT_GT(door.pid, 0);
    if (wc.line == line_kind::telnet) {
        // A small window, which a long screen fills.
        line.fd = test_support::connect_loopback(port, 500, 20ms, 4096);
        line.telnet = true;
    } else {
        line.fd = dup(sysop_terminal ? caller_pty.master : term.master);
    }
    ASSERT_GE(line.fd, 0);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    line.settle(200);

    switch (wc.wait) {
    case wait_kind::key: break;
    case wait_kind::third_byte: line.type("\x1B["); break;
    case wait_kind::transmit:
    case wait_kind::drain: line.type("n"); break;  // and never read again
    case wait_kind::pause:
        line.type("a");
        ASSERT_TRUE(line.wait_for("Total size(KB)")) << printable(line.screen);
        break;
    case wait_kind::page_tune:
    case wait_kind::chat:
        line.type("p");
        ASSERT_TRUE(line.wait_for("Reason to disturb the SySop : ")) << printable(line.screen);
        line.type("just so\r");
        ASSERT_TRUE(line.wait_for("Yelling at the SySop")) << printable(line.screen);
        if (wc.wait == wait_kind::chat) {
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(write(term.master, "c", 1), 1);
            line.settle(300, 3);
        }
        break;
    }
    std::this_thread::sleep_for(300ms);
    if (wc.wait != wait_kind::transmit && wc.wait != wait_kind::drain) line.settle(100, 1);
    // The sysop's screen is read as a terminal does; a pty that is the
    // caller's line is read only by the caller.
    const auto sysop_reads = [&] {
        if (sysop_terminal) term.pump();
    };
    sysop_reads();

    const double cpu0 = cpu_seconds(door.pid);
    const long woke0 = wakeups(door.pid);
    std::this_thread::sleep_for(1s);
    sysop_reads();
    const double cpu = cpu_seconds(door.pid) - cpu0;
    const long woke = wakeups(door.pid) - woke0;
    ASSERT_FALSE(reap(door.pid).has_value()) << "the door left its wait before the ending came";

    const auto asked = steady::now();
    if (wc.end != ending::carrier) {
        ASSERT_EQ(kill(door.pid, wc.end == ending::sigterm ? SIGTERM : SIGHUP), 0);
    } else {
        line.hang_up();
        if (wc.line != line_kind::telnet) (sysop_terminal ? caller_pty : term).hang_up();
    }
    std::optional<int> code;
    while (!code && seconds_since(asked) < 10) {
        code = door.wait_exit(0.005);
        sysop_reads();
    }
    const double took = seconds_since(asked);
    std::printf("[ figure   ] %s: CPU %.3f ms over 1 s, %ld wake-ups a second, ended after %.1f ms\n",
                case_name(wc).c_str(), cpu * 1000, woke, took * 1000);
    ASSERT_TRUE(code.has_value()) << "the door did not end";
    EXPECT_EQ(*code, 0);
    handed_back(wc.end == ending::carrier || wc.end == ending::sighup ? "Carrier lost." : "");
}

INSTANTIATE_TEST_SUITE_P(EveryWait, WaitEnding, ::testing::ValuesIn(wait_cases()),
                         [](const ::testing::TestParamInfo<wait_case>& info) { return case_name(info.param); });

}  // namespace
