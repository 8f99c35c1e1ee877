#include "console/console_client.h"

#include <dirent.h>
#include <fcntl.h>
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
#include "pc/cp437.h"
#include "pc/halt.h"
#include "pc/screen.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"
#include "posix/unique_fd.h"

namespace velk::platform {

namespace {

constexpr int connect_ms = 1000;       // a door that runs takes a connection at once
constexpr int rescan_ms = 1000;        // new nodes are looked for this often
// Keys the door has not taken yet; a door that leaves this many waiting
// takes none, and what is typed beyond is dropped (the detach key still
// works).
constexpr size_t max_unsent_keys = 1 << 16;

int64_t now_ms() { return posix_monotonic_ms(); }

int ms_left(int64_t deadline) { return static_cast<int>(std::clamp<int64_t>(deadline - now_ms(), 0, INT32_MAX)); }

bool stop_requested() { return termination.pending_signal != 0; }

void on_interrupt(int) { termination.pending_signal = SIGINT; }

// Waits until fd has what events ask for, a signal comes or the deadline
// passes; false for the last two.
bool wait_fd(int fd, short events, int64_t deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, ms_left(deadline));
        if (r > 0) return true;
        if (r == 0 || stop_requested() || errno != EINTR) return false;
    }
}

bool send_all(int fd, std::string_view data, int64_t deadline) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!wait_fd(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

enum class got { bytes, nothing, end };
// What the door sent, without waiting.
got read_some(int fd, std::string& buf) {
    char chunk[16384];
    ssize_t n;
    do n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        buf.append(chunk, static_cast<size_t>(n));
        return got::bytes;
    }
    return n < 0 && errno == EAGAIN ? got::nothing : got::end;
}

// The node's socket, connected without waiting on a door that takes no
// connection, checked to be held by this user or root, and greeted with
// the verb; gone or failed and why (for "node N: ...") otherwise.
answer connect_node(const node_folder& f, int node, std::string_view verb, unique_fd& fd, pid_t& pid, std::string& why) {
    const std::string path = node_socket_address(f, node);
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) {
        why = "no address for its socket";
        return answer::failed;
    }
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    fd.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        why = std::string("no socket: ") + std::strerror(errno);
        return answer::failed;
    }
    const int64_t deadline = now_ms() + connect_ms;
    int e = connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    if (e == EINPROGRESS) {
        socklen_t len = sizeof e;
        e = wait_fd(fd.get(), POLLOUT, deadline) && getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &e, &len) == 0 ? e : ETIMEDOUT;
    }
    if (e != 0) {
        fd.reset();
        if (e == ECONNREFUSED || e == ENOENT) {
            why = "no door answers";
            return answer::gone;
        }
        why = e == EAGAIN || e == ETIMEDOUT ? "its door takes no connection (it may be stopped, or too busy)" : std::strerror(e);
        return answer::failed;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // The folder's owner is this user or root, or (for root) the user whose
    // doors are there.
    if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        (cred.uid != geteuid() && cred.uid != 0 && cred.uid != f.owner)) {
        fd.reset();
        why = "its socket is held by user " + std::to_string(cred.uid) + ", not by this user, root or the folder's owner; nothing was sent";
        return answer::failed;
    }
    pid = cred.pid;
    std::string hello;
    append_message(hello, msg_hello, std::string(console_version) + " " + std::string(verb));
    if (!send_all(fd.get(), hello, deadline + answer_ms)) {
        // A door that refuses says why before it closes.
        std::string buf, payload;
        char type = 0;
        read_some(fd.get(), buf);
        why = take_message(buf, console_max_out, type, payload) == take::message && type == msg_error
                  ? printable(payload)
                  : "its door takes no request";
        fd.reset();
        return answer::failed;
    }
    return answer::line;
}

