// The kinds of caller's line a Linux BBS can hand us, chosen by the port's
// setting: a serial device or pty by its path, the standard files ("stdio"),
// an inherited descriptor ("fd:N"), either of those speaking telnet, or a
// telnet listener that waits for one caller ("telnet-listen:ADDR:PORT").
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
#include <string>

#include "platform/halt.h"
#include "platform/pc.h"
#include "platform/serial_line.h"
#include "platform/stdtext.h"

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

bool open_descriptor(std::string_view setting, bool telnet) {
    if (setting == "stdio") {
        if (!line_start(STDIN_FILENO, STDOUT_FILENO, kind_of(STDIN_FILENO), false, telnet)) return false;
        line.is_stdio = true;
        return true;
    }
    int fd = -1;
    if (!setting.starts_with("fd:") || !parse_number(setting.substr(3), fd)) return false;
    if (fcntl(fd, F_GETFD) < 0) return false;
    return line_start(fd, fd, kind_of(fd), false, telnet);
}

bool open_device(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (!isatty(fd) || !line_start(fd, fd, kind_of(fd), true, false)) {
        close(fd);
        return false;
    }
    return true;
}

int listen_on(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Waits for one telnet caller. The wait ends early, with no line, when the
// BBS or the sysop's terminal sends a termination signal.
bool open_listener(std::string_view where) {
    size_t colon = where.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string host(where.substr(0, colon));
    std::string port(where.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int listener = listen_on(host, port);
    if (listener < 0) return false;
    out_line("Waiting for a telnet caller on " + std::string(where) + " ...");
    if (pc.present) pc.present(true);
    int fd = -1;
    while (fd < 0 && termination.pending_signal == 0) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) break;
    }
    close(listener);
    if (fd < 0) return false;
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (!line_start(fd, fd, line_kind::socket, true, true)) {
        close(fd);
        return false;
    }
    return true;
}

}  // namespace

// tcgetsid answers only for the terminal that controls our own session.
bool is_controlling_terminal(int fd) { return tcgetsid(fd) >= 0; }

bool open_line_from_setting(std::string_view value) {
    if (value.starts_with("telnet-listen:")) return open_listener(value.substr(14));
    if (value.starts_with("telnet:")) return open_descriptor(value.substr(7), true);
    if (value == "stdio" || value.starts_with("fd:")) return open_descriptor(value, false);
    return open_device(std::string(value));
}

}  // namespace velk::platform
