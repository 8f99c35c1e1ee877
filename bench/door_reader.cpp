// A telnet caller fast enough not to be what a big-screen figure measures:
// it answers the door's negotiation as a client would, asks for the screen
// with a key, and counts the bytes that come back in large reads.
//
//   door_reader call PORT PROMPT KEY NEXT QUIT
//       connects to 127.0.0.1:PORT, waits for PROMPT, types KEY and takes
//       what follows until the line is quiet for half a second; then types
//       NEXT, waits for PROMPT again and types QUIT.
//   door_reader accept
//       listens on 127.0.0.1, prints its port, takes one connection and
//       reads it to its end (the reference: a sender such as socat).
//
// Either prints "BYTES SECONDS": the bytes taken and the time from the key
// (or the connection) to the last of them. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint8_t IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr uint8_t opt_binary = 0, opt_echo = 1, opt_sga = 3;

double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "door_reader: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("send");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// The client side of telnet: the door's WILL ECHO/SGA/BINARY and DO
// BINARY/SGA are agreed to, anything else refused, each option answered
// once. Only the state between two reads is kept; data bytes are skipped
// with memchr, so a 10 MB screen costs the reader almost nothing.
struct telnet_client {
    enum { data, command, option } mode = data;
    uint8_t verb = 0;
    bool answered[2][256] = {};

    void take(int fd, const uint8_t* p, size_t n) {
        std::string reply;
        for (size_t i = 0; i < n;) {
            if (mode == data) {
                const void* iac = std::memchr(p + i, IAC, n - i);
                if (!iac) break;
                i = static_cast<size_t>(static_cast<const uint8_t*>(iac) - p) + 1;
                mode = command;
                continue;
            }
            const uint8_t b = p[i++];
            if (mode == command) {
                mode = b >= WILL && b != IAC ? option : data;  // IAC IAC is data; other commands carry none
                verb = b;
                continue;
            }
            mode = data;
            const bool door_will = verb == WILL || verb == WONT;
            if (verb == WONT || verb == DONT || answered[door_will][b]) continue;
            answered[door_will][b] = true;
            const bool agree = door_will ? (b == opt_echo || b == opt_sga || b == opt_binary)
                                         : (b == opt_sga || b == opt_binary);
            const uint8_t answer = door_will ? (agree ? DO : DONT) : (agree ? WILL : WONT);
            reply += static_cast<char>(IAC);
            reply += static_cast<char>(answer);
            reply += static_cast<char>(b);
        }
        if (!reply.empty()) send_all(fd, reply);
    }
};

struct line {
    explicit line(int f) : fd(f) {}
    int fd;
    telnet_client tn;
    std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 20);
    std::string recent;  // the last bytes, for finding a prompt across reads
    uint64_t total = 0;

    // One read within ms: the bytes taken, 0 when nothing came in time, -1 at the end.
    ssize_t read_within(int ms) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) return 0;
        if (r < 0) fail("poll");
        if (r == 0) return 0;
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
        if (n <= 0) return -1;
        tn.take(fd, buf.data(), static_cast<size_t>(n));
        total += static_cast<uint64_t>(n);
        return n;
    }

    bool wait_for(std::string_view text, double seconds) {
        const double end = now_s() + seconds;
        while (now_s() < end) {
            const ssize_t n = read_within(50);
            if (n < 0) return false;
            recent.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
            const size_t at = recent.find(text);
            if (at != std::string::npos) {
                recent.erase(0, at + text.size());
                return true;
            }
            if (recent.size() > text.size()) recent.erase(0, recent.size() - text.size());
        }
        return false;
    }

    // Reads until the line is quiet for quiet_ms or ends (bounded by
    // seconds): the time of the last byte.
    double take_until_quiet(int quiet_ms, double seconds, bool* ended = nullptr) {
        const double end = now_s() + seconds;
        double last = now_s();
        while (now_s() < end) {
            const ssize_t n = read_within(quiet_ms);
            if (n < 0) {
                if (ended) *ended = true;
                break;
            }
            if (n == 0) break;
            last = now_s();
        }
        recent.clear();
        return last;
    }
};

int connect_to(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const double end = now_s() + 10;
    for (;;) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail("socket");
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        if (now_s() > end) fail("connect");
        usleep(20000);
    }
}

int call(int port, std::string_view prompt, std::string_view key, std::string_view next, std::string_view quit) {
    line l(connect_to(port));
    if (!l.wait_for(prompt, 20)) fail("no prompt");
    l.take_until_quiet(200, 20);
    const uint64_t before = l.total;
    const double asked = now_s();
    send_all(l.fd, key);
    const double last = l.take_until_quiet(500, 60);
    const uint64_t got = l.total - before;
    send_all(l.fd, next);
    if (!l.wait_for(prompt, 20)) fail("no prompt after the screen");
    l.take_until_quiet(200, 20);
    send_all(l.fd, quit);
    bool ended = false;
    l.take_until_quiet(20000, 20, &ended);
    close(l.fd);
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(got), last - asked);
    return ended ? 0 : 1;
}

int accept_one() {
    const int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ls < 0) fail("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0 ||
        getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        fail("listen");
    std::printf("%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    pollfd p{ls, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) fail("nobody connected");
    line l(accept4(ls, nullptr, nullptr, SOCK_CLOEXEC));
    if (l.fd < 0) fail("accept");
    close(ls);
    const double start = now_s();
    bool ended = false;
    const double last = l.take_until_quiet(5000, 60, &ended);
    close(l.fd);
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(l.total), last - start);
    return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string_view(argv[1]) == "call")
        return call(std::atoi(argv[2]), argv[3], argv[4], argv[5], argv[6]);
    if (argc == 2 && std::string_view(argv[1]) == "accept") return accept_one();
    std::fprintf(stderr, "usage: door_reader call PORT PROMPT KEY NEXT QUIT | door_reader accept\n");
    return 2;
}
