// velk-sysop against doors that are not what they seem: one that answers
// with terminal controls in every field, one of another user, one that is
// stopped with its queue full, one that answers a byte at a time. Nothing
// but glyphs reaches the sysop's terminal, no key reaches a door it may not
// trust, and every exchange ends by itself. Also its command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

using namespace test_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

const fs::path sysop_program = fs::path(VELK_BINARY_DIR) / "tools" / "velk-sysop";
const fs::path bbs_program = fs::path(VELK_BINARY_DIR) / "tools" / "velk-bbs";

// Everything a terminal could take for a command.
const std::string hostile = "\x1b]52;c;ZXZpbA==\x07\x1b]2;pwned\x07\x1b[2J\x1b[?1049h\xc2\x9b" "2J\x9b\r\b\x7f\x1b" "c";

// One message on the socket: the type, the payload's length in four bytes with the highest first,
// then the payload. message('H', "1 control") is H 00 00 00 09 and nine characters, 14 bytes in
// all.
std::string message(char type, const std::string& payload) {
    std::string m(1, type);
    for (int shift = 24; shift >= 0; shift -= 8) m += static_cast<char>((payload.size() >> shift) & 0xFF);
    return m + payload;
}

// The first byte that would be more than a glyph on a terminal (a control
// byte other than those allowed, DEL, a C1 control or broken UTF-8), or
// npos.
size_t first_control(const std::string& s, const std::string& allowed) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x20 && allowed.find(static_cast<char>(b)) == std::string::npos) return i;
        // C2 9B is well-formed UTF-8 for the control U+009B, so this test has to come before the
        // decoding below, which would step over it as a good character.
        if (b == 0x7F || (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) < 0xA0)) return i;
        if (b >= 0x80) {
            // The lead byte gives the length of the character. 0x80 to 0xC1 cannot begin one and
            // get 0, and a character cut off by the end of the string counts as broken too.
            const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
            if (n == 0 || i + n > s.size()) return i;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return i;
            // The loop's own step adds the last one.
            i += n - 1;
        }
    }
    return std::string::npos;
}

// The code stays -1 when the pty or a pipe cannot be made, and is -1 as well when the program dies
// of a signal; 127 means execve failed.
struct run_result {
    int code = -1;             // -2: ran too long and was killed
    std::string out, err;      // standard output (the terminal when on a pty), standard error
};

