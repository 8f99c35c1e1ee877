/*
 * Carries a call over one socket, turning telnet's framing into plain data bytes and back, or
 * passing raw bytes through. Reads go through read_some, which feeds telnet bytes to the option
 * state machine and sends its answers at once. Keys read during settle wait in pending, which
 * receive hands out before it looks at the socket. Once gone_ is set, sends and socket reads fail
 * without touching the descriptor.
 */
#include "server/socket_line.h"

#include "server/call_stop.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace velk::server {

namespace {

using steady = std::chrono::steady_clock;

int ms_left(steady::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
    // Clamped at 0 because poll takes a negative timeout as a wait without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

// What a caller may still send after we stop listening, read and dropped so
// that closing does not reset the connection under our last words.
constexpr size_t drain_cap = 1 << 20;
constexpr int drain_ms = 2000;

}  // namespace

socket_line::socket_line(platform::unique_fd fd, protocol p) : fd_(std::move(fd)), protocol_(p) {
    if (protocol_ == protocol::telnet) send_raw(telnet_opening(telnet_));
}

bool socket_line::send(std::string_view bytes) {
    if (protocol_ != protocol::telnet) return send_raw(bytes);
    std::string out;
    for (char c : bytes) {
        out += c;
        // 255 begins a telnet command, so as data it goes out twice: 65 255 66 becomes 65 255 255
        // 66.
        if (static_cast<uint8_t>(c) == 255) out += c;
    }
    return send_raw(out);
}

bool socket_line::send_raw(std::string_view bytes) {
    while (!bytes.empty() && !gone_) {
        // The kernel may take part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed connection into an error here instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_.get(), POLLOUT, 0};
            poll(&p, 1, 1000);
        } else {
            gone_ = true;
        }
    }
    return !gone_;
}

bool socket_line::read_some(std::string& data, int timeout_ms) {
    // A server going down ends the call's waits as a caller gone would.
    if (gone_ || call_stop) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    const int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) return !call_stop;
    // True means the caller is still there, not that data came; receive compares sizes to tell.
    if (r <= 0) return true;
    uint8_t buf[4096];
    const ssize_t n = recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
        gone_ = true;
        return false;
    }
    if (n < 0) return true;
    if (protocol_ == protocol::telnet) {
        std::string reply;
        telnet_take(telnet_, buf, static_cast<size_t>(n), data, reply);
        if (!reply.empty()) send_raw(reply);
    } else {
        data.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    return true;
}

caller_line::result socket_line::receive(std::string& data, int timeout_ms) {
    if (!pending.empty()) {
        data += pending;
        pending.clear();
        return result::data;
    }
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    const size_t before = data.size();
    do {
        // Runs at least once, so a timeout of 0 still picks up what has arrived. A read of nothing
        // but telnet commands adds no data, and the wait goes on for the time left.
        if (!read_some(data, ms_left(end))) return result::gone;
    } while (data.size() == before && ms_left(end) > 0);
    return data.size() > before ? result::data : result::timeout;
}

void socket_line::settle(int timeout_ms) {
    if (protocol_ != protocol::telnet) return;
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    // Keys typed meanwhile are kept for the first prompt.
    while (!telnet_settled(telnet_) && ms_left(end) > 0)
        if (!read_some(pending, ms_left(end))) return;
}

terminal_facts socket_line::facts() const {
    if (protocol_ != protocol::telnet) return told_;
    return {telnet_.rows, telnet_.columns, telnet_.terminal_type};
}

bool socket_line::caller_gone() const {
    if (gone_) return true;
    // POLLRDHUP shows that the caller closed its side without reading, so bytes still queued stay
    // for the next reader.
    pollfd p{fd_.get(), POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void socket_line::hang_up(std::string_view last_words) {
    if (!last_words.empty()) send(last_words);
    // Closes our direction only: the caller sees the end after the last words, while its own bytes
    // can still be read.
    shutdown(fd_.get(), SHUT_WR);
    // Until the caller closes too, or for a bounded while: what it sends
    // meanwhile is dropped unread.
    const auto end = steady::now() + std::chrono::milliseconds(drain_ms);
    size_t drained = 0;
    char buf[4096];
    while (drained < drain_cap && ms_left(end) > 0) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, ms_left(end)) <= 0) break;
        const ssize_t n = recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && errno == EINTR)) break;
        drained += static_cast<size_t>(n > 0 ? n : 0);
    }
    gone_ = true;
    fd_.reset();
}

}  // namespace velk::server
