#include "console/console_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include "console/console_protocol.h"
#include "pc/halt.h"
#include "pc/screen.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"
#include "posix/unique_fd.h"

namespace velk::platform {

namespace {

constexpr int answer_ms = 2000;        // a door that runs answers at once
constexpr int rescan_ms = 1000;        // new nodes are looked for this often

// The node's socket, greeted with the verb; empty when no door answers.
unique_fd connect_node(const std::string& dir, int node, std::string_view verb) {
    const std::string path = console_socket_path(dir, node);
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) return {};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return {};
    std::string hello;
    append_message(hello, msg_hello, std::string(console_version) + " " + std::string(verb));
    if (send(fd.get(), hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) return {};
    return fd;
}

bool send_message(int fd, char type, std::string_view payload) {
    std::string m;
    append_message(m, type, payload);
    size_t at = 0;
    while (at < m.size()) {
        ssize_t n = send(fd, m.data() + at, m.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Reads what the door sent into buf; false at its end or on an error.
bool read_into(int fd, std::string& buf) {
    char chunk[16384];
    ssize_t n;
    do n = recv(fd, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
}

bool stop_requested() {
    return termination.pending_signal != 0;
}

void on_interrupt(int) {
    termination.pending_signal = SIGINT;
}

}  // namespace

std::vector<int> console_nodes(const std::string& dir) {
    std::vector<int> nodes;
    DIR* d = opendir(dir.c_str());
    if (!d) return nodes;
    while (dirent* e = readdir(d)) {
        int node = 0;
        char tail[8] = "";
        if (std::sscanf(e->d_name, "node%d%7s", &node, tail) == 2 && std::strcmp(tail, ".sock") == 0 && node > 0)
            nodes.push_back(node);
    }
    closedir(d);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

bool console_query(const std::string& dir, int node, std::string& line, std::string& error) {
    const unique_fd fd = connect_node(dir, node, "list");
    if (!fd.valid()) {
        error = "no door answers";
        return false;
    }
    std::string buf, payload;
    char type = 0;
    bool got = false;
    for (;;) {
        take t = take_message(buf, console_max_out, type, payload);
        if (t == take::message) {
            got = type == msg_report;
            (got ? line : error) = payload;
            break;
        }
        pollfd p{fd.get(), POLLIN, 0};
        if (t == take::garbage || poll(&p, 1, answer_ms) <= 0 || !read_into(fd.get(), buf)) {
            error = "no answer";
            break;
        }
    }
    return got;
}

int console_follow(const std::string& dir, bool (*on_report)(const std::string& line)) {
    install_signal_handlers();
    signal(SIGINT, on_interrupt);
    struct followed {
        unique_fd fd;
        std::string buf;
    };
    std::map<int, followed> nodes;
    while (!stop_requested()) {
        for (int node : console_nodes(dir)) {
            if (nodes.count(node)) continue;
            unique_fd fd = connect_node(dir, node, "follow");
            if (fd.valid()) nodes[node] = {std::move(fd), {}};
        }
        std::vector<pollfd> fds;
        std::vector<int> order;
        for (auto& [node, f] : nodes) {
            fds.push_back({f.fd.get(), POLLIN, 0});
            order.push_back(node);
        }
        if (poll(fds.data(), fds.size(), rescan_ms) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            followed& f = nodes[order[i]];
            char type = 0;
            std::string payload;
            bool open = read_into(f.fd.get(), f.buf);
            take t;
            while (open && (t = take_message(f.buf, console_max_out, type, payload)) == take::message)
                if (type == msg_report && on_report(payload)) return order[i];
            // A door that ended; a new one on the node is found again.
            if (!open || t == take::garbage || type == msg_error) nodes.erase(order[i]);
        }
    }
    return 0;
}

namespace {

struct attachment : attach_view {
    unique_fd fd;
};

// The console's own line below the node's 25 rows, where the terminal has
// one; the terminal's title says the same.
std::string state_line(const attach_view& a) {
    std::string what = "velk-sysop: node " + std::to_string(a.node) + (a.known ? (a.control ? ", controlling" : ", WATCH ONLY (another console controls it)") : "") +
                       "   Ctrl-] detach   Ctrl-\\ Scroll Lock " + (a.scroll_lock ? "on" : "off");
    std::string out = "\x1b]2;" + what + "\x07";
    if (sysop.rows > screen_rows) {
        if (static_cast<int>(what.size()) > sysop.cols) what.resize(static_cast<size_t>(sysop.cols));
        what.resize(static_cast<size_t>(sysop.cols), ' ');
        out += "\x1b" "7\x1b[" + std::to_string(screen_rows + 1) + ";1H\x1b[0;7m" + what + "\x1b[0m\x1b" "8";
    }
    return out;
}

void show_state(const attach_view& a) {
    const std::string out = state_line(a);
    sysop_write(out.data(), out.size());
}

bool send_size(const attachment& a) {
    return send_message(a.fd.get(), msg_size,
                        std::to_string(sysop.cols) + " " + std::to_string(std::min(sysop.rows, screen_rows)));
}

// Keys typed at the console: the two it keeps, the rest for the door.
// False when the sysop detaches or the door is gone.
bool pass_keys(attachment& a, std::string_view typed, bool& detach) {
    std::string keys;
    for (char c : typed) {
        if (c == detach_key) {
            detach = true;
            break;
        }
        if (c == scroll_lock_key) {
            a.scroll_lock = !a.scroll_lock;
            if (!send_message(a.fd.get(), msg_scroll, a.scroll_lock ? "1" : "0")) return false;
            show_state(a);
            continue;
        }
        keys += c;
    }
    return keys.empty() || send_message(a.fd.get(), msg_keys, keys);
}

}  // namespace

door_news attach_take(attach_view& a, std::string& buf, std::string& to_terminal, std::string& why) {
    door_news news = door_news::more;
    char type = 0;
    std::string payload;
    take t;
    while ((t = take_message(buf, console_max_out, type, payload)) == take::message) {
        if (type == msg_screen) {
            to_terminal += payload;
            if (payload.find("\x1b[2J") != std::string::npos) to_terminal += state_line(a);  // a whole new screen
        } else if (type == msg_hello) {
            a.known = true;
            a.control = payload.ends_with(" control");
            to_terminal += state_line(a);
        } else if (type == msg_error) {
            why = payload;
            news = door_news::closing;
        }
    }
    if (t != take::garbage) return news;
    why = "the door sent what no console understands";
    return door_news::garbage;
}

int console_attach(const std::string& dir, int node, std::string& err) {
    sysop_terminal_open();
    if (!sysop.attached) {
        err = "attaching needs a terminal on standard input and output";
        return 2;
    }
    attachment a;
    a.node = node;
    a.fd = connect_node(dir, node, "attach");
    if (!a.fd.valid()) {
        sysop_terminal_restore();
        err = "node " + std::to_string(node) + ": no door answers in " + dir;
        return 1;
    }
    install_signal_handlers();
    const std::string hello = "\x1b[0m\x1b[H\x1b[2JAttached to node " + std::to_string(node) +
                              ". Ctrl-] detaches, Ctrl-\\ turns Scroll Lock on and off.\r\n";
    sysop_write(hello.data(), hello.size());
    bool ok = send_size(a) && send_message(a.fd.get(), msg_scroll, "0");
    show_state(a);
    std::string buf;
    bool detach = false;
    int status = 0;
    while (ok && !detach && !stop_requested()) {
        if (sysop.resized) {
            sysop.resized = 0;
            sysop_terminal_size();
            ok = send_size(a);
            show_state(a);
        }
        // While the terminal has not taken all of a frame, the next ones
        // wait in the socket: a door skips frames for a console behind.
        const bool behind = sysop_output_waiting();
        pollfd fds[3] = {{sysop.in_fd, POLLIN, 0}, {a.fd.get(), behind ? short{0} : short{POLLIN}, 0},
                         {sysop.out_fd, POLLOUT, 0}};
        if (poll(fds, behind ? 3 : 2, 250) <= 0) continue;
        if (behind && fds[2].revents) sysop_push_output();
        if (fds[0].revents) {
            char typed[256];
            ssize_t n = read(sysop.in_fd, typed, sizeof typed);
            if (n <= 0) break;  // the sysop's terminal is gone
            ok = pass_keys(a, std::string_view(typed, static_cast<size_t>(n)), detach);
        }
        if (!fds[1].revents || detach) continue;
        if (!read_into(a.fd.get(), buf)) {
            err = "node " + std::to_string(node) + ": the call has ended";
            break;
        }
        std::string shown, why;
        const door_news news = attach_take(a, buf, shown, why);
        sysop_write(shown.data(), shown.size());
        if (news == door_news::more) continue;
        err = "node " + std::to_string(node) + ": " + why;
        status = 1;
        if (news == door_news::garbage) break;
        ok = false;
    }
    a.fd.reset();  // the door hears at once that the console has gone
    sysop_terminal_restore();
    const std::string bye = "\x1b[" + std::to_string(std::min(sysop.rows, screen_rows + 1)) + ";1H\r\n";
    sysop_write(bye.data(), bye.size());
    if (detach) err = "detached from node " + std::to_string(node) + "; the call goes on";
    return status;
}

}  // namespace velk::platform