// velk-sysop with args (run by the program before, when given), standard
// input and output a pty (or a pipe), keys typed once it runs; killed after
// seconds, or sent SIGTERM after stop_after.
run_result run_sysop(const std::vector<std::string>& args, const std::vector<std::string>& env, bool on_pty,
                     const std::string& keys = "", double seconds = 20, double stop_after = 0,
                     const std::vector<std::string>& before = {}, const fs::path& program = sysop_program) {
    run_result r;
    int master = -1, slave = -1, out[2], err[2];
    if (on_pty && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, and only the leader of such a session can
        // take the pty as its own with TIOCSCTTY. Without a pty the program has no terminal at
        // all.
        setsid();
        if (on_pty) {
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
        } else {
            dup2(open("/dev/null", O_RDONLY), 0);
            dup2(out[1], 1);
        }
        dup2(err[1], 2);
        // Drops the child's copies of the pty and pipe ends, and whatever else the test program
        // had open.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        std::vector<char*> argv, envp;
        // With a program in before, that one is executed and gets velk-sysop and its arguments as
        // its own last arguments. execve does not search PATH, so the first entry must be a full
        // path. The environment is env and nothing else.
        for (const std::string& a : before) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (on_pty) close(slave);
    const int reader = on_pty ? master : out[0];
    // Keys need on_pty, as master is -1 without it. The pty holds them until the program reads.
    if (!keys.empty()) (void)!write(master, keys.data(), keys.size());
    const auto start = steady::now();
    bool stopped = false;
    for (;;) {
        // The 20 ms limit brings the loop round to the exit and time checks even when the program
        // is silent. Both outputs are read as they come, because a full pipe would block the
        // program and it would never end.
        pollfd p[2] = {{reader, POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(p, 2, 20) > 0) {
            char buf[4096];
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents) continue;
                const ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n > 0) (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        const double ran = std::chrono::duration<double>(steady::now() - start).count();
        if (stop_after > 0 && ran > stop_after && !stopped) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        // The limit counts from the start, so it also catches a program that ignores the SIGTERM
        // above. SIGKILL cannot be ignored, which is why the waitpid after it may block.
        if (ran > seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            r.code = -2;
            break;
        }
    }
    // What was still on its way.
    for (int fd : {reader, err[0]}) {
        // The program may have written between the last poll and its exit. Reading must not block
        // here, since a process it left behind could still hold the other end open.
        fcntl(fd, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) (fd == reader ? r.out : r.err).append(buf, static_cast<size_t>(n));
        close(fd);
    }
    if (on_pty) close(out[0]);
    return r;
}

// The zeroed struct and the copy of at most size - 1 bytes keep the path terminated. A longer path
// would be cut, so the test folder's path has to be short.
sockaddr_un address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// A door that is not one: a child listening on node 1 that writes all it
// receives to a file and answers each connection as serve says. As_user
// (when not 0) is the user it listens as.
struct fake_door {
    // Stays -1 until start, and the destructor checks for that: kill with -1 would signal every
    // process it may reach.
    pid_t pid = -1;
    std::string heard;

    void start(const std::string& folder, uid_t as_user, const std::function<void(int, const std::string&)>& serve,
               int backlog = 4) {
        heard = folder + "/../heard";
        pid = fork();
        if (pid == 0) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un a = address(folder + "/node1.sock");
            // bind creates the socket file and needs write access to the folder, so it comes
            // before the change of user. The group is changed before the user, because afterwards
            // the right to do so is gone. Each stage that fails has its own exit code.
            if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) _exit(3);
            // Peer credentials are those of the listen, so the user it
            // takes is the one a console sees.
            if (as_user && (setresgid(as_user, as_user, as_user) != 0 || setresuid(as_user, as_user, as_user) != 0)) _exit(4);
            if (listen(fd, backlog) != 0) _exit(5);
            const int log = open(heard.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            alarm(60);  // it ends by itself
            if (!serve) pause();  // never takes a connection
            for (;;) {
                const int c = accept(fd, nullptr, nullptr);
                if (c < 0) continue;
                // Each connection gets its own process, so a slow serve does not keep the next
                // caller waiting.
                if (fork() == 0) {
                    char hello[13];  // the console's hello: "H", its length, "1 verb"
                    const ssize_t got = recv(c, hello, 5, MSG_WAITALL);
                    // The last of the four length bytes is enough, as only payloads of up to 8
                    // bytes fit behind the 5-byte head in hello: "1 attach" is 8, which fills all
                    // 13. After a longer or broken payload h holds the head alone.
                    const size_t rest = got == 5 ? static_cast<uint8_t>(hello[4]) : 0;
                    std::string h(hello, got > 0 ? static_cast<size_t>(got) : 0);
                    if (rest > 0 && rest <= 8 && recv(c, hello + 5, rest, MSG_WAITALL) == static_cast<ssize_t>(rest))
                        h.append(hello + 5, rest);
                    (void)!write(log, h.data(), h.size());
                    // Logs whatever follows the hello while serve is still answering, so keys sent
                    // in the meantime are written down too.
                    std::thread([c, log] {
                        char buf[4096];
                        ssize_t n;
                        while ((n = read(c, buf, sizeof buf)) > 0) (void)!write(log, buf, static_cast<size_t>(n));
                    }).detach();
                    serve(c, h);
                    // _exit ends the logging thread and closes the connection, so both sides get a
                    // moment to read what is still on its way.
                    std::this_thread::sleep_for(300ms);
                    _exit(0);
                }
                close(c);
            }
        }
        // bind makes the socket file; the test waits up to 10 s for it before a program looks into
        // the folder.
        const auto end = steady::now() + 10s;
        while (!fs::exists(folder + "/node1.sock") && steady::now() < end) std::this_thread::sleep_for(10ms);
    }
    ~fake_door() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Gives each test its own folder for node sockets, passed to the program in VELK_SYSOP_DIR. t is
// declared before folder because folder's initial value is built from it.
class Sysop : public ::testing::Test {
protected:
    temp_dir t;
    std::string folder = t / "velk";

    void SetUp() override {
        if (!fs::exists(sysop_program)) GTEST_SKIP() << "no velk-sysop";
        fs::create_directory(folder);
        // create_directory leaves the mode to the umask, and a folder that others may write is
        // refused, so the mode is set outright.
        chmod(folder.c_str(), 0700);
    }
    std::vector<std::string> env() const { return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "VELK_SYSOP_DIR=" + folder}; }
    std::string heard(const fake_door& d) const { return read_file(d.heard); }
};

// MSG_NOSIGNAL turns a write to a program that has already hung up into an error, ignored here,
// where SIGPIPE would kill the process that serves the connection.
void send_all(int fd, const std::string& s) { (void)!send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

// Fields are name=value, separated by tabs. The hostile text contains no tab, so it stays within
// its field; paging and ringing are 1 so that --watch has a page to report.
const std::string hostile_line = "node=1\tcaller=" + hostile + "\tlocation=" + hostile + "\tleft=4" + hostile +
                                 "\tpaging=1\twants_chat=0\tringing=1\tconsole=0\tactivity=" + hostile + "\treason=" + hostile;

TEST_F(Sysop, NothingButGlyphsFromADoorReachesTheTerminal) {
    fake_door d;
    // An attach is refused with a hostile reason, and other hellos get the hostile status line. A
    // follow is held open for 3 s, longer than the 2 s after which --watch is sent SIGTERM, so the
    // door does not hang up first.
    d.start(folder, 0, [](int c, const std::string& h) {
        send_all(c, h.find("attach") != std::string::npos ? message('E', hostile) : message('N', hostile_line));
        if (h.find("follow") != std::string::npos) std::this_thread::sleep_for(3s);
    });
    const run_result listed = run_sysop({}, env(), false);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("\n1    "), std::string::npos) << listed.out;
    EXPECT_EQ(first_control(listed.out, "\n"), std::string::npos) << listed.out;

    const run_result watched = run_sysop({"--watch"}, env(), false, "", 20, 2);
    EXPECT_NE(watched.out.find("pages the sysop"), std::string::npos) << watched.out;
    // The watch may ring the bell for a page, so \a is allowed here and not in the list.
    EXPECT_EQ(first_control(watched.out, "\n\a"), std::string::npos) << watched.out;

    const run_result attached = run_sysop({"1"}, env(), true);
    EXPECT_EQ(attached.code, 1);
    EXPECT_NE(attached.err.find("velk-sysop: node 1: "), std::string::npos) << attached.err;
    EXPECT_EQ(first_control(attached.err, "\n"), std::string::npos) << attached.err;
    // Refused: nothing drawn that would clear or move over the shell's lines.
    EXPECT_EQ(attached.out.find('\x1b'), std::string::npos) << attached.out;
}

TEST_F(Sysop, NoKeyReachesADoorOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    chmod(folder.c_str(), 0755);
    fake_door d;
    // The answer looks like that of a proper door. The list must name the user who listens, 65534,
    // and show nothing of the answer.
    d.start(folder, 65534, [](int c, const std::string&) { send_all(c, message('H', "1 control") + message('N', "node=1\tcaller=Fake")); });
    const run_result listed = run_sysop({}, env(), false);
    EXPECT_NE(listed.out.find("held by user 65534"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Fake"), std::string::npos) << listed.out;
    const run_result attached = run_sysop({"1"}, env(), true, "secret\x1bq\r");
    EXPECT_EQ(attached.code, 1);
    EXPECT_NE(attached.err.find("held by user 65534"), std::string::npos) << attached.err;
    run_sysop({"--watch"}, env(), false, "", 20, 1.5);
    EXPECT_EQ(heard(d), "") << "the untrusted door was spoken to";
}

// A door that is stopped (its queue full), and one that answers a byte
// every 1.5 s: the list and the attach end by themselves and say so.
TEST_F(Sysop, ADoorThatDoesNotAnswerIsToldApart) {
    {
        fake_door frozen;
        frozen.start(folder, 0, nullptr, 0);
        std::vector<int> queued;
        const sockaddr_un a = address(folder + "/node1.sock");
        // Fills the queue: with a backlog of 0 the connects soon fail, and the first failure ends
        // the loop. They do not block, or the test itself would hang here. The sockets stay open
        // until both runs are over.
        for (int i = 0; i < 64; ++i) {
            queued.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (connect(queued.back(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) break;
        }
        const run_result listed = run_sysop({}, env(), false);
        EXPECT_EQ(listed.code, 1);
        EXPECT_NE(listed.out.find("1    its door takes no connection"), std::string::npos) << listed.out;
        const run_result attached = run_sysop({"1"}, env(), true);
        EXPECT_EQ(attached.code, 1);
        EXPECT_NE(attached.err.find("takes no connection"), std::string::npos) << attached.err;
        for (int fd : queued) close(fd);
    }
    // Killing the first door leaves its socket file behind. The second door's bind would fail on
    // it, and start would take the old file for the new one.
    fs::remove(folder + "/node1.sock");
    fake_door slow;
    // Eight bytes over 12 s are fewer than the 14 of the first message, so no whole message
    // arrives. Yet a byte comes every 1.5 s, so a time limit that began again with each byte would
    // not run out while they come; the exchange as a whole needs one.
    slow.start(folder, 0, [](int c, const std::string&) {
        const std::string answer = message('H', "1 control") + message('N', "node=1\tcaller=Slow");
        for (size_t i = 0; i < 8 && i < answer.size(); ++i) {
            send_all(c, answer.substr(i, 1));
            std::this_thread::sleep_for(1500ms);
        }
    });
    const run_result listed = run_sysop({}, env(), false);
    EXPECT_EQ(listed.code, 1);
    EXPECT_NE(listed.out.find("1    its door does not answer"), std::string::npos) << listed.out;
    const run_result attached = run_sysop({"1"}, env(), true);
    EXPECT_EQ(attached.code, 1);
    EXPECT_NE(attached.err.find("does not answer"), std::string::npos) << attached.err;
}

TEST_F(Sysop, TheFolderIsCheckedAsTheDoorChecksIt) {
    struct folder_case {
        const char* what;
        std::function<void(const std::string&)> make;
        int code;
        const char* said;
    };
    const std::string elsewhere = t / "elsewhere";
    fs::create_directory(elsewhere);
    const std::vector<folder_case> cases = {
        {"missing", [](const std::string& f) { fs::remove(f); }, 0, "No node is in use (no folder "},
        {"a link", [&](const std::string& f) { fs::remove(f); fs::create_directory_symlink(elsewhere, f); }, 1, "is a symbolic link"},
        {"open to all", [](const std::string& f) { chmod(f.c_str(), 0777); }, 1, "may be written by other users"},
    };
    for (const folder_case& c : cases) {
        // Each case starts from a folder the program accepts, and make then spoils one thing.
        // fs::remove takes away the link itself, not the folder it points to, and does not mind a
        // name that is already gone.
        fs::remove(folder);
        fs::create_directory(folder);
        chmod(folder.c_str(), 0700);
        c.make(folder);
        const run_result r = run_sysop({}, env(), false);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.what << ": " << r.out << r.err;
    }
}

// A folder the sysop's user may not read is the permission error, not an
// empty list.
TEST_F(Sysop, AFolderItMayNotReadIsThePermissionError) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // Root may read any folder, so the program runs as user 65534. The parent is opened to that
    // user so that the refusal comes from the folder itself, which is still 0700.
    chmod(t.path.c_str(), 0755);
    const run_result r = run_sysop({}, env(), false, "", 20, 0, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.out << r.err;
}

TEST_F(Sysop, HelpAndVersionWithoutTheBbsSet) {
    // VELK_SYSOP_DIR is missing on purpose: help and version must work before anything is set up.
    const std::vector<std::string> bare = {"PATH=/usr/bin:/bin"};
    for (const std::string h : {"--help", "-h"}) {
        const run_result r = run_sysop({h}, bare, false);
        EXPECT_EQ(r.code, 0) << h;
        EXPECT_NE(r.out.find("usage: velk-sysop"), std::string::npos) << h;
        EXPECT_EQ(r.err, "") << h;
    }
    const run_result v = run_sysop({"--version"}, bare, false);
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.starts_with("velk-sysop ")) << v.out;
    // The folder is set here, so the arguments alone are at fault: node 0, two nodes, an unknown
    // option and a word that is no number. Status 2 sets them apart from the 1 of a door or folder
    // that fails.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"0"}, {"1", "2"}, {"--watch", "--bogus"}, {"x"}}) {
        const run_result r = run_sysop(wrong, env(), false);
        EXPECT_EQ(r.code, 2) << wrong[0];
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << wrong[0];
    }
    // The stand-in BBS the same way.
    const run_result bh = run_sysop({"--help"}, bare, false, "", 20, 0, {}, bbs_program);
    EXPECT_EQ(bh.code, 0);
    EXPECT_NE(bh.out.find("usage: velk-bbs"), std::string::npos) << bh.out;
    const run_result bv = run_sysop({"--version"}, bare, false, "", 20, 0, {}, bbs_program);
    EXPECT_EQ(bv.code, 0);
    EXPECT_TRUE(bv.out.starts_with("velk-bbs ")) << bv.out;
    EXPECT_EQ(run_sysop({"bogus"}, bare, false, "", 20, 0, {}, bbs_program).code, 2);
}

}  // namespace
