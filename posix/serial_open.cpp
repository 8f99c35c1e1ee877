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

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/stdtext.h"
#include "posix/serial_line.h"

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

bool start_on(int fd, line_kind kind, bool owns_fd, bool telnet, const std::string& what, std::string& why) {
    if (line_start(fd, fd, kind, owns_fd, telnet)) return true;
    why = what + ": " + reason(errno);
    return false;
}

bool open_descriptor(std::string_view setting, bool telnet, std::string& why) {
    if (setting == "stdio") {
        if (!line_start(STDIN_FILENO, STDOUT_FILENO, kind_of(STDIN_FILENO), false, telnet)) {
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
    return start_on(fd, kind_of(fd), false, telnet, what, why);
}

bool open_device(const std::string& path, std::string& why) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + reason(errno);
        return false;
    }
    if (!isatty(fd)) {
        why = path + ": " + reason(ENOTTY);
        close(fd);
        return false;
    }
    if (!start_on(fd, kind_of(fd), true, false, path, why)) {
        close(fd);
        return false;
    }
    return true;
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

int listen_on(std::string_view where, std::string& why) {
    addrinfo* found = addresses_of(where, true, why);
    if (!found) return -1;
    int fd = -1;
    int failure = 0;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
            failure = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) why = "cannot listen on " + std::string(where) + ": " + reason(failure);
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

bool start_socket(int fd, bool telnet, std::string_view where, std::string& why) {
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (!start_on(fd, line_kind::socket, true, telnet, std::string(where), why)) {
        close(fd);
        return false;
    }
    return true;
}

// Waits for one telnet caller. The wait ends early, with no line, when the
// BBS or the sysop's terminal sends a termination signal, or the sysop
// presses Ctrl-C.
bool open_listener(std::string_view where, std::string& why) {
    int listener = listen_on(where, why);
    if (listener < 0) return false;
    out_line("Waiting for a telnet caller on " + std::string(where) + " ...");
    if (pc.present) pc.present(true);
    int fd = -1;
    int failure = 0;
    bool ctrl_c = false;
    while (fd < 0 && termination.pending_signal == 0 && !(ctrl_c = sysop_interrupted())) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            failure = errno;
            break;
        }
    }
    close(listener);
    if (fd < 0) {
        why = "no telnet caller on " + std::string(where) + ": " +
              (failure != 0 ? reason(failure)
               : ctrl_c     ? std::string("the sysop ended the wait (Ctrl-C)")
                            : "a signal ended the wait (" + std::string(strsignal(termination.pending_signal)) + ")");
        return false;
    }
    return start_socket(fd, true, where, why);
}

// A connection back to the BBS, which waits for it. Each address of the
// name is tried for a bounded time, and a termination signal ends the try.
constexpr int connect_limit_ms = 30000;

int connect_one(const addrinfo& a, int& failure) {
    int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
    if (fd < 0) {
        failure = errno;
        return -1;
    }
    if (connect(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
    failure = errno;
    if (failure == EINPROGRESS) {
        failure = ETIMEDOUT;
        for (int waited = 0; waited < connect_limit_ms && termination.pending_signal == 0; waited += 200) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            socklen_t len = sizeof failure;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &len) != 0) failure = errno;
            if (failure == 0) return fd;
            break;
        }
        if (termination.pending_signal != 0) failure = EINTR;
    }
    close(fd);
    return -1;
}

bool open_connect(std::string_view where, bool telnet, std::string& why) {
    addrinfo* found = addresses_of(where, false, why);
    if (!found) return false;
    int fd = -1;
    int failure = 0;
    for (addrinfo* a = found; a && fd < 0 && termination.pending_signal == 0; a = a->ai_next)
        fd = connect_one(*a, failure);
    freeaddrinfo(found);
    if (fd < 0) {
        why = "cannot connect to " + std::string(where) + ": " + reason(failure);
        return false;
    }
    return start_socket(fd, telnet, where, why);
}

}  // namespace

// tcgetsid answers only for the terminal that controls our own session.
bool is_controlling_terminal(int fd) { return tcgetsid(fd) >= 0; }

bool open_line_from_setting(std::string_view value, std::string& why) {
    if (value.starts_with("telnet-listen:")) return open_listener(value.substr(14), why);
    if (value.starts_with("tcp-connect:")) return open_connect(value.substr(12), false, why);
    if (value.starts_with("telnet-connect:")) return open_connect(value.substr(15), true, why);
    if (value.starts_with("telnet:")) return open_descriptor(value.substr(7), true, why);
    if (value == "stdio" || value.starts_with("fd:")) return open_descriptor(value, false, why);
    return open_device(std::string(value), why);
}

}  // namespace velk::platform
