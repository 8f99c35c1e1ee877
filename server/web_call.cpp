#include "server/web_call.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio, whose coroutines use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "pc/cp437.h"
#include "server/log.h"
#include "server/socket_line.h"
#if VELK_WEB_TLS
#include <boost/beast/ssl.hpp>

#include "server/web_tls.h"
#endif

namespace velk::server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr size_t request_cap = 8192;           // a browser's request, headers and all
constexpr size_t message_cap = 4096;           // one WebSocket message from the browser
constexpr auto request_time = std::chrono::seconds(20);

// The only files the page is made of; nothing else is served.
struct page_file {
    const char* target;
    const char* file;
    const char* type;
};
const page_file page_files[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript"},
    {"/xterm.css", "xterm.css", "text/css"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript"},
};

std::string target_path(const std::string& target) { return target.substr(0, target.find('?')); }

int query_number(const std::string& target, const std::string& name, int lo, int hi) {
    const size_t q = target.find('?');
    if (q == std::string::npos) return 0;
    const std::string query = "&" + target.substr(q + 1);
    const size_t at = query.find("&" + name + "=");
    if (at == std::string::npos) return 0;
    const char* p = query.data() + at + name.size() + 2;
    int n = 0;
    const auto r = std::from_chars(p, query.data() + query.size(), n);
    return r.ec == std::errc() && n >= lo && n <= hi ? n : 0;
}

// The page's own origin, or one the configuration allows: a page elsewhere
// must not be able to log a visitor in here.
bool origin_allowed(const http::request<http::string_body>& req, const server_config& config) {
    const std::string origin(req[http::field::origin]);
    const std::string host(req[http::field::host]);
    if (origin.empty() || host.empty()) return false;
    if (origin == "http://" + host || origin == "https://" + host) return true;
    for (const std::string& o : config.web_origins)
        if (origin == o) return true;
    return false;
}

template <class Stream>
void reply(Stream& s, http::status status, const std::string& type, std::string body) {
    http::response<http::string_body> r{status, 11};
    r.set(http::field::content_type, type);
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.keep_alive(false);
    r.body() = std::move(body);
    r.prepare_payload();
    beast::error_code ec;
    http::write(s, r, ec);
}

template <class Stream>
void serve_page(Stream& s, const std::string& target, const server_config& config) {
    for (const page_file& f : page_files) {
        if (target_path(target) != f.target) continue;
        std::ifstream in(config.web_root + "/" + f.file, std::ios::binary);
        if (!in) {
            log_line("web page file missing: " + config.web_root + "/" + f.file);
            return reply(s, http::status::internal_server_error, "text/plain", "The page is not installed.\n");
        }
        return reply(s, http::status::ok, f.type, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    reply(s, http::status::not_found, "text/plain", "Not found.\n");
}

// The browser's side of the call, in a process of its own: WebSocket
// messages to the door's socket and the door's bytes back, until either
// side ends; then the browser is told the call has ended.
template <class Stream>
[[noreturn]] void relay(net::io_context& io, Stream stream, const http::request<http::string_body>& req,
                        platform::unique_fd door_end) {
    beast::error_code ec;
    websocket::stream<Stream> ws(std::move(stream));
    ws.read_message_max(message_cap);
    ws.binary(true);
    // A browser that vanished without a word (its network gone) is found
    // out by pings, and the call ends as a caller's drop does.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = std::chrono::seconds(30);
    limits.idle_timeout = std::chrono::seconds(120);
    limits.keep_alive_pings = true;
    ws.set_option(limits);
    ws.accept(req, ec);
    if (ec) _exit(0);
    net::posix::stream_descriptor door(io, door_end.release());

    beast::flat_buffer from_browser;
    std::array<char, 16384> from_door;
    std::string to_door, to_browser, pending;
    bool ended = false;
    auto end_call = [&](const char* why) {
        if (ended) return;
        ended = true;
        beast::error_code ignore;
        door.close(ignore);
        ws.async_close(websocket::close_reason(websocket::close_code::normal, why), [](beast::error_code) {});
    };
    std::function<void()> read_browser, read_door;
    read_browser = [&] {
        ws.async_read(from_browser, [&](beast::error_code e, size_t) {
            if (e) return end_call("the browser went");
            to_door = browser_to_door(beast::buffers_to_string(from_browser.data()), pending);
            from_browser.consume(from_browser.size());
            net::async_write(door, net::buffer(to_door), [&](beast::error_code we, size_t) {
                if (we) return end_call("The call has ended.");
                read_browser();  // one message at a time: a flood waits in the browser's socket
            });
        });
    };
    read_door = [&] {
        door.async_read_some(net::buffer(from_door), [&](beast::error_code e, size_t n) {
            if (e) return end_call("The call has ended.");
            to_browser = door_to_browser(std::string_view(from_door.data(), n));
            ws.async_write(net::buffer(to_browser), [&](beast::error_code we, size_t) {
                if (we) return end_call("the browser went");
                read_door();
            });
        });
    };
    read_browser();
    read_door();
    io.run();
    _exit(0);
}

// The browser's request on a connection (TLS's handshake done), and what
// it asks for: a file of the page, or the call.
template <class Stream>
void answer(net::io_context& io, Stream stream, const server_config& config, call_place place,
            const node_request& ask) {
    beast::error_code ec;
    beast::flat_buffer buffer(request_cap);
    http::request_parser<http::string_body> parser;
    parser.header_limit(request_cap);
    parser.body_limit(0);
    http::read(stream, buffer, parser, ec);
    if (ec) return;
    const http::request<http::string_body> req = parser.release();
    const std::string target(req.target());
    if (!websocket::is_upgrade(req) || target_path(target) != "/call") return serve_page(stream, target, config);
    if (!origin_allowed(req, config)) {
        log_line("web call from " + place.address + " refused: origin '" +
                 std::string(req[http::field::origin]).substr(0, 80) + "' (web-origin)");
        return reply(stream, http::status::forbidden, "text/plain", "This page may not call here.\n");
    }
    std::string words;
    place.node = ask(words);
    if (place.node == 0) {
        // Said on the page's terminal, where the caller looks.
        websocket::stream<Stream> ws(std::move(stream));
        ws.binary(true);
        ws.accept(req, ec);
        if (!ec) ws.write(net::buffer(words), ec);
        if (!ec) ws.close(websocket::close_reason(websocket::close_code::try_again_later, "busy"), ec);
        return;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    platform::unique_fd call_end(pair[0]), door_end(pair[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        call_end.reset();
        io.notify_fork(net::execution_context::fork_child);
        relay(io, std::move(stream), req, std::move(door_end));  // the child never returns to close it
    }
    beast::get_lowest_layer(stream).close(ec);  // the relay's now, TLS state and all
    door_end.reset();
    if (pid < 0) return;
    socket_line line(std::move(call_end), socket_line::protocol::raw);
    line.set_facts({query_number(target, "rows", 2, 500), query_number(target, "cols", 2, 500), "xterm"});
    serve_call(line, config, place, std::nullopt);
}

}  // namespace

std::string door_to_browser(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char c : cp437) {
        if (c < 128) out += static_cast<char>(c);
        else out += platform::cp437_utf8(c);
    }
    return out;
}

std::string browser_to_door(std::string_view utf8, std::string& pending) {
    std::string in = pending + std::string(utf8), out;
    pending.clear();
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (i + len > in.size()) {
            pending = in.substr(i);
            break;
        }
        char32_t u = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(in[i + k]);
            ok = ok && (cc >> 6) == 2;
            u = (u << 6) | (cc & 0x3F);
        }
        const int b = ok ? platform::unicode_to_cp437(u) : -1;
        out += b < 0 ? '?' : static_cast<char>(b);
        i += ok ? len : 1;
    }
    return out;
}

void web_call(platform::unique_fd fd, const server_config& config, call_place place, const node_request& ask) {
    net::io_context io;
    beast::error_code ec;
    tcp::socket sock(io);
    sock.assign(tcp::v6(), fd.release(), ec);  // the family is only a label for an open socket
    // The handshake and the request in a bounded time and size, or nothing.
    timeval limit{static_cast<time_t>(request_time.count()), 0};
    setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
#if VELK_WEB_TLS
    if (!config.web_cert.empty()) {
        std::string error;
        const std::unique_ptr<net::ssl::context> tls = web_tls_context(config, error);
        if (!tls) return log_line("web call from " + place.address + ": " + error);
        beast::ssl_stream<tcp::socket> stream(std::move(sock), *tls);
        stream.handshake(net::ssl::stream_base::server, ec);
        if (ec) return log_line("web call from " + place.address + ": no TLS (" + ec.message() + ")");
        return answer(io, std::move(stream), config, place, ask);
    }
#endif
    answer(io, std::move(sock), config, place, ask);
}

}  // namespace velk::server