// The door's next whole message, waited for until the deadline; false and
// why otherwise.
bool next_message(int fd, std::string& buf, int64_t deadline, char& type, std::string& payload, std::string& why) {
    for (;;) {
        const take t = take_message(buf, console_max_out, type, payload);
        if (t == take::message) return true;
        if (t == take::garbage) {
            why = "the door sent what no console understands";
            return false;
        }
        if (!wait_fd(fd, POLLIN, deadline)) {
            why = stop_requested() ? "interrupted" : "its door does not answer";
            return false;
        }
        if (read_some(fd, buf) == got::end) {
            why = "its door closed the connection";
            return false;
        }
    }
}

// The length of the UTF-8 sequence of a printable character at s, 0 when
// there is none.
size_t printable_sequence(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = b(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    if (lead == 0xC2 && b(1) < 0xA0) return 0;                           // C1 controls
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xF0 && b(1) < 0x90)) return 0;  // overlong
    if ((lead == 0xED && b(1) >= 0xA0) || (lead == 0xF4 && b(1) >= 0x90)) return 0;  // surrogates, past U+10FFFF
    return n;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const size_t n = printable_sequence(text);
        if (n > 0) {
            out.append(text.substr(0, n));
        } else {
            out += cp437_utf8(static_cast<uint8_t>(text[0]));
        }
        text.remove_prefix(n > 0 ? n : 1);
    }
    return out;
}

bool console_nodes(const node_folder& f, std::vector<int>& nodes, std::string& why) {
    nodes.clear();
    DIR* d = fdopendir(fcntl(f.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!d) {
        why = std::strerror(errno);
        return false;
    }
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        int node = 0;
        char tail[8] = "";
        if (std::sscanf(e->d_name, "node%d%7s", &node, tail) == 2 && std::strcmp(tail, ".sock") == 0 && node > 0)
            nodes.push_back(node);
    }
    closedir(d);
    std::sort(nodes.begin(), nodes.end());
    return true;
}

answer console_query(const node_folder& f, int node, std::string& line, pid_t& pid, std::string& why) {
    unique_fd fd;
    if (const answer a = connect_node(f, node, "list", fd, pid, why); a != answer::line) return a;
    std::string buf;
    char type = 0;
    if (!next_message(fd.get(), buf, now_ms() + answer_ms, type, line, why)) return answer::failed;
    if (type == msg_report) return answer::line;
    why = type == msg_error ? printable(line) : "the door answered what a list does not ask for";
    return answer::failed;
}

int console_follow(const std::string& dir, bool (*on_report)(const std::string& line), std::string& refused) {
    install_signal_handlers();
    signal(SIGINT, on_interrupt);
    struct followed {
        unique_fd fd;
        std::string buf;
        int64_t since = 0;   // when buf began to hold what is not yet a message
    };
    std::map<int, followed> nodes;
    std::vector<int> found;
    std::string why;
    node_folder f;
    while (!stop_requested()) {
        int error = 0;
        if (!f.fd.valid() && !open_node_folder(dir, folder_use::look, f, why, error) && error != ENOENT) {
            refused = dir + " " + why;
            return -1;
        }
        if (f.fd.valid() && console_nodes(f, found, why))
            for (int node : found) {
                if (nodes.count(node)) continue;
                unique_fd fd;
                pid_t pid = 0;
                // The first line is due at once, as every later one.
                if (connect_node(f, node, "follow", fd, pid, why) == answer::line) nodes[node] = {std::move(fd), {}, now_ms()};
            }
        std::vector<pollfd> fds;
        std::vector<int> order;
        int64_t wake = now_ms() + rescan_ms;
        for (auto& [node, fl] : nodes) {
            fds.push_back({fl.fd.get(), POLLIN, 0});
            order.push_back(node);
            if (fl.since) wake = std::min(wake, fl.since + answer_ms);
        }
        poll(fds.data(), fds.size(), ms_left(wake));
        for (size_t i = 0; i < fds.size(); ++i) {
            followed& fl = nodes[order[i]];
            bool open = !fds[i].revents || read_some(fl.fd.get(), fl.buf) != got::end;
            char type = 0;
            std::string payload;
            take t;
            while (open && (t = take_message(fl.buf, console_max_out, type, payload)) == take::message) {
                if (type == msg_error) open = false;
                else if (type == msg_report && on_report(payload)) return order[i];
            }
            if (open && t == take::garbage) open = false;
            // A message is finished within the time a door answers in; one
            // that is not, is a door that does not answer.
            if (fl.buf.empty()) fl.since = 0;
            else if (!fl.since) fl.since = now_ms();
            if (fl.since && now_ms() - fl.since >= answer_ms) open = false;
            // A door that ended; a new one on the node is found again.
            if (!open) nodes.erase(order[i]);
        }
    }
    return 0;
}

