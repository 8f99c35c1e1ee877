// The real programs of a call: the stand-in BBS's system directory, the door
// installed beside its samples, the door run in a tmux pane (the sysop's
// terminal) or detached, and the caller at the other end of a telnet socket
// or a pty. Every wait is bounded.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/loopback.h"
#include "tests/support/pyte_screen.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline const fs::path velk_program = fs::path(VELK_BINARY_DIR) / "velk";
inline const fs::path bbs_program = fs::path(VELK_BINARY_DIR) / "tools" / "velk-bbs";
inline const fs::path sysop_program = fs::path(VELK_BINARY_DIR) / "tools" / "velk-sysop";
inline const fs::path samples = fs::path(VELK_SOURCE_DIR) / "samples";
using test_support::python;
using test_support::read_file;
using test_support::write_file;

// The caller of most calls: ANSI, half an hour left, on a node of a
// multi-line system (the door keeps an activity file).
inline const std::string node_caller =
    "UserName = Ena Tester\nLocation = Loopback\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\nMultiLine = 1\n";

// Bytes as a failure message can show them: CP437 and controls as \xNN.
inline std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 32 && c < 127) || c == '\n') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

inline double seconds_since(steady::time_point t) { return std::chrono::duration<double>(steady::now() - t).count(); }

// Looks at a screen until it shows text or the seconds are up, and gives
// what it showed last; look reads the screen afresh each time.
template <class Look>
std::string screen_showing(Look look, const std::string& text, double seconds = 10) {
    const auto end = steady::now() + std::chrono::duration<double>(seconds);
    std::string shown = look();
    while (shown.find(text) == std::string::npos && steady::now() < end) {
        std::this_thread::sleep_for(50ms);
        shown = look();
    }
    return shown;
}

// The exit status of a child, or nullopt while it runs; -1 when a signal
// ended it.
inline std::optional<int> reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct program_result {
    int code = -1;       // exit code, -1 for a signal, -2 when it ran too long
    std::string out;     // standard output
};

// Runs a program with its standard output captured, killed after seconds.
inline program_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  int seconds = 20) {
    program_result r;
    int out[2];
    if (pipe(out) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        // Nothing else inherited: a program that stays (a tmux server) must
        // not keep a descriptor of whoever ran the tests, a lock among them.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    const auto end = steady::now() + std::chrono::seconds(seconds);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) {
                r.out.append(buf, static_cast<size_t>(n));
                continue;
            }
        }
        if (auto code = reap(pid)) {
            r.code = *code;
            break;
        }
        if (steady::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            r.code = -2;
            break;
        }
    }
    close(out[0]);
    return r;
}

inline const std::vector<std::string> tool_env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};

// A system directory made by the stand-in BBS and the door installed as a
// sysop does it: the program with VELK.CTL and the display files beside it.
struct installation {
    fs::path dir, bbs, door;

