// Any bytes on a node's console socket, either way. The door takes a
// console's messages: it keeps no whole message unanswered, drops the
// console on anything out of place, and says nothing but whole messages
// back. velk-sysop takes a door's: every whole message is used, and garbage
// or a closing door says why, in nothing but printable characters, as every
// field of a node's line it prints. A node's line of the list gives back
// each of its fields as the door put them.
#include <sys/socket.h>

#include <cstdlib>

#include "console/console_client.h"
#include "console/sysop_console.h"
#include "console/sysop_keyboard.h"
#include "fuzz_input.h"
#include "pc/cp437.h"

using namespace velk;
using platform::take;

namespace {

bool console_holds_whole_message(std::string buf, size_t max_payload) {
    char type = 0;
    std::string payload;
    return platform::take_message(buf, max_payload, type, payload) == take::message;
}

// All of bytes is whole messages a door sends.
void console_check_door_said(std::string bytes) {
    char type = 0;
    std::string payload;
    while (!bytes.empty()) {
        if (platform::take_message(bytes, platform::console_max_out, type, payload) != take::message) std::abort();
        if (std::string_view("HNES").find(type) == std::string_view::npos) std::abort();
    }
}

void console_door_side(std::string_view from_console, bool second_console) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) std::abort();
    const platform::unique_fd console_end(ends[1]);
    // A second console meets one that controls the node already.
    if (second_console) {
        platform::console_client controller;
        controller.fd = platform::unique_fd(dup(ends[0]));
        controller.kind = platform::console_client::role::control;
        platform::consoles.clients.push_back(std::move(controller));
    }
    platform::console_client c;
    c.fd = platform::unique_fd(ends[0]);
    c.in.assign(from_console);
    platform::console_take_messages(c);
    if (c.fd.valid()) {
        if (console_holds_whole_message(c.in, platform::console_max_in)) std::abort();
        if (c.kind == platform::console_client::role::control || c.kind == platform::console_client::role::watch) {
            if (!c.screen) std::abort();
            if (c.cols < 1 || c.cols > 1000 || c.rows < 1 || c.rows > 1000) std::abort();
        }
        if (second_console && c.kind == platform::console_client::role::control) std::abort();
        console_check_door_said(c.out);
    }
    c.fd.reset();
    std::string sent;
    char chunk[4096];
    for (ssize_t n; (n = recv(console_end.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) sent.append(chunk, static_cast<size_t>(n));
    console_check_door_said(sent);
    platform::consoles.clients.clear();
    platform::keyboard = platform::keyboard_state{};
}

// Nothing in text can drive a terminal: it is valid UTF-8 of characters
// that are neither C0 nor C1 controls nor DEL.
void console_check_printable(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > text.size()) std::abort();
        char32_t u = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) std::abort();
            u = u << 6 | (c & 0x3F);
        }
        constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (u < least[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) std::abort();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) std::abort();
        i += n;
    }
}

void console_velk_sysop_side(std::string_view from_door) {
    platform::attach_view view;
    view.node = 1;
    std::string buf(from_door), shown, why;
    const platform::door_news news = platform::attach_take(view, buf, shown, why);
    if (news == platform::door_news::more && (console_holds_whole_message(buf, platform::console_max_out) || !why.empty()))
        std::abort();
    if (news == platform::door_news::garbage && why.empty()) std::abort();
    if (news == platform::door_news::garbage && buf.size() < 5) std::abort();
    console_check_printable(why);
    // What the list and the page announcements print of a door's line.
    for (const char* name : {"node", "caller", "location", "left", "activity", "reason"})
        console_check_printable(platform::printable(platform::report_field(from_door, name)));
}

std::string report_glyphs(std::string_view pc_text) {
    std::string out;
    for (char c : pc_text) out += platform::cp437_utf8(static_cast<uint8_t>(c));
    return out;
}

void report_round_trip(fuzz_input::reader& in) {
    platform::node_report r;
    r.node = in.byte();
    r.minutes_left = static_cast<int16_t>(in.word());
    const uint8_t flags = in.byte();
    r.paging = flags & 1;
    r.wants_chat = flags & 2;
    r.ringing = flags & 4;
    r.console = flags & 8;
    r.caller = in.piece();
    r.location = in.piece();
    r.activity = in.piece();
    r.reason = in.piece();
    const std::string line = platform::report_line(r);
    auto field = [&](const char* name) { return platform::report_field(line, name); };
    if (field("node") != std::to_string(r.node) || field("left") != std::to_string(r.minutes_left)) std::abort();
    if (field("caller") != report_glyphs(r.caller) || field("location") != report_glyphs(r.location) ||
        field("activity") != report_glyphs(r.activity) || field("reason") != report_glyphs(r.reason))
        std::abort();
    if (field("paging") != (r.paging ? "1" : "0") || field("ringing") != (r.ringing ? "1" : "0")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    const uint8_t flags = in.byte();
    const std::string_view from_console = in.piece(), from_door = in.piece();
    console_door_side(from_console, flags & 1);
    console_velk_sysop_side(from_door);
    report_round_trip(in);
    return 0;
}
