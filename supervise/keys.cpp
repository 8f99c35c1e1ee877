// The key poll: both keyboards into their type-ahead buffers, the sysop's hot
// keys and status pages on the way, the caller's control keys and cursor
// sequences turned into PC keys, and the inactivity count.
#include "supervise/keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "bbs/log.h"
#include "bbs/records.h"
#include "link/link.h"
#include "pc/esc_tokens.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "supervise/hotkeys.h"
#include "supervise/status.h"
#include "term/key_slots.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

namespace velk::supervise {

namespace {

using platform::scan_ctrl_left, platform::scan_ctrl_right, platform::scan_del, platform::scan_down,
    platform::scan_end, platform::scan_f1, platform::scan_f7, platform::scan_f8, platform::scan_f9,
    platform::scan_f10, platform::scan_home, platform::scan_ins, platform::scan_left, platform::scan_pgdn,
    platform::scan_pgup, platform::scan_right, platform::scan_up;

struct byte_to_scan {
    uint8_t byte;
    uint8_t scan;
};

// Control keys of the caller that stand for PC keys, so a caller without
// cursor keys can still edit. DEL is not among them: today's terminals send
// it for Backspace (below).
constexpr std::array<byte_to_scan, 6> caller_control_keys{{
    {1, scan_ctrl_left},    // ^A
    {3, scan_pgdn},         // ^C
    {6, scan_ctrl_right},   // ^F
    {7, scan_del},          // ^G, never a bell
    {18, scan_pgup},        // ^R
    {22, scan_ins},         // ^V
}};

// The last letter of ESC [ x from an ANSI terminal.
constexpr std::array<byte_to_scan, 6> ansi_cursor_keys{{
    {'A', scan_up}, {'B', scan_down}, {'C', scan_right}, {'D', scan_left}, {'H', scan_home}, {'K', scan_end},
}};

template <size_t N>
uint8_t scan_for(const std::array<byte_to_scan, N>& table, uint8_t byte) {
    for (const byte_to_scan& e : table)
        if (e.byte == byte) return e.scan;
    return 0;
}

void store_pair(std::string& buf, uint8_t scan) {
    buf += '\0';
    buf += static_cast<char>(scan);
}

// The bytes of one key come together: the wait for the next one blocks on
// the caller's line alone (link_wait_char), so nothing else is taken from it
// meanwhile and the sysop's keys stay queued. A termination signal or the
// line dropping ends it, and the door acts on that at its next pass.
//
// A split read over a network can part the two bytes of an extended key by a
// few milliseconds; 10 ms is more than the PC's 255 status tests ever took.
constexpr unsigned second_byte_ms = 10;
// A lone ESC is told from a sequence after about 100 ms.
constexpr unsigned escape_ms = 100;
// After ESC [ the final letter is on its way; give it three seconds while
// the line holds, and keep what came when it never does.
constexpr unsigned sequence_ms = 3000;

void store_escape(std::string& buf) {
    platform::esc_tokens t(platform::esc_grammar::keys);
    platform::esc_feed(t, 27);
    if (!link::link_wait_char(escape_ms)) {
        buf += '\x1B';
        return;
    }
    const uint8_t second = link::link_receive_char();
    platform::esc_feed(t, second);
    if (second != '[') {
        buf += '\x1B';
        buf += static_cast<char>(second);
        return;
    }
    if (!link::link_wait_char(sequence_ms)) {
        buf += "\x1B[";
        return;
    }
    const uint8_t third = link::link_receive_char();
    const bool whole = platform::esc_feed(t, third) == platform::esc_event::csi;
    if (const uint8_t scan = whole ? scan_for(ansi_cursor_keys, t.final) : 0) {
        store_pair(buf, scan);
        return;
    }
    // Anything else is kept as it came.
    buf += "\x1B[";
    buf += static_cast<char>(third);
}

void store_caller_byte(uint8_t c) {
    std::string& buf = keys().remote_buf;
    if (c == 0) {
        // A caller-side extended key; a 0 with nothing behind it is noise.
        if (link::link_wait_char(second_byte_ms))
            store_pair(buf, link::link_receive_char());
        return;
    }
    if (c == 27) {
        store_escape(buf);
        return;
    }
    if (const uint8_t scan = scan_for(caller_control_keys, c)) {
        store_pair(buf, scan);
        return;
    }
    // Debian's telnet and most terminals send DEL for the Backspace key; it
    // erases wherever BS does.
    constexpr uint8_t del = 127, backspace = 8;
    buf += static_cast<char>(c == del ? backspace : c);
}

// A handler runs with hot keys off, so handlers never nest, and without stop
// keys, so its own output cannot be cut short. Both come back however the
// handler ends.
class hot_key_run {
public:
    hot_key_run() : saved_stop_keys_(std::exchange(term::stop_keys(), std::string())) {
        keys().hot_keys_enabled = false;
    }
    ~hot_key_run() {
        term::stop_keys() = std::move(saved_stop_keys_);
        keys().hot_keys_enabled = true;
    }
    hot_key_run(const hot_key_run&) = delete;
    hot_key_run& operator=(const hot_key_run&) = delete;

private:
    std::string saved_stop_keys_;
};

void take_local_key() {
    const uint8_t c = platform::pc.read_key();
    if (c != 0) {
        keys().local_buf += static_cast<char>(c);
        return;
    }
    const uint8_t s = platform::pc.read_key();
    // F1 to F7 and F10 belong to the status line alone; F8 and F9 may carry
    // a handler of the application but are never stored.
    const bool status_only = (s >= scan_f1 && s <= scan_f7) || s == scan_f10;
    if (!status_only) {
        const hot_key_proc handler = s < hot_key_slots ? hot_key_table()[s] : nullptr;
        if (keys().hot_keys_enabled && handler != nullptr) {
            hot_key_run run;
            handler();
        } else if (s != scan_f8 && s != scan_f9) {
            store_pair(keys().local_buf, s);
        }
    }
    if (s >= scan_f1 && s <= scan_f10 && !status().status_keys_off)
        status_draw(static_cast<uint8_t>(s - 48));
}

void check_inactivity() {
    if (static_cast<uint16_t>(keys().idle_ticks - keys().idle_mark) <= ticks_per_minute) return;
    keys().idle_mark = keys().idle_ticks;
    if (keys().inactivity_hook == nullptr || !keys().inactivity_hook(keys().idle_ticks / ticks_per_minute))
        return;
    bbs::log_line("Keyboard inactivity timeout. User disconnected.");
    link::link_set_dtr(false);
    platform::halt(0);
}

// Ticks from start to now, across midnight when the count started again.
uint32_t ticks_since(uint32_t start) {
    const uint32_t now = platform::pc.bios_ticks();
    return now >= start ? now - start : now + ticks_per_day - start;
}

}  // namespace

bool key_poll() {
    if (!term::screen().door_active) return platform::pc.key_pressed();
    supervise();
    if (keys().local_buf.size() < type_ahead_limit && platform::pc.key_pressed()) take_local_key();
    if (!term::terminal().local && keys().remote_buf.size() < type_ahead_limit && link::link_char_ready())
        store_caller_byte(link::link_receive_char());
    const bool waiting = !keys().local_buf.empty() || !keys().remote_buf.empty();
    if (waiting) keys().idle_ticks = keys().idle_mark = 0;
    check_inactivity();
    return waiting;
}

uint8_t key_get() {
    if (!term::screen().door_active) return platform::pc.read_key();
    while (!key_poll()) link::link_give_slice(ms_until_due());
    // The sysop's keys win, but the two halves of an extended key are never
    // parted, and a caller's key waits behind a type-ahead's worth of the
    // sysop's at most: a console that types without pause (a paste, a
    // program) cannot hold the caller's keys for ever.
    key_state& k = keys();
    const bool callers_turn = !k.remote_buf.empty() && k.local_run >= type_ahead_limit && !k.pending_local_pair;
    if ((k.pending_remote_pair && !k.remote_buf.empty()) || k.local_buf.empty() || callers_turn) {
        k.pending_remote_pair = false;
        k.local_run = 0;
        const uint8_t c = static_cast<uint8_t>(k.remote_buf.front());
        if (c == 0 && k.remote_buf.size() > 1) k.pending_remote_pair = true;
        k.remote_buf.erase(0, 1);
        k.last_key_local = false;
        return c;
    }
    const uint8_t c = static_cast<uint8_t>(k.local_buf.front());
    k.pending_local_pair = c == 0 && k.local_buf.size() > 1;
    k.local_run = k.remote_buf.empty() ? 0 : static_cast<uint16_t>(k.local_run + 1);
    k.local_buf.erase(0, 1);
    k.last_key_local = true;
    return c;
}

uint8_t key_get_from(std::string_view set) {
    for (;;) {
        const uint8_t c = key_get();
        if (c == 0) key_get();  // the scan code of an extended key goes too
        if (set.find(static_cast<char>(c)) != std::string_view::npos) return c;
    }
}

void supervised_delay(uint16_t ms) {
    if (!term::screen().door_active) {
        platform::pc.delay_ms(ms);
        return;
    }
    const uint32_t ticks = (static_cast<uint32_t>(ms) + 27) / 55;
    const uint32_t start = platform::pc.bios_ticks();
    for (uint32_t passed = 0; passed < ticks; passed = ticks_since(start)) {
        key_poll();
        link::link_give_slice(std::min(ms_for_ticks(ticks - passed), ms_until_due()));
    }
}

void key_put_back(uint8_t k) {
    std::string& buf = keys().last_key_local ? keys().local_buf : keys().remote_buf;
    buf.insert(buf.begin(), static_cast<char>(k));
}

term::key_slots supervised_keys() {
    return {
        .poll = key_poll,
        .get = key_get,
        .get_from = key_get_from,
        .delay = supervised_delay,
        .ms_until_due = ms_until_due,
        .put_back = key_put_back,
        .status_bar_shown = [] { return status().current_page < 10; },
    };
}

}  // namespace velk::supervise
