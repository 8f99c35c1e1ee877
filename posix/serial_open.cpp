// The kinds of caller's line a Linux BBS can hand us, chosen by the port's
// setting: a serial device or pty by its path, the standard files ("stdio"),
// an inherited descriptor ("fd:N"), either of those speaking telnet, a
// telnet listener that waits for one caller ("telnet-listen:ADDR:PORT"), or
// a connection back to the BBS ("tcp-connect:HOST:PORT",
// "telnet-connect:HOST:PORT"). A line that cannot be opened says why, with
// the device or address and the system's reason, for the sysop's diagnosis.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/stdtext.h"
#include "posix/env.h"
#include "posix/posix.h"
#include "posix/serial_line.h"
#include "posix/sysop_term.h"
#include "posix/unique_fd.h"

namespace velk::platform {

namespace {

line_kind kind_of(int fd) {
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return line_kind::socket;
    if (isatty(fd)) {
        int bits = 0;
        return ioctl(fd, TIOCMGET, &bits) == 0 ? line_kind::tty : line_kind::pty;
    }
    return line_kind::stream;
}

bool parse_number(std::string_view s, int& n) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc{} && end == s.data() + s.size() && n >= 0;
}

std::string reason(int e) { return std::strerror(e); }

// What an inherited descriptor is when it cannot carry a call both ways (a
// file or /dev/zero would be read as endless input, a pipe goes one way
// only, a listening socket has no caller yet); empty for a connected stream
// socket or a terminal. Standard error is never the caller's line: the
// door's diagnostics go there, and telnet's offers would land among them.
std::string not_a_line(int fd) {
    if (fd == STDERR_FILENO) return "the door's standard error";
    struct stat st{};
    if (fstat(fd, &st) != 0) return "a descriptor that cannot be examined (" + reason(errno) + ")";
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISCHR(st.st_mode)) return isatty(fd) ? "" : "a device that is not a terminal";
    if (!S_ISSOCK(st.st_mode)) return "not a socket, device or file";
    int type = 0, listening = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return "a socket that cannot be examined";
    if (type != SOCK_STREAM) return type == SOCK_DGRAM ? "a datagram socket" : "a socket that is not a stream";
    len = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) return "a listening socket";
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return "a socket with no connection";
    return "";
}

// owned: the descriptor fd when we opened it, else empty.
bool start_on(int fd, line_kind kind, unique_fd owned, bool telnet, const std::string& what, std::string& why) {
    if (line_start(fd, fd, kind, std::move(owned), telnet)) return true;
    why = what + ": " + reason(errno);
    return false;
}

bool open_descriptor(std::string_view setting, bool telnet, std::string& why) {
    if (setting == "stdio") {
        if (!line_start(STDIN_FILENO, STDOUT_FILENO, kind_of(STDIN_FILENO), {}, telnet)) {
            why = "standard input and output: " + reason(errno);
            return false;
        }
        line.is_stdio = true;
        return true;
    }
    int fd = -1;
    if (!setting.starts_with("fd:") || !parse_number(setting.substr(3), fd)) {
        why = std::string(setting) + ": not a descriptor number";
        return false;
    }
    std::string what = "descriptor " + std::to_string(fd);
    if (fcntl(fd, F_GETFD) < 0) {
        why = what + " (not inherited from the BBS): " + reason(errno);
        return false;
    }
    if (const std::string wrong = not_a_line(fd); !wrong.empty()) {
        why = what + " is " + wrong + ", not a connected stream socket or a terminal";
        return false;
    }
    return start_on(fd, kind_of(fd), {}, telnet, what, why);
}

bool open_device(const std::string& path, std::string& why) {
    unique_fd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        why = path + ": " + reason(errno);
        return false;
    }
    const int device = fd.get();
    if (!isatty(device)) {
        why = path + ": " + reason(ENOTTY);
        return false;
    }
    return start_on(device, kind_of(device), std::move(fd), false, path, why);
}

// "HOST:PORT" or "[V6ADDR]:PORT".
bool split_address(std::string_view where, std::string& host, std::string& port) {
    size_t colon = where.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = where.substr(0, colon);
    port = where.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return !port.empty();
}

