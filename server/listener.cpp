#include "server/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "posix/unique_fd.h"
#include "server/call.h"
#include "server/call_stop.h"
#include "server/log.h"
#include "server/rlogin.h"
#include "server/socket_line.h"

namespace velk::server {

namespace {

using platform::unique_fd;
constexpr int rlogin_hello_seconds = 10;

struct listener {
    unique_fd fd;
    bool rlogin = false;
    std::string where;
};

struct child {
    int node = 0;                // 0: a caller being told the server is busy
    std::string address;
};

bool open_listener(const listen_address& a, bool rlogin, std::vector<listener>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(a.port);
    const std::string where = (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + port;
    if (const int e = getaddrinfo(a.host.c_str(), port.c_str(), &hints, &found); e != 0) {
        log_line("cannot listen on " + where + ": " + gai_strerror(e));
        return false;
    }
    unique_fd fd(socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    bool ok = fd.valid() && setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              bind(fd.get(), found->ai_addr, found->ai_addrlen) == 0 && listen(fd.get(), 64) == 0;
    freeaddrinfo(found);
    if (!ok) {
        log_line("cannot listen on " + where + ": " + std::strerror(errno));
        return false;
    }
    log_line("listening for " + std::string(rlogin ? "rlogin" : "telnet") + " callers on " + where);
    out.push_back({std::move(fd), rlogin, where});
    return true;
}

std::string peer_address(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        // An IPv4 caller on an IPv6 socket counts as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
        else inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    }
    return text;
}

bool make_folder(const std::string& dir, mode_t mode, const std::optional<std::pair<uid_t, gid_t>>& owner) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct stat st{};
    if (ec || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        log_line("cannot make the folder " + dir + (ec ? ": " + ec.message() : ": not a folder"));
        return false;
    }
    bool ok = chmod(dir.c_str(), mode) == 0;
    if (ok && owner) ok = chown(dir.c_str(), owner->first, owner->second) == 0;
    if (!ok) log_line("cannot set the owner and mode of " + dir + ": " + std::strerror(errno));
    return ok;
}

// The rlogin caller's opening, answered with the NUL that starts the session.
std::optional<rlogin_hello> take_rlogin_hello(socket_line& line) {
    using steady = std::chrono::steady_clock;
    const auto end = steady::now() + std::chrono::seconds(rlogin_hello_seconds);
    std::string bytes;
    rlogin_hello hello;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
        if (left <= 0 || line.receive(bytes, static_cast<int>(left)) == caller_line::result::gone) return std::nullopt;
        switch (parse_rlogin(bytes, hello)) {
        case rlogin_parse::more: continue;
        case rlogin_parse::bad: return std::nullopt;
        case rlogin_parse::done:
            line.send(std::string(1, '\0'));
            line.put_back(bytes);
            line.set_facts({0, 0, hello.terminal});
            return hello;
        }
    }
}

// The call's process: it owns the socket alone from here.
[[noreturn]] void call_process(unique_fd fd, bool rlogin, const server_config& config, const call_place& place) {
    signal(SIGCHLD, SIG_DFL);
    catch_stop_signals();
    socket_line line(std::move(fd), rlogin ? socket_line::protocol::raw : socket_line::protocol::telnet);
    std::optional<rlogin_hello> hello;
    if (rlogin) {
        hello = take_rlogin_hello(line);
        if (!hello) {
            log_line("node " + std::to_string(place.node) + ": no rlogin handshake from " + place.address);
            line.hang_up("");
            _exit(0);
        }
    }
    serve_call(line, config, place, hello);
    _exit(0);
}

[[noreturn]] void busy_process(unique_fd fd, bool rlogin, const std::string& words) {
    signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    socket_line line(std::move(fd), rlogin ? socket_line::protocol::raw : socket_line::protocol::telnet);
    line.hang_up((rlogin ? std::string(1, '\0') : std::string()) + words);
    _exit(0);
}

class server {
public:
    server(const server_config& c, std::optional<std::pair<uid_t, gid_t>> u) : config_(c), door_user_(u) {}

