/*
 * Runs the server's main loop, which accepts telnet, rlogin and web connections and forks a
 * process for each one it takes on. Signals are blocked and read through a signalfd, so a single
 * poll covers them, the listeners and the web children's requests for a node. The children_ map
 * records which nodes and addresses are in use: an entry is made after the fork, and its node is
 * free again once the child is reaped. A web child starts without a node and asks for one over a
 * socket pair, under the same limits as other callers. After a stop signal the loop goes on until
 * the map is empty.
 */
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
#include "server/web_call.h"

namespace velk::server {

namespace {

using platform::unique_fd;
// This covers the whole opening, not each read.
constexpr int rlogin_hello_seconds = 10;

enum class kind { telnet, rlogin, web };
const char* kind_name(kind k) { return k == kind::telnet ? "telnet" : k == kind::rlogin ? "rlogin" : "web"; }

// One bound socket and the kind of caller it takes. Its text in where is for the log.
struct listener {
    unique_fd fd;
    kind how = kind::telnet;
    std::string where;
};

// A browser's connections for the page's files hold no node; only its
// WebSocket asks the server for one. Page requests have a cap of their own.
constexpr int page_requests_per_address = 16;

// The server's note of one forked process. A web child starts with page true and node 0; once it
// asks, page turns false and node holds what it was given, still 0 when refused. With page false
// the entry counts towards the address's limit, even without a node.
struct child {
    int node = 0;                // 0: a caller being told the server is busy, or a browser's request
    std::string address;
    bool page = false;           // a browser's request without a node (yet)
    unique_fd ask;               // where it asks for one
};

// Listens on the first address getaddrinfo returns, even if the host name has several. A false
// result makes run give up, so the server does not start with some of its listeners missing.
bool open_listener(const listen_address& a, kind how, std::vector<listener>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(a.port);
    // Brackets keep the colons of an IPv6 host apart from the port: host ::1 with port 23 is
    // logged as [::1]:23.
    const std::string where = (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + port;
    if (const int e = getaddrinfo(a.host.c_str(), port.c_str(), &hints, &found); e != 0) {
        log_line("cannot listen on " + where + ": " + gai_strerror(e));
        return false;
    }
    // Non-blocking, because a connection can vanish between poll and accept, and a blocking accept
    // would then hold up the whole server.
    unique_fd fd(socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    // SO_REUSEADDR lets a restarted server bind its port while connections of the previous run are
    // still in TIME_WAIT.
    bool ok = fd.valid() && setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              bind(fd.get(), found->ai_addr, found->ai_addrlen) == 0 && listen(fd.get(), 64) == 0;
    freeaddrinfo(found);
    if (!ok) {
        log_line("cannot listen on " + where + ": " + std::strerror(errno));
        return false;
    }
    log_line("listening for " + std::string(kind_name(how)) + " callers on " + where);
    out.push_back({std::move(fd), how, where});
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
    // lstat does not follow a symbolic link, so a link in the folder's place is refused instead of
    // having its target's mode and owner changed.
    if (ec || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        log_line("cannot make the folder " + dir + (ec ? ": " + ec.message() : ": not a folder"));
        return false;
    }
    // The mode is set even on a folder that existed before, and chmod, unlike folder creation, is
    // not narrowed by the umask.
    bool ok = chmod(dir.c_str(), mode) == 0;
    if (ok && owner) ok = chown(dir.c_str(), owner->first, owner->second) == 0;
    if (!ok) log_line("cannot set the owner and mode of " + dir + ": " + std::strerror(errno));
    return ok;
}

// The rlogin caller's opening, answered with the NUL that starts the session.
std::optional<rlogin_hello> take_rlogin_hello(socket_line& line) {
    using steady = std::chrono::steady_clock;
    // The end is fixed once, so a caller who sends a byte now and then cannot stretch the wait.
    // Each round of the loop waits only for the time that is left.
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
// In a browser's request: a node from the server's process, or 0 with the
// words that say why there is none.
int ask_for_node(int ask, std::string& words) {
    // The reply carries no length, so it is read until the server closes its end, which give_node
    // does right after writing. Node 3 arrives as "3", a newline and nothing more; a refusal as
    // "0", a newline and the words for the caller.
    if (write(ask, "?", 1) != 1) return 0;
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = read(ask, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
    const size_t nl = reply.find('\n');
    // The server's end was closed without an answer: no node, and words stays as it was.
    if (nl == std::string::npos) return 0;
    words = reply.substr(nl + 1);
    return std::atoi(reply.substr(0, nl).c_str());
}

// Runs in the forked child and does not return to the server's loop. It leaves by _exit, so that
// exit handlers and static destructors inherited from the server do not run a second time.
[[noreturn]] void call_process(unique_fd fd, kind how, const server_config& config, const call_place& place,
                               unique_fd ask) {
    signal(SIGCHLD, SIG_DFL);
    catch_stop_signals();
    if (how == kind::web) {
        web_call(std::move(fd), config, place, [&](std::string& words) { return ask_for_node(ask.get(), words); });
        _exit(0);
    }
    const bool rlogin = how == kind::rlogin;
    socket_line line(std::move(fd), rlogin ? socket_line::protocol::raw : socket_line::protocol::telnet);
    std::optional<rlogin_hello> hello;
    // The handshake comes before serve_call because the login needs the name it carries. Without
    // one the call ends here, and its node is freed when the server reaps this process.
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

// Tells a refused caller why, in a process of its own, so that a slow line does not delay the
// server. The signals blocked for the signalfd are unblocked again, or the SIGTERM of a stopping
// server would not reach it.
[[noreturn]] void busy_process(unique_fd fd, kind how, const std::string& words) {
    signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    socket_line line(std::move(fd), how == kind::telnet ? socket_line::protocol::telnet : socket_line::protocol::raw);
    // An rlogin client expects a NUL before the session's text, so the words follow one.
    line.hang_up(how == kind::rlogin ? std::string(1, '\0') + words : words);
    _exit(0);
}

class server {
public:
    // The configuration is kept by reference and must outlive the server object.
    server(const server_config& c, std::optional<std::pair<uid_t, gid_t>> u) : config_(c), door_user_(u) {}

    int run() {
        if (!make_folder(config_.node_root, 0755, std::nullopt) || !make_folder(config_.console_dir, 0700, door_user_))
            return 1;
        sigset_t caught;
        sigemptyset(&caught);
        // These are blocked before the signalfd is made and before the first fork, so no child's
        // end goes unnoticed: the signal stays pending until the loop reads it.
        for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&caught, s);
        sigprocmask(SIG_BLOCK, &caught, nullptr);
        // give_node may write to a child that has already gone; that write must fail with an error
        // and not end the server.
        signal(SIGPIPE, SIG_IGN);
        signals_.reset(signalfd(-1, &caught, SFD_CLOEXEC | SFD_NONBLOCK));
        for (const listen_address& a : config_.telnet)
            if (!open_listener(a, kind::telnet, listeners_)) return 1;
        for (const listen_address& a : config_.rlogin)
            if (!open_listener(a, kind::rlogin, listeners_)) return 1;
        for (const listen_address& a : config_.web)
            if (!open_listener(a, kind::web, listeners_)) return 1;
        log_line("ready: " + std::to_string(config_.nodes) + " nodes, " + std::to_string(config_.doors.size()) +
                 " doors");

        bool stopping = false;
        while (!stopping || !children_.empty()) {
            // The order in p is fixed: signals first, then the listeners, then the asking
            // children. With two listeners first_ask is 3, and p[3] belongs to asking[0].
            std::vector<pollfd> p = {{signals_.get(), POLLIN, 0}};
            if (!stopping)
                for (const listener& l : listeners_) p.push_back({l.fd.get(), POLLIN, 0});
            const size_t first_ask = p.size();
            std::vector<pid_t> asking;
            for (const auto& [pid, c] : children_)
                if (c.ask.valid()) {
                    p.push_back({c.ask.get(), POLLIN, 0});
                    asking.push_back(pid);
                }
            if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) break;
            // Requests are answered before signals are taken, because take_signals may reap a
            // child listed in asking. give_node would then create a fresh entry for a process that
            // no longer exists.
            for (size_t i = first_ask; i < p.size(); ++i)
                if (p[i].revents) give_node(asking[i - first_ask]);
            if (p[0].revents & POLLIN) stopping = take_signals(stopping);
            for (size_t i = 1; i < first_ask; ++i)
                if (p[i].revents & POLLIN) take_call(listeners_[i - 1]);
        }
        log_line("stopped");
        return 0;
    }

private:
    // True once the server is to stop.
    bool take_signals(bool stopping) {
        signalfd_siginfo si;
        // The descriptor is non-blocking, so this drains what is queued and ends when nothing is
        // left.
        while (read(signals_.get(), &si, sizeof si) == sizeof si) {
            if (si.ssi_signo == SIGCHLD) {
                reap();
            } else if (!stopping) {
                log_line("stopping: the calls on line are ended, their records kept");
                stopping = true;
                listeners_.clear();
                // The entries stay in the map; each goes when its process is reaped, and run waits
                // for that.
                for (const auto& [pid, c] : children_) kill(pid, SIGTERM);
            }
        }
        return stopping;
    }

    void reap() {
        int status = 0;
        pid_t pid;
        // Several children ending together may raise a single SIGCHLD, so every ended child is
        // collected here, not just one.
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            const auto it = children_.find(pid);
            if (it == children_.end()) continue;
            if (it->second.node && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                log_line("node " + std::to_string(it->second.node) + ": the call's process ended abnormally (" +
                         (WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                              : "exit " + std::to_string(WEXITSTATUS(status))) + ")");
            // Erasing the entry is what frees the node and the address's place.
            children_.erase(it);
        }
    }

    int free_node() const {
        // The lowest free number wins: with nodes 1 and 3 taken, the result is 2. Zero means none
        // is free.
        for (int n = 1; n <= config_.nodes; ++n)
            if (std::none_of(children_.begin(), children_.end(), [n](const auto& c) { return c.second.node == n; }))
                return n;
        return 0;
    }

    // The words that refuse a call from the address, or "" and a free node.
    std::string refusal(const std::string& address, const char* how, int& node) const {
        // Children still telling a caller about a refusal count too, while page requests do not.
        // With per_address 4, a fifth call is refused. Nothing is reserved here: the node is taken
        // when the calling method stores it in children_, which is enough because the server
        // handles one event at a time.
        const auto from_here = std::count_if(children_.begin(), children_.end(),
                                             [&](const auto& c) { return c.second.address == address && !c.second.page; });
        node = 0;
        if (from_here >= config_.per_address) {
            log_line(std::string(how) + " call from " + address + " refused: " + std::to_string(from_here) +
                     " calls from there already");
            return "\r\nToo many calls from your address at once. Please call again later.\r\n";
        }
        if ((node = free_node()) == 0) {
            log_line(std::string(how) + " call from " + address + ": busy, all nodes in use");
            return "\r\nThe server is busy: all " + std::to_string(config_.nodes) +
                   " nodes are in use. Please call again later.\r\n";
        }
        return "";
    }

    // A browser's request asks for a node for its WebSocket: from here it
    // counts as a call (a refused one too, while it is told).
    void give_node(pid_t pid) {
        child& c = children_[pid];
        char b;
        // A child that closes its end without asking gives a read of 0, and its entry remains a
        // page request.
        if (read(c.ask.get(), &b, 1) == 1) {
            int node = 0;
            const std::string words = refusal(c.address, "web", node);
            c.node = node;
            c.page = false;
            const std::string reply = std::to_string(node) + "\n" + words;
            (void)!write(c.ask.get(), reply.data(), reply.size());
        }
        // The closing marks the end of the reply for ask_for_node, and takes the child out of the
        // poll, so it can ask just once.
        c.ask.reset();
    }

    void take_call(const listener& l) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        // On Linux the accepted socket does not inherit the listener's non-blocking mode.
        // Close-on-exec keeps this descriptor out of the door, which gets a duplicate.
        unique_fd fd(accept4(l.fd.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
        if (!fd.valid()) return;
        // A caller whose line went dead without closing is found out, and
        // the door then sees the caller gone.
        const int on = 1;
        setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        const std::string address = peer_address(peer);
        const char* how = kind_name(l.how);
        // rlogin_user accepts the name it is sent without a password, so the sending address has
        // to be on the list, matched as exact text.
        if (l.how == kind::rlogin && std::find(config_.rlogin_trusted.begin(), config_.rlogin_trusted.end(), address) ==
                            config_.rlogin_trusted.end()) {
            log_line("rlogin from " + address + " refused: not a trusted BBS (rlogin-trust)");
            return;
        }
        std::string busy;
        int node = 0;
        // ask is the server's end and asked the child's. For telnet and rlogin both stay empty,
        // since their node is settled before the fork.
        unique_fd ask, asked;
        if (l.how == kind::web) {
            const auto pages = std::count_if(children_.begin(), children_.end(),
                                             [&](const auto& c) { return c.second.address == address && c.second.page; });
            if (pages >= page_requests_per_address) return;  // a browser asks for far fewer at once
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
            ask.reset(pair[0]);
            asked.reset(pair[1]);
        } else {
            busy = refusal(address, how, node);
        }
        const pid_t pid = fork();
        if (pid < 0) {
            log_line(std::string("cannot take a call: ") + std::strerror(errno));
            return;
        }
        if (pid == 0) {
            listeners_.clear();
            signals_.reset();
            // The child must drop the server's ends, its own and those of other children. A copy
            // left open here would keep a waiting ask_for_node from ever seeing the end of its
            // reply.
            ask.reset();
            for (auto& [other, c] : children_) c.ask.reset();
            if (!busy.empty()) busy_process(std::move(fd), l.how, busy);
            call_process(std::move(fd), l.how, config_, {node, address, how, door_user_}, std::move(asked));
        }
        // A child that has already ended cannot be missed: its SIGCHLD is read in the loop, after
        // this entry exists.
        child& c = children_[pid];
        c.node = node;
        c.address = address;
        // This has to be read before ask is moved away on the next line.
        c.page = ask.valid();
        c.ask = std::move(ask);
    }

    const server_config& config_;
    std::optional<std::pair<uid_t, gid_t>> door_user_;
    std::vector<listener> listeners_;
    unique_fd signals_;
    std::map<pid_t, child> children_;
};

}  // namespace

// Gives 1 when a folder or listener cannot be set up, and 0 once the loop has ended.
int run_server(const server_config& config, std::optional<std::pair<uid_t, gid_t>> door_user) {
    server s(config, door_user);
    return s.run();
}

}  // namespace velk::server