// The addresses a name stands for; empty with why filled when none.
addrinfo* addresses_of(std::string_view where, bool passive, std::string& why) {
    std::string host, port;
    if (!split_address(where, host, port)) {
        why = std::string(where) + ": not an address and port (HOST:PORT)";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    int r = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (r != 0) {
        why = std::string(where) + ": " + (r == EAI_SYSTEM ? reason(errno) : gai_strerror(r));
        return nullptr;
    }
    return found;
}

unique_fd listen_on(std::string_view where, std::string& why) {
    addrinfo* found = addresses_of(where, true, why);
    if (!found) return {};
    unique_fd fd;
    int failure = 0;
    for (addrinfo* a = found; a && !fd.valid(); a = a->ai_next) {
        fd.reset(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            failure = errno;
            continue;
        }
        int yes = 1;
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd.get(), a->ai_addr, a->ai_addrlen) != 0 || listen(fd.get(), 1) != 0) {
            failure = errno;
            fd.reset();
        }
    }
    freeaddrinfo(found);
    if (!fd.valid()) why = "cannot listen on " + std::string(where) + ": " + reason(failure);
    return fd;
}

// The sysop gives up waiting with Ctrl-C: his terminal is raw by now, so
// it comes as a key rather than as SIGINT. Other keys typed meanwhile have
// no call to go to. The keys come through the keyboard slots: the sysop's
// keyboard reads the consoles too, and they stand above the line.
bool sysop_interrupted() {
    if (!pc.key_pressed || !pc.read_key) return false;
    while (pc.key_pressed())
        if (pc.read_key() == 3) return true;
    return false;
}

bool start_socket(unique_fd fd, bool telnet, std::string_view where, std::string& why) {
    const int socket = fd.get();
    int yes = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return start_on(socket, line_kind::socket, std::move(fd), telnet, std::string(where), why);
}

// How long a door waits for its telnet caller: VELK_LISTEN_WAIT seconds, 0
// for no limit. A door whose caller never comes must not hold its node for
// ever. False, with why, for a value that is no number of seconds.
constexpr int64_t listen_wait_default_s = 300;

bool listen_wait_ms(int64_t& ms, std::string& why) {
    const std::string setting = get_env("VELK_LISTEN_WAIT");
    int64_t seconds = listen_wait_default_s;
    if (!setting.empty()) {
        auto [end, ec] = std::from_chars(setting.data(), setting.data() + setting.size(), seconds);
        if (ec != std::errc{} || end != setting.data() + setting.size() || seconds < 0 ||
            seconds > std::numeric_limits<int32_t>::max()) {
            why = "VELK_LISTEN_WAIT=" + setting + ": not a number of seconds (0 waits without a limit)";
            return false;
        }
    }
    ms = seconds * 1000;
    return true;
}

// Waits for one telnet caller, asleep until the caller, a signal or a key
// of the sysop's comes. The wait ends early, with no line, when the BBS or
// the sysop's terminal sends a termination signal, the sysop presses Ctrl-C,
// or the time for the wait is up.
bool open_listener(std::string_view where, std::string& why) {
    int64_t limit_ms = 0;
    if (!listen_wait_ms(limit_ms, why)) return false;
    unique_fd listener = listen_on(where, why);
    if (!listener.valid()) return false;
    out_line("Waiting for a telnet caller on " + std::string(where) + " ...");
    if (pc.present) pc.present(true);
    const int64_t give_up_at = line_now_ms() + limit_ms;
    unique_fd fd;
    int failure = 0;
    bool ctrl_c = false, timed_out = false;
    bool keyboard = sysop_terminal_attached();
    while (!fd.valid() && termination.pending_signal == 0 && !(ctrl_c = sysop_interrupted())) {
        int timeout = -1;
        if (limit_ms > 0) {
            const int64_t left = give_up_at - line_now_ms();
            if (left <= 0) {
                timed_out = true;
                break;
            }
            timeout = static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max()));
        }
        pollfd p[3] = {{listener.get(), POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}, {-1, POLLIN, 0}};
        keyboard = keyboard && sysop_terminal_attached();
        if (keyboard) p[2].fd = sysop.in_fd;
        if (poll(p, 3, timeout) <= 0) continue;
        if (p[1].revents) drain_wake_pipe();
        // A terminal that hung up would wake us at once for ever; its SIGHUP
        // ends the wait anyway.
        if (p[2].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboard = false;
        if (!(p[0].revents & POLLIN)) continue;
        fd.reset(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.valid() && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            failure = errno;
            break;
        }
    }
    listener.reset();  // one caller only: no one else waits in its queue during the call
    if (!fd.valid()) {
        // The call never began: the BBS's record stays as it wrote it.
        if (timed_out) termination.caller_never_came = true;
        why = "no telnet caller on " + std::string(where) + ": " +
              (failure != 0 ? reason(failure)
               : ctrl_c     ? std::string("the sysop ended the wait (Ctrl-C)")
               : timed_out  ? "none came within " + std::to_string(limit_ms / 1000) + " s (VELK_LISTEN_WAIT)"
                            : "a signal ended the wait (" + std::string(strsignal(termination.pending_signal)) + ")");
        return false;
    }
    return start_socket(std::move(fd), true, where, why);
}

