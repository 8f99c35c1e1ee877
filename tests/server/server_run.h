// velk-server as a sysop runs it, for the tests: a configuration in a
// temporary folder, the door installed beside its samples, the server's
// log, its SQLite file, and callers on loopback telnet and rlogin. Every
// wait is bounded.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/loopback.h"

namespace server_test {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline const fs::path server_program = fs::path(VELK_BINARY_DIR) / "server" / "velk-server";
inline const fs::path velk_program = fs::path(VELK_BINARY_DIR) / "velk";
inline const fs::path sysop_program = fs::path(VELK_BINARY_DIR) / "tools" / "velk-sysop";

// Waits for done() a bounded while, looking now and then.
template <class F>
bool eventually(F done, std::chrono::seconds limit = 20s) {
    const auto end = steady::now() + limit;
    while (!done()) {
        if (steady::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct server_run {
    test_support::temp_dir tmp;
    std::string conf, db, log, consoles;
    int telnet_port = 0, rlogin_port = 0;
    pid_t pid = -1;

    server_run() {
        // The doors run as nobody when the tests run as root: they must
        // reach their own files.
        chmod(tmp.path.c_str(), 0755);
        conf = tmp / "server.conf";
        db = tmp / "users.db";
        log = tmp / "server.log";
        consoles = tmp / "sysop";
        fs::create_directories(tmp / "door");
        fs::copy_file(velk_program, tmp / "door/velk");
        for (const auto& f : fs::directory_iterator(fs::path(VELK_SOURCE_DIR) / "samples"))
            fs::copy_file(f.path(), tmp / ("door/" + f.path().filename().string()));
    }
    ~server_run() { stop(); }

    // Starts the server with these settings and doors after the defaults;
    // false when it did not say it is ready.
    bool start(const std::string& settings, const std::string& doors = "") {
        telnet_port = test_support::free_loopback_port();
        rlogin_port = test_support::free_loopback_port();
        std::string text = "listen-telnet = 127.0.0.1:" + std::to_string(telnet_port) +
                           "\nlisten-rlogin = 127.0.0.1:" + std::to_string(rlogin_port) + "\ndatabase = " + db +
                           "\nnode-root = " + tmp / "nodes" + "\nconsole-dir = " + consoles +
                           "\nprobe-ms = 300\nhangup-grace = 1\n" + (geteuid() == 0 ? "door-user = nobody\n" : "") +
                           settings + "\n" + doors + "\n[door velk]\ncommand = " + tmp / "door/velk" +
                           " --link {line} --node {node} {dir}\n";
        test_support::write_file(conf, text);
        pid = fork();
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            for (int fd = 3; fd < 256; ++fd) close(fd);
            const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
            execle(server_program.c_str(), "velk-server", "-c", conf.c_str(), nullptr, env);
            _exit(127);
        }
        return eventually([&] { return log_text().find("ready:") != std::string::npos; }, 10s);
    }

    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "velk-server did not stop on SIGTERM";
        }
        pid = -1;
    }

    std::string log_text() const { return test_support::read_file(log); }

    // True once the server has reaped every call's process: only then is
    // the node of a call that has ended free for the next caller.
    bool no_calls() const {
        const std::string children = test_support::read_file("/proc/" + std::to_string(pid) + "/task/" +
                                                             std::to_string(pid) + "/children");
        return children.find_first_not_of(' ') == std::string::npos;
    }

    // The first column of the first row, as text ("" when there is none).
    std::string query(const std::string& sql) const {
        sqlite3* h = nullptr;
        std::string out;
        if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(h, 5000);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
                sqlite3_column_text(s, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
        }
        sqlite3_close(h);
        return out;
    }
};

// A caller at the other end of a loopback socket.
struct caller {
    int fd = -1;
    std::string got;     // everything received
    bool closed = false;

    explicit caller(int port) : fd(test_support::connect_loopback(port)) {}
    ~caller() { hang_up(); }
    void hang_up() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void send(const std::string& s) const { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

    // Reads what has come, waiting at most ms for some.
    void read_some(int ms) {
        pollfd p{fd, POLLIN, 0};
        if (closed || poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) closed = true;
        else got.append(buf, static_cast<size_t>(n));
    }
    // True once text has come (after the part already looked at).
    bool wait_for(const std::string& text, std::chrono::seconds limit = 20s) {
        const auto end = steady::now() + limit;
        while (got.find(text, seen) == std::string::npos) {
            if (closed || steady::now() > end) return false;
            read_some(100);
        }
        seen = got.find(text, seen) + text.size();
        return true;
    }
    bool wait_closed(std::chrono::seconds limit = 20s) {
        const auto end = steady::now() + limit;
        while (!closed && steady::now() < end) read_some(100);
        return closed;
    }
    // The answers and the typing of a telnet caller whose terminal tells
    // its size and type.
    void tell_terminal(int columns, int rows, const std::string& type) const {
        std::string s = "\xff\xfb\x1f\xff\xfa\x1f";
        s += {char(columns >> 8), char(columns & 0xFF), char(rows >> 8), char(rows & 0xFF)};
        s += "\xff\xf0\xff\xfb\x18\xff\xfa\x18";
        s += '\0';
        s += type + "\xff\xf0";
        send(s);
    }
    void rlogin(const std::string& user, const std::string& terminal) {
        std::string s(1, '\0');
        s += "client";
        s += '\0';
        s += user;
        s += '\0';
        s += terminal;
        s += '\0';
        send(s);
    }

private:
    size_t seen = 0;
};

}  // namespace server_test
