// The door's end of the sysop consoles: the node's socket, the consoles
// that came to it, and what each of them is sent.
#include "console/sysop_console.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/sysop_keyboard.h"

namespace velk::platform {

console_door_slots console_door;
console_server_state consoles;

namespace {

// A console that stops reading is let go once this much waits for it.
constexpr size_t max_unsent = 1 << 20;
// How often the followers' lines are looked at (each look reads the BBS's
// paging state).
constexpr uint64_t report_interval_us = 250'000;

bool make_address(const std::string& path, sockaddr_un& a) {
    if (path.size() >= sizeof a.sun_path) return false;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    return true;
}

// A socket left by a door that died answers no connection and is replaced;
// one that answers belongs to a door that runs, and so does one whose queue
// is full (a door that is stopped: a connect would wait for it for ever).
bool socket_in_use(const sockaddr_un& a, std::string& why) {
    struct stat st;
    const std::string name = consoles.name;
    if (fstatat(consoles.folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISSOCK(st.st_mode)) {
        why = name + " is there and is not a socket";
        return true;  // not ours to remove
    }
    const unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        why = std::string("no socket: ") + std::strerror(errno);
        return true;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) {
        why = name + " belongs to a door that runs";
        return true;
    }
    if (errno == EAGAIN) {
        why = name + " belongs to a door that takes no connection (stopped?)";
        return true;
    }
    if (errno != ECONNREFUSED) {
        why = name + ": " + std::strerror(errno);
        return true;
    }
    unlinkat(consoles.folder.fd.get(), name.c_str(), 0);
    return false;
}

void log_line(const std::string& line) {
    if (console_door.log) console_door.log(line);
}

void drop(console_client& c) { c.fd.reset(); }

void send_error_and_drop(console_client& c, std::string_view why) {
    std::string m;
    append_message(m, msg_error, why);
    (void)!send(c.fd.get(), m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(c);
}

bool controller_present() {
    for (const console_client& c : consoles.clients)
        if (c.fd.valid() && c.kind == console_client::role::control) return true;
    return false;
}

// Only the door's own user, or root, may see and steer the call.
bool peer_allowed(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    uid = cred.uid;
    return cred.uid == geteuid() || cred.uid == 0;
}

void accept_consoles() {
    for (;;) {
        unique_fd fd(accept4(consoles.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) return;
        console_client c;
        c.fd = std::move(fd);
        uid_t uid = 0;
        if (!peer_allowed(c.fd.get(), uid)) {
            log_line("Sysop console of user " + std::to_string(uid) + " refused");
            send_error_and_drop(c, "refused: not the door's user");
            continue;
        }
        if (consoles.clients.size() >= console_max_clients) {
            send_error_and_drop(c, "too many consoles");
            continue;
        }
        consoles.clients.push_back(std::move(c));
    }
}

void report_to(console_client& c) {
    node_report r;
    if (console_door.report) console_door.report(r);
    r.console = controller_present();
    std::string line = report_line(r);
    if (line == c.last_report) return;
    c.last_report = line;
    append_message(c.out, msg_report, line);
}

void hello(console_client& c, const std::string& payload) {
    const std::string v(console_version);
    if (!payload.starts_with(v + " ")) return send_error_and_drop(c, "protocol version " + v + " only");
    const std::string verb = payload.substr(v.size() + 1);
    if (verb == "list" || verb == "follow") {
        report_to(c);
        c.kind = console_client::role::follow;
        if (verb == "list") {
            (void)!send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            drop(c);
        }
        return;
    }
    if (verb != "attach") return send_error_and_drop(c, "unknown request");
    const bool control = !controller_present();
    c.kind = control ? console_client::role::control : console_client::role::watch;
    c.screen = std::make_unique<renderer_state>();
    append_message(c.out, msg_hello, v + (control ? " control" : " watch"));
    log_line(control ? "Sysop console attached" : "Sysop console watching");
}

void size_of(console_client& c, const std::string& payload) {
    int cols = 0, rows = 0;
    if (std::sscanf(payload.c_str(), "%d %d", &cols, &rows) != 2 || cols < 1 || rows < 1 || cols > 1000 || rows > 1000)
        return drop(c);
    // A console smaller than the screen sees its top left part; on 24 rows
    // the status bar's second line is gone. Said once each time it shrinks.
    if (rows < screen_rows && c.rows >= screen_rows)
        log_line("Sysop console on a terminal of " + std::to_string(cols) + "x" + std::to_string(rows) +
                 ": the status bar's second line (row 25) is not shown there");
    c.cols = cols;
    c.rows = rows;
    c.screen->valid = false;
}

// One message of a console; anything out of place drops the console.
void handle(console_client& c, char type, const std::string& payload) {
    using role = console_client::role;
    if (c.kind == role::hello) return type == msg_hello ? hello(c, payload) : drop(c);
    if (c.kind == role::follow) return drop(c);
    switch (type) {
    case msg_keys:
        if (c.kind == role::control) keyboard_feed(key_source::console, payload);
        return;
    case msg_scroll:
        if (payload != "0" && payload != "1") return drop(c);
        c.scroll_lock = payload == "1";
        return;
    case msg_size:
        return size_of(c, payload);
    default:
        return drop(c);
    }
}

// The controlling console's keys wait in its socket while the keyboard is
// full; it is read no further until the door has taken some. What one read
// brings is handled whole, so the keyboard holds at most one read's keys
// beyond its limit.
bool held_back(const console_client& c) {
    return c.kind == console_client::role::control && !keyboard_has_room();
}

// The controlling console went. When the door was waiting for the sysop's
// key at a prompt, that prompt ends unanswered (no key can come): the
// console that left, and the log, hear of it.
void left(console_client& c) {
    if (c.kind != console_client::role::control || !keyboard.awaited) return drop(c);
    log_line("Sysop console detached at a sysop prompt, which was closed unanswered");
    send_error_and_drop(c, "the sysop prompt that was open is closed unanswered");
}

// One read a wake-up, then the messages it completed: a console that sends
// without pause cannot keep the door from its caller.
void read_from(console_client& c) {
    if (held_back(c)) return;
    char buf[4096];
    ssize_t n;
    do n = recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n == 0) return left(c);
    if (n < 0 && errno != EAGAIN) return drop(c);
    if (n > 0) c.in.append(buf, static_cast<size_t>(n));
    console_take_messages(c);
}

void write_to(console_client& c) {
    while (c.fd.valid() && !c.out.empty()) {
        ssize_t n = send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (c.out.size() > max_unsent) drop(c);
            return;
        } else {
            drop(c);
        }
    }
}

void forget_dropped() {
    std::erase_if(consoles.clients, [](const console_client& c) { return !c.fd.valid(); });
}

bool shows_screen(const console_client& c) {
    return c.fd.valid() && (c.kind == console_client::role::control || c.kind == console_client::role::watch);
}

}  // namespace

void console_take_messages(console_client& c) {
    char type = 0;
    std::string payload;
    for (;;) {
        take t = take_message(c.in, console_max_in, type, payload);
        if (t == take::garbage) return drop(c);
        if (t == take::incomplete) break;
        handle(c, type, payload);
        if (!c.fd.valid()) return;
    }
}

namespace {

// Listens on the node's socket in the opened folder; false, and why, when
// it cannot.
bool listen_in_folder(int node) {
    consoles.name = node_socket_name(node);
    sockaddr_un a;
    if (!make_address(node_socket_address(consoles.folder, node), a)) {
        consoles.why = "no address for " + consoles.name;
        return false;
    }
    if (socket_in_use(a, consoles.why)) return false;
    unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const mode_t kept = umask(077);
    const bool bound = fd.valid() && bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    umask(kept);
    if (!bound || listen(fd.get(), 4) != 0) {
        consoles.why = consoles.name + ": " + std::strerror(errno);
        if (bound) unlinkat(consoles.folder.fd.get(), consoles.name.c_str(), 0);
        return false;
    }
    consoles.listener = std::move(fd);
    return true;
}

}  // namespace

bool console_listen(const char* dir, int node) {
    if (consoles.listener.valid() || !dir || !*dir) return consoles.listener.valid();
    consoles.why.clear();
    // The folder and the socket are the door's user's alone.
    int error = 0;
    std::string why;
    if (!open_node_folder(dir, folder_use::listen, consoles.folder, why, error)) {
        consoles.why = "the folder " + why;
        return false;
    }
    if (listen_in_folder(node)) return true;
    consoles.folder.fd.reset();
    return false;
}

void console_close() {
    for (console_client& c : consoles.clients) {
        write_to(c);  // the last frame
        drop(c);
    }
    consoles.clients.clear();
    if (consoles.listener.valid()) {
        consoles.listener.reset();
        unlinkat(consoles.folder.fd.get(), consoles.name.c_str(), 0);
    }
    consoles.folder.fd.reset();
}

size_t console_wait_fds(pollfd* fds) {
    if (!consoles.listener.valid()) return 0;
    size_t n = 0;
    fds[n++] = {consoles.listener.get(), POLLIN, 0};
    for (const console_client& c : consoles.clients)
        if (c.fd.valid()) {
            const auto events = static_cast<short>((held_back(c) ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT));
            // Nothing asked of it: not even its hang-up may wake the wait,
            // which could not act on it.
            fds[n++] = {events ? c.fd.get() : -1, events, 0};
        }
    return n;
}

void console_take_input() {
    for (console_client& c : consoles.clients)
        if (c.fd.valid()) read_from(c);
}

void console_serve(const pollfd* fds, size_t n) {
    if (!consoles.listener.valid()) return;
    // Nothing but the look at revents while no console is there.
    if (n > 0 && fds[0].revents) accept_consoles();
    if (consoles.clients.empty()) return;
    console_take_input();
    bool followers = false;
    for (const console_client& c : consoles.clients) followers |= c.fd.valid() && c.kind == console_client::role::follow;
    const uint64_t now = followers ? monotonic_us() : 0;
    if (followers && now - consoles.reported_us >= report_interval_us) {
        consoles.reported_us = now;
        for (console_client& c : consoles.clients)
            if (c.fd.valid() && c.kind == console_client::role::follow) report_to(c);
    }
    for (console_client& c : consoles.clients) write_to(c);
    forget_dropped();
}

bool console_controls() {
    return controller_present();
}

bool console_scroll_lock() {
    for (const console_client& c : consoles.clients)
        if (c.fd.valid() && c.kind == console_client::role::control) return c.scroll_lock;
    return false;
}

void console_ring() {
    for (console_client& c : consoles.clients)
        if (shows_screen(c)) append_message(c.out, msg_screen, "\a");
}

void console_present(bool force, bool bell) {
    if (consoles.clients.empty()) return;  // the local screen's every write asks
    std::string frame;
    for (console_client& c : consoles.clients) {
        if (!shows_screen(c)) continue;
        // A console still taking the last frame skips frames; the next one
        // it gets brings it up to date.
        if (c.out.empty() && frame_due(*c.screen, force)) {
            frame.clear();
            render_frame(*c.screen, frame, c.cols, c.rows);
            if (!frame.empty()) append_message(c.out, msg_screen, frame);
        }
        if (bell) append_message(c.out, msg_screen, "\a");
        write_to(c);
    }
    forget_dropped();
}

}  // namespace velk::platform