namespace {

struct attachment : attach_view {
    unique_fd fd;
    std::string out;         // keys and messages the door has not taken yet
};

// The console's own line below the node's 25 rows, where the terminal has
// one; the terminal's title says the same. It fits in 80 columns.
std::string state_line(const attach_view& a) {
    std::string what = "node " + std::to_string(a.node) + (a.control ? ": controlling" : ": WATCH ONLY (another controls)") +
                       "  Ctrl-] detach  Ctrl-\\ Scroll Lock " + (a.scroll_lock ? "on" : "off");
    // A terminal of fewer rows shows no line of the console's own: the title
    // says what it cuts off.
    const std::string cut = sysop.rows < screen_rows ? "  (" + std::to_string(sysop.cols) + "x" +
                                                           std::to_string(sysop.rows) +
                                                           ": the status bar's row 25 is cut off, 80x25 shows all)"
                                                     : "";
    std::string out = "\x1b]2;velk-sysop " + what + cut + "\x07";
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

void queue(attachment& a, char type, std::string_view payload) { append_message(a.out, type, payload); }

void queue_size(attachment& a) {
    queue(a, msg_size, std::to_string(sysop.cols) + " " + std::to_string(std::min(sysop.rows, screen_rows)));
}

// Keys typed at the console: the two it keeps, the rest for the door.
void pass_keys(attachment& a, std::string_view typed, bool& detach) {
    std::string keys;
    for (char c : typed) {
        if (c == detach_key) {
            detach = true;
            break;
        }
        if (c == scroll_lock_key) {
            a.scroll_lock = !a.scroll_lock;
            queue(a, msg_scroll, a.scroll_lock ? "1" : "0");
            show_state(a);
            continue;
        }
        keys += c;
    }
    if (!keys.empty() && a.out.size() < max_unsent_keys) queue(a, msg_keys, keys);
}

// What the door has not taken yet, as far as it takes it now; false when
// it is gone.
bool send_queued(attachment& a) {
    while (!a.out.empty()) {
        const ssize_t n = send(a.fd.get(), a.out.data(), a.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) a.out.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else return n < 0 && errno == EAGAIN;
    }
    return true;
}

// The door's answer to the attach: the console's role, or why it is not
// taken; nothing is on the terminal yet.
bool taken(attachment& a, std::string& buf, std::string& why) {
    char type = 0;
    std::string payload;
    if (!next_message(a.fd.get(), buf, now_ms() + answer_ms, type, payload, why)) return false;
    if (type == msg_hello && (payload.ends_with(" control") || payload.ends_with(" watch"))) {
        a.control = payload.ends_with(" control");
        return true;
    }
    why = type == msg_error ? printable(payload) : "the door answered what an attach does not ask for";
    return false;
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
            a.control = payload.ends_with(" control");
            to_terminal += state_line(a);
        } else if (type == msg_error) {
            why = printable(payload);
            news = door_news::closing;
        }
    }
    if (t != take::garbage) return news;
    why = "the door sent what no console understands";
    return door_news::garbage;
}

