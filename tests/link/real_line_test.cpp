// The real door on real lines: the stand-in BBS writes the system directory,
// the door runs detached (no sysop terminal) with its caller on a loopback
// telnet socket or a pty. The caller goes back to the BBS, or hangs up in
// the middle of the door's output; either way the door ends with code 0 and
// hands the record back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/loopback.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::read_file;

// Reads until the text shows up, the line closes or the time is up.
std::string read_until(int fd, const std::string& needle, int ms) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

using test_support::connect_loopback;
using test_support::free_loopback_port;

// The caller's end of a pty; close-on-exec, so the door does not hold the
// caller's end open itself.
int open_pty() {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0) {
        grantpt(master);
        unlockpt(master);
    }
    return master;
}

// Whether the caller's menu has come within the time the door may take.
bool at_menu(int fd) { return read_until(fd, "[Q]", 20000).find("[Q]") != std::string::npos; }

struct RealLine : ::testing::Test {
    fs::path root, velk, bbs;
    pid_t pid = -1;

    void SetUp() override {
        velk = fs::path(VELK_BINARY_DIR) / "velk";
        bbs = fs::path(VELK_BINARY_DIR) / "tools" / "velk-bbs";
        fs::path samples = fs::path(VELK_SOURCE_DIR) / "samples";
        if (!fs::exists(velk) || !fs::exists(bbs) || !fs::exists(samples / "VELK.CTL"))
            GTEST_SKIP() << "the door, the stand-in BBS or the samples are not there";
        char tmpl[] = "/tmp/velk_lineXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "door");
        fs::create_directories(root / "bbs");
        fs::copy_file(velk, root / "door" / "velk");
        for (const auto& f : fs::directory_iterator(samples))
            if (f.is_regular_file()) fs::copy_file(f.path(), root / "door" / f.path().filename());
        make_bbs(38400);
    }

    void make_bbs(int baud) {
        std::ofstream(root / "caller.txt") << "UserName = Line Caller\nBaud = " << baud
                                           << "\nComPort = 1\nAnsi = yes\nTimeLeft = 60\nSecurityLevel = 100\n";
        std::string cmd = "'" + bbs.string() + "' make '" + (root / "bbs").string() + "' '" +
                          (root / "caller.txt").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        fs::remove(root / "bbs" / "EXITINFO.BBS.written");
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!root.empty()) fs::remove_all(root);
    }

    // Starts the door detached with its caller on the line, or, given a
    // terminal, on that terminal as its own (standard files and controlling
    // terminal), the way a sysop starts it by hand.
    void start(const std::string& line, const std::string& terminal = "", std::vector<std::string> args = {}) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            int err = open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            // Only what a line names is inherited: "fd:9" must find nothing.
            for (int fd = 3; fd < 256; ++fd) close(fd);
            if (!terminal.empty()) {
                setsid();
                int tty = open(terminal.c_str(), O_RDWR);  // a session leader's first terminal is its own
                if (tty < 0) _exit(127);
                dup2(tty, 0);
                dup2(tty, 1);
            }
            if (chdir((root / "bbs").c_str()) != 0) _exit(127);
            std::vector<std::string> env = {"RA=" + (root / "bbs").string(), "VELK_COM1=" + line,
                                            "VELK_DRIVES=C=/", "PATH=/usr/bin:/bin", "TERM=xterm"};
            if (terminal.empty()) env.push_back("VELK_SYSOP_TTY=none");
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::string prog = (root / "door" / "velk").string();
            std::vector<char*> argv{prog.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(prog.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }

    // The door's exit code, or -1 when it is still running after ms.
    int finish(int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    bool record_written_back() {
        // WriteTime (at 453) is set only when the door writes the record.
        std::string d = read_file(root / "bbs" / "EXITINFO.BBS");
        return d.size() > 458 && d[453] == 5 && d.substr(454, 5) != std::string(5, '\0');
    }

    std::string standard_error() { return read_file(root / "stderr.txt"); }

    std::string log() {
        for (const auto& f : fs::directory_iterator(root / "bbs"))
            if (f.path().extension() == ".LOG") return read_file(f.path());
        return {};
    }

    // However the call went, the door ends with code 0 within ms and hands
    // the record back; the log says whether the carrier was lost.
    void ends_well(int ms, bool carrier_lost) {
        EXPECT_EQ(finish(ms), 0);
        EXPECT_TRUE(record_written_back());
        EXPECT_EQ(log().find("Carrier lost.") != std::string::npos, carrier_lost);
    }

    // The caller at the menu quits and the door goes back to the BBS.
    void caller_quits(int fd) {
        ASSERT_EQ(write(fd, "q", 1), 1);
        read_until(fd, "never shown", 3000);
        ends_well(10000, false);
    }

    // The door started on line ends with code 0 and tells the sysop every
    // text on standard error and in the BBS log.
    void expect_explained(const std::string& line, const std::vector<std::string>& told) {
        for (const auto& f : fs::directory_iterator(root / "bbs"))
            if (f.path().extension() == ".LOG") fs::remove(f.path());
        start(line);
        EXPECT_EQ(finish(20000), 0);
        const std::string err = standard_error(), logged = log();
        for (const std::string& t : told) {
            EXPECT_NE(err.find(t), std::string::npos) << err;
            EXPECT_NE(logged.find(t), std::string::npos) << logged;
        }
    }
};

}  // namespace

