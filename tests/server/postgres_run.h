// A real PostgreSQL server for the tests, in a temporary folder, on a Unix
// socket there and no TCP port; stopped and removed at the end. Run as
// nobody when the tests run as root (PostgreSQL refuses root).
#pragma once
#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace server_test {

// The constructor finds the programs, makes the data folder, starts the server and polls until it
// answers; any step that fails leaves ready() false, so callers ask that before connecting. The
// destructor stops the server in its body, before tmp_ is destroyed and its folder removed.
// Copying is off, as two owners would stop the same process.
class postgres_run {
public:
    postgres_run() {
        glob_t g{};
        // glob sorts its matches as text, so with 14 and 16 installed the last one, 16, is taken.
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
            bin_ = std::string(g.gl_pathv[g.gl_pathc - 1]);
            // Cuts off the program's name and keeps the folder with its slash, ready for another
            // name.
            bin_.resize(bin_.size() - std::string("initdb").size());
        }
        globfree(&g);
        if (bin_.empty()) return;
        // mkdtemp makes the folder for its owner alone; the server may run as another user.
        chmod(tmp_.path.c_str(), 0755);
        if (geteuid() == 0 && chown(tmp_.path.c_str(), 65534, 65534) != 0) return;
        const std::string data = tmp_ / "data";
        if (run({bin_ + "initdb", "-D", data, "-A", "trust", "-U", "velk", "--no-sync", "-E", "UTF8"}) != 0) return;
        // Not waited for. pid_ is kept even if the server never answers, so the destructor can
        // still stop it.
        pid_ = spawn({bin_ + "postgres", "-D", data, "-k", tmp_.path, "-c", "listen_addresses=", "-F"});
        connection = "host=" + tmp_.path + " user=velk dbname=postgres";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            PGconn* c = PQconnectdb(connection.c_str());
            const bool up = PQstatus(c) == CONNECTION_OK;
            // A failed connection has an object to free as well.
            PQfinish(c);
            if (up) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~postgres_run() {
        if (pid_ <= 0) return;
        kill(pid_, SIGINT);  // a fast shutdown
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                // Waits without a limit, so the process is gone before its folder is removed.
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    postgres_run(const postgres_run&) = delete;
    postgres_run& operator=(const postgres_run&) = delete;

    bool ready() const { return ready_; }
    std::string why_not() const { return bin_.empty() ? "PostgreSQL is not installed (apt-get install postgresql)" : "PostgreSQL did not start"; }
    // A fresh database; the connection words for it.
    std::string fresh_database() {
        const std::string name = "t" + std::to_string(++made_);
        PGconn* c = PQconnectdb(connection.c_str());
        PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
        PQfinish(c);
        return "host=" + tmp_.path + " user=velk dbname=" + name;
    }

    std::string connection;

private:
    // The pointers lead into the strings of argv, which must outlive the result; execve needs the
    // null at the end.
    static std::vector<char*> args(const std::vector<std::string>& argv) {
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        return a;
    }
    static pid_t spawn(const std::vector<std::string>& argv) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // Keeps the server from holding on to files the tests had open.
            for (int fd = 3; fd < 256; ++fd) close(fd);
            const char* env[] = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", nullptr};
            execve(argv[0].c_str(), args(argv).data(), const_cast<char**>(env));
            _exit(127);
        }
        return pid;
    }
    static int run(const std::vector<std::string>& argv) {
        const pid_t pid = spawn(argv);
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal gives -1, so it cannot pass for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test_support::temp_dir tmp_;
    std::string bin_;
    pid_t pid_ = -1;
    bool ready_ = false;
    int made_ = 0;
};

}  // namespace server_test