int console_attach(const node_folder& f, int node, std::string& err) {
    const std::string name = "node " + std::to_string(node) + ": ";
    const std::string no_terminal = "attaching needs a terminal on standard input and output";
    if (!isatty(0) || !isatty(1)) {
        err = no_terminal;
        return 2;
    }
    install_signal_handlers();
    attachment a;
    a.node = node;
    pid_t pid = 0;
    std::string buf, why;
    if (connect_node(f, node, "attach", a.fd, pid, why) != answer::line || !taken(a, buf, why)) {
        err = name + why;
        return 1;
    }
    sysop_terminal_open();
    if (!sysop.attached) {
        err = no_terminal;
        return 2;
    }
    const std::string hello = "\x1b[0m\x1b[H\x1b[2JAttached to node " + std::to_string(node) +
                              ". Ctrl-] detaches, Ctrl-\\ turns Scroll Lock on and off.\r\n";
    sysop_write(hello.data(), hello.size());
    queue_size(a);
    queue(a, msg_scroll, "0");
    show_state(a);
    std::string payload;
    bool detach = false;
    int status = 0;
    int64_t partial_since = 0;   // when buf began to hold an unfinished message
    // No timer: the wait ends for a key, for the door, for room to send what
    // it has not taken, for a signal (a resize among them), or for the end of
    // a message the door began.
    while (!detach && !stop_requested()) {
        if (sysop.resized) {
            sysop.resized = 0;
            sysop_terminal_size();
            queue_size(a);
            show_state(a);
        }
        if (!send_queued(a)) {
            err = name + "the call has ended";
            break;
        }
        // While the terminal has not taken all of a frame, the next ones
        // wait in the socket: a door skips frames for a console behind.
        const bool behind = sysop_output_waiting();
        const auto door_events = static_cast<short>((behind ? 0 : POLLIN) | (a.out.empty() ? 0 : POLLOUT));
        pollfd fds[4] = {{signal_wake_fd(), POLLIN, 0},
                         {sysop.in_fd, POLLIN, 0},
                         {door_events ? a.fd.get() : -1, door_events, 0},
                         {sysop.out_fd, POLLOUT, 0}};
        if (behind && partial_since) partial_since = now_ms();  // the door is not the one behind
        const int timeout = partial_since ? ms_left(partial_since + answer_ms) : -1;
        if (poll(fds, behind ? 4 : 3, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) drain_wake_pipe();
        if (behind && fds[3].revents) sysop_push_output();
        if (fds[1].revents) {
            char typed[256];
            const ssize_t n = read(sysop.in_fd, typed, sizeof typed);
            if (n <= 0 && !(n < 0 && errno == EINTR)) break;  // the sysop's terminal is gone
            if (n > 0) pass_keys(a, std::string_view(typed, static_cast<size_t>(n)), detach);
        }
        if (detach) break;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR) && read_some(a.fd.get(), buf) == got::end) {
            err = name + "the call has ended";
            break;
        }
        std::string shown;
        const door_news news = attach_take(a, buf, shown, why);
        sysop_write(shown.data(), shown.size());
        if (news != door_news::more) {
            err = name + why;
            status = 1;
            break;
        }
        partial_since = buf.empty() ? 0 : partial_since ? partial_since : now_ms();
        if (partial_since && now_ms() - partial_since >= answer_ms) {
            err = name + "the door began a message and did not finish it";
            status = 1;
            break;
        }
    }
    // The door hears at once that the console goes, and says what that left
    // undone, if anything (a prompt of the sysop's that was open).
    std::string left_note;
    if (detach && shutdown(a.fd.get(), SHUT_WR) == 0) {
        const int64_t deadline = now_ms() + answer_ms;
        char type = 0;
        take t = take::incomplete;
        while (wait_fd(a.fd.get(), POLLIN, deadline) && read_some(a.fd.get(), buf) == got::bytes) {
            while ((t = take_message(buf, console_max_out, type, payload)) == take::message)
                if (type == msg_error) left_note = "; the door says: " + printable(payload);
            if (t == take::garbage) break;
        }
    }
    a.fd.reset();
    sysop_terminal_restore();
    // The cursor below the node's screen, so the last word is not
    // overwritten; the terminal is let go, so nothing moves it back at exit.
    const std::string bye = "\x1b[0m\x1b[" + std::to_string(std::min(sysop.rows, screen_rows + 1)) + ";1H\r\n";
    sysop_write(bye.data(), bye.size());
    sysop_push_output(answer_ms);
    sysop_terminal_detach();
    if (detach) err = "detached from node " + std::to_string(node) + "; the call goes on" + left_note;
    return status;
}

}  // namespace velk::platform