TEST_F(RealLine, TelnetCallerGoesBackToTheBbs) {
    int port = free_loopback_port();
    start("telnet-listen:127.0.0.1:" + std::to_string(port));
    int s = connect_loopback(port);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(at_menu(s));
    caller_quits(s);
    close(s);
}

TEST_F(RealLine, TelnetCallerHangsUpInTheMiddleOfOutput) {
    int port = free_loopback_port();
    start("telnet-listen:127.0.0.1:" + std::to_string(port));
    int s = connect_loopback(port);
    ASSERT_GE(s, 0);
    read_until(s, "\x1b[", 10000);  // the opening screen has begun
    close(s);
    ends_well(20000, true);
}

TEST_F(RealLine, PtyCallerHangsUpAtTheMenu) {
    int master = open_pty();
    ASSERT_GE(master, 0);
    start(ptsname(master));
    ASSERT_TRUE(at_menu(master));
    close(master);
    ends_well(20000, true);
}

TEST_F(RealLine, LocalSessionEndsWhenItsTerminalHangsUp) {
    // At speed 0 the sysop's terminal is the caller's line as well: when it
    // goes away the caller is gone, not just the sysop's screen.
    make_bbs(0);
    int master = open_pty();
    ASSERT_GE(master, 0);
    start("", ptsname(master));
    ASSERT_TRUE(at_menu(master));
    close(master);
    ends_well(10000, true);
}