    int run() {
        if (!make_folder(config_.node_root, 0755, std::nullopt) || !make_folder(config_.console_dir, 0700, door_user_))
            return 1;
        sigset_t caught;
        sigemptyset(&caught);
        for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&caught, s);
        sigprocmask(SIG_BLOCK, &caught, nullptr);
        signal(SIGPIPE, SIG_IGN);
        signals_.reset(signalfd(-1, &caught, SFD_CLOEXEC | SFD_NONBLOCK));
        for (const listen_address& a : config_.telnet)
            if (!open_listener(a, false, listeners_)) return 1;
        for (const listen_address& a : config_.rlogin)
            if (!open_listener(a, true, listeners_)) return 1;
        log_line("ready: " + std::to_string(config_.nodes) + " nodes, " + std::to_string(config_.doors.size()) +
                 " doors");

        bool stopping = false;
        while (!stopping || !children_.empty()) {
            std::vector<pollfd> p = {{signals_.get(), POLLIN, 0}};
            if (!stopping)
                for (const listener& l : listeners_) p.push_back({l.fd.get(), POLLIN, 0});
            if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) break;
            if (p[0].revents & POLLIN) stopping = take_signals(stopping);
            for (size_t i = 1; i < p.size(); ++i)
                if (p[i].revents & POLLIN) take_call(listeners_[i - 1]);
        }
        log_line("stopped");
        return 0;
    }

private:
    // True once the server is to stop.
    bool take_signals(bool stopping) {
        signalfd_siginfo si;
        while (read(signals_.get(), &si, sizeof si) == sizeof si) {
            if (si.ssi_signo == SIGCHLD) {
                reap();
            } else if (!stopping) {
                log_line("stopping: the calls on line are ended, their records kept");
                stopping = true;
                listeners_.clear();
                for (const auto& [pid, c] : children_) kill(pid, SIGTERM);
            }
        }
        return stopping;
    }

    void reap() {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            const auto it = children_.find(pid);
            if (it == children_.end()) continue;
            if (it->second.node && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                log_line("node " + std::to_string(it->second.node) + ": the call's process ended abnormally (" +
                         (WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                              : "exit " + std::to_string(WEXITSTATUS(status))) + ")");
            children_.erase(it);
        }
    }

    int free_node() const {
        for (int n = 1; n <= config_.nodes; ++n)
            if (std::none_of(children_.begin(), children_.end(), [n](const auto& c) { return c.second.node == n; }))
                return n;
        return 0;
    }

    void take_call(const listener& l) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        unique_fd fd(accept4(l.fd.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
        if (!fd.valid()) return;
        const std::string address = peer_address(peer);
        const char* how = l.rlogin ? "rlogin" : "telnet";
        if (l.rlogin && std::find(config_.rlogin_trusted.begin(), config_.rlogin_trusted.end(), address) ==
                            config_.rlogin_trusted.end()) {
            log_line("rlogin from " + address + " refused: not a trusted BBS (rlogin-trust)");
            return;
        }
        const auto from_here = std::count_if(children_.begin(), children_.end(),
                                             [&](const auto& c) { return c.second.address == address; });
        std::string busy;
        int node = 0;
        if (from_here >= config_.per_address) {
            busy = "\r\nToo many calls from your address at once. Please call again later.\r\n";
            log_line(std::string(how) + " call from " + address + " refused: " + std::to_string(from_here) +
                     " calls from there already");
        } else if ((node = free_node()) == 0) {
            busy = "\r\nThe server is busy: all " + std::to_string(config_.nodes) +
                   " nodes are in use. Please call again later.\r\n";
            log_line(std::string(how) + " call from " + address + ": busy, all nodes in use");
        }
        const pid_t pid = fork();
        if (pid < 0) {
            log_line(std::string("cannot take a call: ") + std::strerror(errno));
            return;
        }
        if (pid == 0) {
            listeners_.clear();
            signals_.reset();
            if (!busy.empty()) busy_process(std::move(fd), l.rlogin, busy);
            call_process(std::move(fd), l.rlogin, config_, {node, address, how, door_user_});
        }
        children_[pid] = {node, address};
    }

    const server_config& config_;
    std::optional<std::pair<uid_t, gid_t>> door_user_;
    std::vector<listener> listeners_;
    unique_fd signals_;
    std::map<pid_t, child> children_;
};

}  // namespace

int run_server(const server_config& config, std::optional<std::pair<uid_t, gid_t>> door_user) {
    server s(config, door_user);
    return s.run();
}

}  // namespace velk::server