    // False when the programs are not built.
    bool make(const std::string& caller) {
        if (!fs::exists(velk_program) || !fs::exists(bbs_program) || !fs::exists(samples / "VELK.CTL")) return false;
        static int made = 0;
        // Short: the BBS's path fields hold 60 characters with the file name.
        dir = fs::path("/tmp") / ("velk-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        fs::remove_all(dir);
        fs::create_directories(dir / "door");
        bbs = dir / "bbs";
        door = dir / "door";
        write_file(dir / "caller.txt", caller);
        program_result r = run_program({bbs_program.string(), "make", bbs.string(), (dir / "caller.txt").string()}, tool_env);
        EXPECT_EQ(r.code, 0) << r.out;
        fs::copy_file(velk_program, door / "velk");
        for (const auto& f : fs::directory_iterator(samples)) fs::copy_file(f.path(), door / f.path().filename());
        return r.code == 0;
    }

    ~installation() {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // The door's environment, with the caller's line.
    std::vector<std::string> env(const std::string& com1) const {
        return {"PATH=/usr/bin:/bin",
                "TERM=xterm-256color",
                "LANG=C.UTF-8",
                "RA=" + bbs.string(),
                "VELK_COM1=" + com1,
                "VELK_DRIVES=C=" + dir.string() + ",D=" + bbs.string()};
    }

    std::string exitinfo_fields() const {
        program_result r = run_program({bbs_program.string(), "show", (bbs / "EXITINFO.BBS").string()}, tool_env);
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }

    std::string log() const { return read_file(bbs / "RA.LOG"); }

    // The activity file "UserDoes." + node, wherever in the BBS it lies.
    bool activity_file_present() const {
        for (const auto& f : fs::recursive_directory_iterator(bbs)) {
            std::string name = f.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name.starts_with("userdoes.")) return true;
        }
        return false;
    }
};

// The value of "Field = value" in velk-bbs show's output.
inline std::string field(const std::string& fields, const std::string& name) {
    const std::string key = "\n" + name + " = ";
    size_t at = ("\n" + fields).find(key);
    if (at == std::string::npos) return "<missing>";
    size_t from = at + key.size() - 1, to = fields.find('\n', from);
    return fields.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Row (1-based) of a tmux capture.
inline std::string row_of(const std::string& shown, int row) {
    size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
        at = shown.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return shown.substr(at, shown.find('\n', at) - at);
}

// A free port on 127.0.0.1 for the door to listen on.
inline int free_port() { return test_support::free_loopback_port(); }

// The door in a tmux pane of its own server: the pane is the sysop's
// terminal, 80 x 25 without a status bar, and stays after the door ends so
// its exit status can be read.
struct tmux_door {
    std::string sock;
    fs::path conf;

    static bool available() { return access("/usr/bin/tmux", X_OK) == 0; }

    program_result tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/tmux", "-L", sock, "-u", "-f", conf.string()});
        return run_program(args, tool_env);
    }

    // The door, or the program given (a sysop console), in a pane of rows.
    bool start(const installation& inst, const std::vector<std::string>& env,
               const std::vector<std::string>& program = {}, int rows = 25) {
        static int started = 0;
        sock = "velk-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++started);
        conf = inst.dir / "tmux.conf";
        write_file(conf, "set -g remain-on-exit on\nset -g status off\n");
        std::string cmd = "exec env -i";
        for (const std::string& e : env) cmd += " '" + e + "'";
        if (program.empty()) cmd += " '" + (inst.door / "velk").string() + "'";
        for (const std::string& a : program) cmd += " '" + a + "'";
        return tmux({"new-session", "-d", "-s", "velk", "-x", "80", "-y", std::to_string(rows), "-c", inst.bbs.string(),
                     cmd}).code == 0;
    }

    std::string query(const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", "velk", format}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    pid_t pid() const { return static_cast<pid_t>(std::atoi(query("#{pane_pid}").c_str())); }

    // The door's exit code once it has ended (128 + the signal that killed
    // it, as a shell reports it), or nullopt within seconds. tmux calls a
    // pane dead when its pty closes, which comes before it has reaped the
    // door: until then the status is empty, and must not read as 0. tmux 3.3a
    // now and then misses the SIGCHLD of a pane's door under load and leaves
    // it a zombie with no status for good; a SIGCHLD of our own makes the
    // server collect it.
    std::optional<int> wait_exit(double seconds) const {
        const auto end = steady::now() + std::chrono::duration<double>(seconds);
        auto nudge = steady::now() + 1s;
        while (steady::now() < end) {
            const std::string dead = query("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
            const size_t a = dead.find(':'), b = dead.rfind(':');
            if (a != std::string::npos && b > a && dead.compare(0, a, "1") == 0) {
                const std::string status = dead.substr(a + 1, b - a - 1), signal = dead.substr(b + 1);
                if (!signal.empty()) return 128 + std::atoi(signal.c_str());
                if (!status.empty()) return std::atoi(status.c_str());
                if (steady::now() > nudge) {
                    if (const pid_t server = parent_of(pid()); server > 1) kill(server, SIGCHLD);
                    nudge = steady::now() + 1s;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    static pid_t parent_of(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 5));
        return 0;
    }

    std::string screen_text() const { return tmux({"capture-pane", "-p", "-t", "velk"}).out; }

    // The pane once it shows text (or as it is when the seconds are up).
    std::string showing(const std::string& text, double seconds = 10) const {
        return screen_showing([this] { return screen_text(); }, text, seconds);
    }

    // tmux leaves its socket behind when its server is killed.
    ~tmux_door() {
        if (sock.empty()) return;
        tmux({"kill-server"});
        const char* dir = std::getenv("TMUX_TMPDIR");
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(dir && *dir ? dir : "/tmp") /
                                    ("tmux-" + std::to_string(getuid())) / sock,
                                ignored);
    }
};

// In a child before exec: fd becomes descriptor 3, kept across exec.
inline void keep_as_3(int fd) {
    if (fd < 0) return;
    if (fd != 3) {
        dup2(fd, 3);
        close(fd);
    }
    fcntl(3, F_SETFD, 0);
}

// In a child whose descriptors 0 to 3 are set up: the installed door with
// exactly the environment and the arguments given, nothing else inherited.
[[noreturn]] inline void exec_door(const installation& inst, const std::vector<std::string>& env,
                                   const std::vector<std::string>& args = {}) {
    for (int fd = 4; fd < 256; ++fd) close(fd);
    std::vector<char*> envp, argv{const_cast<char*>("velk")};
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string program = (inst.door / "velk").string();
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// The door without any terminal: a session of its own, standard input
// /dev/null, standard output and errors into a file. keep_fd, when given,
// is handed over as descriptor 3.
struct detached_door {
    pid_t pid = -1;
    std::optional<int> code;

    void start(const installation& inst, const std::vector<std::string>& env, int keep_fd = -1,
               const std::vector<std::string>& args = {}) {
        const std::string out = (inst.dir / "door.out").string();
        pid = fork();
        if (pid == 0) {
            setsid();
            if (chdir(inst.bbs.c_str()) != 0) _exit(127);
            keep_as_3(keep_fd);
            int null = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(o, 1);
            dup2(o, 2);
            exec_door(inst, env, args);
        }
    }

    std::optional<int> wait_exit(double seconds) {
        const auto end = steady::now() + std::chrono::duration<double>(seconds);
        while (!code && steady::now() < end) {
            code = reap(pid);
            if (!code) std::this_thread::sleep_for(5ms);
        }
        return code;
    }

    ~detached_door() {
        if (pid > 0 && !code && !reap(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The caller's end of the line: raw bytes on a pty, or telnet on a socket
// (the commands answered as a plain client does and taken out, so screen
// holds what the caller's terminal draws).
struct caller {
    int fd = -1;
    bool telnet = false;
    std::string screen;   // the bytes for the terminal, from the start
    size_t mark = 0;      // where the next wait_for starts looking
    bool gone = false;    // the door closed the line
    uint64_t received = 0;

    enum class tn { data, iac, option, sb, sb_iac } state = tn::data;
    uint8_t verb = 0;

    bool connect_telnet(int port, double seconds) {
        telnet = true;
        fd = test_support::connect_loopback(port, static_cast<int>(seconds * 50) + 1, 20ms);
        return fd >= 0;
    }

    void answer(uint8_t v, uint8_t option) {
        // A plain client: agrees to the door echoing, to no go-ahead and to
        // binary both ways; refuses everything else.
        constexpr uint8_t WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255;
        const bool known = option == 0 || option == 1 || option == 3;
        uint8_t reply = 0;
        if (v == WILL) reply = known ? DO : DONT;
        if (v == DO) reply = (option == 0 || option == 3) ? WILL : WONT;
        if (reply == 0) return;
        const uint8_t msg[3] = {IAC, reply, option};
        (void)!::send(fd, msg, 3, MSG_NOSIGNAL);
    }

    void take(const char* p, size_t n) {
        received += n;
        if (!telnet) {
            screen.append(p, n);
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = static_cast<uint8_t>(p[i]);
            switch (state) {
            case tn::data:
                if (b == 255) state = tn::iac;
                else screen += static_cast<char>(b);
                break;
            case tn::iac:
                if (b == 255) screen += '\xFF', state = tn::data;
                else if (b == 250) state = tn::sb;
                else if (b >= 251) verb = b, state = tn::option;
                else state = tn::data;
                break;
            case tn::option:
                answer(verb, b);
                state = tn::data;
                break;
            case tn::sb:
                if (b == 255) state = tn::sb_iac;
                break;
            case tn::sb_iac:
                state = b == 240 ? tn::data : tn::sb;
                break;
            }
        }
    }

    // Reads what has come, waiting at most ms for the first byte.
    bool pump(int ms) {
        if (gone) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[8192];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
            gone = true;
            return false;
        }
        take(buf, static_cast<size_t>(n));
        return true;
    }

    // Reads until text has come after the mark (which then moves past it).
    bool wait_for(const std::string& text, double seconds = 20) {
        const auto end = steady::now() + std::chrono::duration<double>(seconds);
        while (screen.find(text, mark) == std::string::npos) {
            if (gone || steady::now() > end) return false;
            pump(50);
        }
        mark = screen.find(text, mark) + text.size();
        return true;
    }

    // Reads until the door has said nothing for quiet_ms.
    void settle(int quiet_ms = 300, double seconds = 10) {
        const auto end = steady::now() + std::chrono::duration<double>(seconds);
        while (steady::now() < end && pump(quiet_ms)) {
        }
    }

    // Keys as a terminal sends them; Enter is CR NUL on telnet.
    void type(const std::string& keys) {
        std::string wire;
        for (char c : keys) {
            wire += c;
            if (telnet && c == '\xFF') wire += c;
            if (telnet && c == '\r') wire += '\0';
        }
        ASSERT_EQ(send_or_write(wire), static_cast<ssize_t>(wire.size()));
    }

    ssize_t send_or_write(const std::string& s) {
        return telnet ? ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) : ::write(fd, s.data(), s.size());
    }

    void hang_up() {
        if (fd >= 0) close(fd);
        fd = -1;
        gone = true;
    }

    ~caller() {
        if (fd >= 0) close(fd);
    }
};

// A socketpair as the caller's line: the door's end goes over as descriptor
// 3, the caller keeps the other.
inline int socket_line(caller& c) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    c.fd = sv[1];
    c.telnet = true;
    return sv[0];
}

// The door detached on a socketpair: plays a call to the menu, does what
// is given (spoil a file the door will write), quits and gives the door's
// exit code.
template <typename Spoil>
std::optional<int> call_and_quit(const installation& inst, caller& c, Spoil spoil) {
    detached_door door;
    const int door_end = socket_line(c);
    door.start(inst, inst.env("telnet:fd:3"), door_end);
    close(door_end);
    EXPECT_TRUE(c.wait_for(" Your Choise ? ")) << printable(c.screen);
    c.settle();
    spoil();
    c.type("q");
    const auto end = steady::now() + 30s;
    while (!door.code && steady::now() < end) {
        c.pump(20);
        door.wait_exit(0.01);
    }
    return door.code;
}

// Whether the caller's terminal and the sysop's tmux pane show the same
// rows 1 to 23 (the status bar is the sysop's alone), the caller's terminal
// an ANSI one or with avatar an AVATAR/0 one, in code page 437 or with
// utf8 an ANSI one in UTF-8. Asks again while the sysop's screen catches
// up, for a few seconds. Empty when they agree; a skip reason starts with
// "skip:".
inline std::string screens_differ(caller& c, const tmux_door& sysop, bool avatar = false, double seconds = 5,
                                  bool utf8 = false) {
    const fs::path bytes = fs::temp_directory_path() / ("velk-e2e-caller-" + std::to_string(getpid()));
    const auto end = steady::now() + std::chrono::duration<double>(seconds);
    std::string last;
    for (;;) {
        c.settle(100, 2);
        write_file(bytes, c.screen);
        program_result r = run_program(
            {python, VELK_PYTE_SCREEN, "compare", bytes.string(), sysop.sock, "23",
             avatar ? "avatar" : utf8 ? "ansi-utf8" : "ansi"},
            tool_env);
        if (r.code == 3) last = "skip: pyte or tmux not available";
        else if (r.code != 0) last = "pyte_screen.py failed: " + r.out;
        else last = r.out == "OK\n" ? "" : r.out;
        if (last.empty() || last.starts_with("skip:") || steady::now() > end) break;
        std::this_thread::sleep_for(100ms);
    }
    fs::remove(bytes);
    return last;
}

}  // namespace e2e

// A step of a session test: on a failure or a skip the session stops there.
#define STEP(...)                                     \
    do {                                              \
        __VA_ARGS__;                                  \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)