// A local session (speed 0) started with the caller's line on the standard
// files, as a door script that serves remote callers that way does: the
// sysop is the caller, at the terminal the door was started on, whatever
// the setting says, and the log says it was not used. The terminal gets its
// mode back at the end.
TEST_F(RealLine, LocalSessionUsesItsTerminalWhateverTheLinkSetting) {
    struct way {
        std::string line;
        std::vector<std::string> args;
        std::string unused;
    };
    const way ways[] = {
        {"stdio", {}, "VELK_COM1=stdio is not used"},
        {"", {"--link", "stdio"}, "--link stdio is not used"},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.unused);
        make_bbs(0);
        for (const auto& f : fs::directory_iterator(root / "bbs"))
            if (f.path().extension() == ".LOG") fs::remove(f.path());
        const int master = open_pty();
        ASSERT_GE(master, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(master, &before), 0);
        start(w.line, ptsname(master), w.args);
        ASSERT_TRUE(at_menu(master));
        ASSERT_EQ(write(master, "q", 1), 1);
        read_until(master, "never shown", 3000);
        ends_well(10000, false);
        EXPECT_NE(log().find(w.unused), std::string::npos) << log();
        termios after{};
        ASSERT_EQ(tcgetattr(master, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        close(master);
    }
}

// Without a terminal to be the sysop's, such a local session cannot be
// served: the door says so at once, naming the setting.
TEST_F(RealLine, LocalSessionWithoutATerminalSaysWhy) {
    make_bbs(0);
    expect_explained("stdio", {"Cannot run the local session", "VELK_COM1=stdio"});
}

TEST_F(RealLine, SysopTerminalThatGoesAwayAloneLeavesTheCallRunning) {
    int master = open_pty();
    ASSERT_GE(master, 0);
    int port = free_loopback_port();
    start("telnet-listen:127.0.0.1:" + std::to_string(port), ptsname(master));
    int s = connect_loopback(port);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(at_menu(s));
    read_until(master, "[Q]", 5000);
    close(master);
    std::this_thread::sleep_for(500ms);
    caller_quits(s);  // the caller is still served
    close(s);
}

namespace {

// A listener of the BBS's on a free loopback port, for the door to call back.
struct bbs_listener {
    int fd = -1;
    int port = 0;
    bbs_listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return;
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~bbs_listener() { close(fd); }
    // The door's connection, or -1 when none came within ms.
    int accept_within(int ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

}  // namespace

// The BBS waits on a port and the door connects back to it, speaking plain
// TCP or telnet; the call runs and goes back as on any other line.
TEST_F(RealLine, DoorConnectsBackToTheBbs) {
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "telnet-connect" : "tcp-connect");
        make_bbs(38400);
        bbs_listener bbs_side;
        ASSERT_GT(bbs_side.port, 0);
        start(std::string(telnet ? "telnet-connect" : "tcp-connect") + ":127.0.0.1:" + std::to_string(bbs_side.port));
        int s = bbs_side.accept_within(20000);
        ASSERT_GE(s, 0);
        std::string seen = read_until(s, "[Q]", 20000);
        ASSERT_NE(seen.find("[Q]"), std::string::npos);
        // Telnet opens with its offers (IAC WILL ECHO); plain TCP has none.
        EXPECT_EQ(seen.find("\xFF\xFB\x01") != std::string::npos, telnet);
        ASSERT_NO_FATAL_FAILURE(caller_quits(s));
        close(s);
    }
}

// A line that cannot be opened: the door ends as without a driver, and the
// sysop reads on standard error and in the BBS log which line it was and why.
TEST_F(RealLine, ALineThatCannotOpenIsExplained) {
    bbs_listener taken;  // a port in use, and one that nobody listens on
    ASSERT_GT(taken.port, 0);
    int refused = free_loopback_port();
    struct failure_case {
        std::string setting;
        std::vector<std::string> told;
    };
    const failure_case cases[] = {
        {"/dev/ttyNOPE", {"VELK_COM1=/dev/ttyNOPE", "/dev/ttyNOPE: No such file or directory"}},
        {"fd:9", {"descriptor 9", "Bad file descriptor"}},
        {"telnet-listen:127.0.0.1:" + std::to_string(taken.port),
         {"cannot listen on 127.0.0.1:" + std::to_string(taken.port), "Address already in use"}},
        {"tcp-connect:127.0.0.1:" + std::to_string(refused),
         {"cannot connect to 127.0.0.1:" + std::to_string(refused), "Connection refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        make_bbs(38400);
        expect_explained(c.setting, c.told);
    }
}

// A door that cannot start tells the sysop which file, where it looked and
// why, on standard error and in the BBS log; the BBS still gets exit code 0.
TEST_F(RealLine, AStartUpThatFailsIsExplained) {
    const std::string bbs_dir = (root / "bbs").string() + "/", door_dir = (root / "door").string() + "/";
    const std::string control = read_file(root / "door" / "VELK.CTL");
    struct failure_case {
        const char* what;
        std::string control_file;  // empty: none at all
        bool drop_file;
        std::vector<std::string> told;
    };
    const failure_case cases[] = {
        {"no drop file", control, false,
         {"No drop file: " + bbs_dir + "ExitInfo.BBS: No such file or directory", "searched the system directory " + bbs_dir}},
        {"no control file", "", true,
         {"Cannot read the control file: " + door_dir + "VELK.CTL: No such file or directory",
          "searched the program directory " + door_dir}},
        {"a line without '='", "SYSNAME = Test BBS\nGARBAGE\n", true,
         {"Bad control file " + door_dir + "VELK.CTL: Missing '=' in line 2"}},
        {"an unknown key", "SYSNAME = Test BBS\nCOLOUR = 7\n", true,
         {"Bad control file " + door_dir + "VELK.CTL: unknown key 'COLOUR' in line 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_bbs(0);  // a local session: no line to open
        if (!c.drop_file)
            for (const auto& f : fs::directory_iterator(root / "bbs")) {
                std::string n = f.path().filename().string();
                for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (n == "EXITINFO.BBS" || n == "DORINFO1.DEF" || n == "DOOR32.SYS" || n == "DOOR.SYS")
                    fs::remove(f.path());
            }
        fs::remove(root / "door" / "VELK.CTL");
        if (!c.control_file.empty()) std::ofstream(root / "door" / "VELK.CTL") << c.control_file;
        expect_explained("", c.told);
    }
}
