// The caller's link as the rest of the door sees it: the FOSSIL calls of the
// DOS door, answered by whatever line the host gave us (platform::pc.serial).
// Port 255 means there is no port, and then every call does nothing.
#include "link/link.h"

#include <algorithm>

#include "bbs/failure.h"
#include "bbs/records.h"
#include "link/charset.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/stdtext.h"

namespace velk::link {

namespace {

constexpr uint16_t no_port = 255;
constexpr unsigned tick_ms = 55;        // one clock tick
constexpr unsigned break_ms = 250;
// A drain nobody supervises sleeps as long as the line lets it.
constexpr unsigned no_bound = ~0u;

platform::serial_slots& host() { return platform::pc.serial; }
bool has_port() { return state().port != no_port; }

bool host_carrier() { return has_port() && host().carrier && host().carrier(); }

void host_flush() {
    if (has_port() && host().flush) host().flush();
}

void pause_ms(unsigned ms) {
    if (platform::pc.delay_ms) platform::pc.delay_ms(ms);
}

}  // namespace

void link_set_port(uint16_t p) { state().port = p; }

void link_open() {
    if (!has_port()) return;
    std::string why = "COM" + std::to_string(state().port + 1) + ": no serial driver";
    if (host().open && host().open(state().port, bbs::session().line, state().line_stall_limit_ms, why)) return;
    // Nothing answers on that port: behave as with no driver loaded. Without
    // a port the exit procedure then leaves the line alone. The caller's
    // screen keeps the driver's message; the sysop learns the line's reason.
    state().port = no_port;
    bbs::report_failure("Cannot open the caller's line " + why);
    platform::out_line("Unable to initialize fossil driver!!");
    platform::out("\x07\x07\x07");
    platform::halt(0);
}

void link_close() {
    if (!has_port()) return;
    if (host().close) host().close();
    state().port = no_port;
}

uint16_t link_status() {
    if (!has_port()) return 0;
    host_flush();
    uint16_t word = 0;
    if (host_carrier()) word |= status_carrier;
    if (link_char_ready()) word |= status_input;  // a key the UTF-8 decoder holds back counts too
    if (!host().output_empty || host().output_empty()) word |= status_output_empty;
    return word;
}

namespace {

void host_send(std::string_view t) {
    if (!charset_is_utf8()) {
        host().send(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        return;
    }
    std::string converted;
    charset_encode(t, converted);
    host().send(reinterpret_cast<const uint8_t*>(converted.data()), converted.size());
}

}  // namespace

void link_send_char(uint8_t c) {
    if (state().local_only) return;
    if (state().send_hook) state().send_hook(c);
    if (host_carrier() && host().send) host_send(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

// The whole text goes to the line in one piece, with the carrier looked at
// once for it: the host gathers it into blocks and writes a block when it is
// full and before any wait, so a screenful costs a few system calls and not
// one per run. The send hook still sees every byte.
void link_send_text(std::string_view t) {
    if (state().local_only) return;
    if (state().send_hook)
        for (char ch : t) state().send_hook(static_cast<uint8_t>(ch));
    if (!t.empty() && host_carrier() && host().send) host_send(t);
}

uint8_t link_receive_char() {
    if (!has_port() || !host().char_ready || !host().receive) return 0;
    if (state().charset.pending_key >= 0) {
        const auto b = static_cast<uint8_t>(state().charset.pending_key);
        state().charset.pending_key = -1;
        return charset_decode_key(b);
    }
    // The driver waits for a byte; we wait in the idle wait, and give up
    // when the caller is gone rather than hang for ever.
    while (!host().char_ready()) {
        if (!host_carrier()) return 0;
        if (!platform::pc.idle_wait) return 0;
        platform::pc.idle_wait(tick_ms);
    }
    int c = host().receive();
    return c < 0 ? 0 : charset_decode_key(static_cast<uint8_t>(c));
}

bool link_char_ready() {
    if (!has_port() || state().local_only || !host().char_ready) return false;
    return state().charset.pending_key >= 0 || host().char_ready();
}

bool link_wait_char(unsigned max_ms) {
    if (link_char_ready()) return true;
    if (!has_port() || state().local_only || !host().wait_input) return false;
    return host().wait_input(max_ms) && link_char_ready();
}

bool link_carrier() { return host_carrier(); }

namespace {

// Keys that are already here and still waiting (caller's bytes during a
// sysop-only text, either side's keys while its type-ahead buffer is full)
// would end a wait for keys at once and make it spin.
bool keys_waiting() {
    const bool caller_waiting = has_port() && host().char_ready && host().char_ready();
    return caller_waiting || (platform::pc.key_pressed && platform::pc.key_pressed());
}

}  // namespace

// What is still queued with us is pushed on at every step: a write that
// stopped early goes on, and a line that takes nothing ends as a lost caller
// after the host's stall limit. A termination signal ends the drain, so the
// door acts on it instead of waiting for a slow caller. Between looks the
// door sleeps until the host says its queue can have moved, a signal, the
// line going, or the next look the caller of the drain wants; keys wake it
// only when between_looks is there to take them.
void link_drain_output(bool (*between_looks)(), unsigned (*look_within)()) {
    if (!has_port()) return;
    for (;;) {
        host_flush();
        if (!host_carrier() || !host().output_empty || host().output_empty()) return;
        if (platform::waits_cut_short()) return;
        if (between_looks && between_looks()) return;
        if (!platform::pc.drain_wait) return;
        platform::pc.drain_wait(look_within ? look_within() : no_bound, between_looks && !keys_waiting());
    }
}

void link_purge_output() {
    if (!has_port()) return;
    if (host().purge_output) host().purge_output();
    if (bbs::config().c.SendBreak == 0 || !host().set_break) return;
    host().set_break(true);
    pause_ms(break_ms);
    host().set_break(false);
    pause_ms(break_ms);
}

void link_set_dtr(bool on) {
    if (has_port() && host().set_dtr) host().set_dtr(on);
}

// The host's screen memory is always the colour one, and no multitasker
// shadows it: our waits block in the kernel instead.
void link_detect_screen() {
    state().direct_video = false;
    state().screen_segment = 0xB800;
    state().desqview_present = false;
    state().desqview_version = 0;
}

// Gives the machine back until the caller or the sysop types, room opens on
// the line for what is queued, or max_ms passed. With keys waiting that an
// idle wait would end at once for, we sleep instead, a tick at most.
void link_give_slice(unsigned max_ms) {
    host_flush();
    if (keys_waiting()) {
        pause_ms(std::min(max_ms, tick_ms));
        return;
    }
    if (platform::pc.idle_wait) platform::pc.idle_wait(max_ms);
}

bool link_hangup_from_caller() {
    return has_port() && host().hangup_is_caller && host().hangup_is_caller();
}

}  // namespace velk::link