// A connection back to the BBS, which waits for it. Each address of the
// name is tried for a bounded time, and a termination signal ends the try.
constexpr int connect_limit_ms = 30000;

unique_fd connect_one(const addrinfo& a, int& failure) {
    unique_fd fd(socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol));
    if (!fd.valid()) {
        failure = errno;
        return {};
    }
    if (connect(fd.get(), a.ai_addr, a.ai_addrlen) == 0) return fd;
    failure = errno;
    if (failure == EINPROGRESS) {
        failure = ETIMEDOUT;
        for (int waited = 0; waited < connect_limit_ms && termination.pending_signal == 0; waited += 200) {
            pollfd p{fd.get(), POLLOUT, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            socklen_t len = sizeof failure;
            if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &failure, &len) != 0) failure = errno;
            if (failure == 0) return fd;
            break;
        }
        if (termination.pending_signal != 0) failure = EINTR;
    }
    return {};
}

bool open_connect(std::string_view where, bool telnet, std::string& why) {
    addrinfo* found = addresses_of(where, false, why);
    if (!found) return false;
    unique_fd fd;
    int failure = 0;
    for (addrinfo* a = found; a && !fd.valid() && termination.pending_signal == 0; a = a->ai_next)
        fd = connect_one(*a, failure);
    freeaddrinfo(found);
    if (!fd.valid()) {
        why = "cannot connect to " + std::string(where) + ": " + reason(failure);
        return false;
    }
    return start_socket(std::move(fd), telnet, where, why);
}

}  // namespace

// tcgetsid answers only for the terminal that controls our own session.
bool is_controlling_terminal(int fd) { return tcgetsid(fd) >= 0; }

std::string line_setting_mistake(std::string_view value) {
    for (std::string_view kind : {"telnet-listen:", "tcp-connect:", "telnet-connect:"}) {
        if (!value.starts_with(kind)) continue;
        std::string host, port;
        int number = 0;
        if (split_address(value.substr(kind.size()), host, port) && parse_number(port, number) && number >= 1 &&
            number <= 65535)
            return {};
        return std::string(kind) + " needs an address and a port number (HOST:PORT)";
    }
    const bool telnet = value.starts_with("telnet:");
    const std::string_view rest = telnet ? value.substr(7) : value;
    if (rest == "stdio") return {};
    int fd = 0;
    if (rest.starts_with("fd:")) return parse_number(rest.substr(3), fd) ? "" : "fd: needs a descriptor number";
    if (telnet) return "telnet: needs stdio or fd:N";
    struct stat st{};
    if (stat(std::string(value).c_str(), &st) != 0) return "no such device (" + reason(errno) + ")";
    if (!S_ISCHR(st.st_mode)) return "not a terminal device";
    return {};
}

bool open_line_from_setting(std::string_view value, std::string& why) {
    if (value.starts_with("telnet-listen:")) return open_listener(value.substr(14), why);
    if (value.starts_with("tcp-connect:")) return open_connect(value.substr(12), false, why);
    if (value.starts_with("telnet-connect:")) return open_connect(value.substr(15), true, why);
    if (value.starts_with("telnet:")) return open_descriptor(value.substr(7), true, why);
    if (value == "stdio" || value.starts_with("fd:")) return open_descriptor(value, false, why);
    return open_device(std::string(value), why);
}

}  // namespace velk::platform
