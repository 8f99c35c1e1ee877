// The sysop's default hot keys. Each runs inside the key poll with hot keys
// off and no stop keys; ALT-O and ALT-S read the local keyboard straight,
// so nothing is supervised while the sysop types (the clock still runs and
// the next pass charges it).
#include "door/hotkeys.h"

#include <algorithm>
#include <array>

#include "chat/chat.h"
#include "bbs/log.h"
#include "common/text.h"
#include "bbs/records.h"
#include "bbs/sysconfig.h"
#include "bbs/language.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "pc/screen.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/screen_ops.h"

namespace velk::door {

using namespace supervise;

namespace {

constexpr uint8_t key_backspace = 8, key_enter = 13, key_esc = 27;
constexpr int garbage_count = 51;
constexpr uint32_t highest_security = 65000;

// A key typed at a sysop prompt on the status line. An extended key reads as
// 0 with its scan code passed over, so an arrow is never taken for the letter
// or digit its scan code happens to equal. When no key can come (the sysop's
// terminal went away, or the BBS wants its line back) the prompt is left as
// with ESC.
uint8_t prompt_key() {
    const uint8_t c = platform::pc.read_key();
    if (c != 0) return c;
    return platform::pc.read_key() == 0 ? key_esc : 0;
}

void write_status_row(int row, std::string_view text) {
    platform::write_at(0, row, common::pad_right_spaces(text, platform::screen_cols), status_colours());
}

void redraw_status_page() { status_draw(static_cast<uint8_t>(status().current_page + 10)); }

// Bytes that would change what the caller's terminal or the door's own
// output does (display codes, screen clears, flow control) are never sent.
constexpr std::array<uint8_t, 11> garbage_never{1, 6, 11, 12, 17, 19, 22, 23, 25, 26, 96};

uint8_t garbage_char() {
    std::optional<std::minstd_rand>& random = garbage().random;
    if (!random) random.emplace(platform::pc.bios_ticks() + 1);
    std::uniform_int_distribution<int> draw(0, 254);
    for (;;) {
        // Up to three draws: the noise of a bad line is mostly control codes.
        int c = draw(*random);
        if (c > 32) c = draw(*random);
        if (c > 32) c = draw(*random);
        if (std::find(garbage_never.begin(), garbage_never.end(), c) == garbage_never.end())
            return static_cast<uint8_t>(c);
    }
}

}  // namespace

void install_default_hot_keys() {
    hot_key_table()[platform::scan_alt_q] = hk_quit;
    hot_key_table()[platform::scan_alt_o] = hk_paging_options;
    hot_key_table()[platform::scan_alt_s] = hk_security;
    hot_key_table()[platform::scan_alt_g] = hk_garbage;
    hot_key_table()[platform::scan_alt_h] = hk_hangup;
    hot_key_table()[platform::scan_alt_l] = hk_lockout;
    hot_key_table()[platform::scan_alt_c] = hk_chat;
    hot_key_table()[platform::scan_alt_n] = hk_next_on;
    hot_key_table()[platform::scan_up] = hk_time_up;
    hot_key_table()[platform::scan_down] = hk_time_down;
}

void hk_quit() { platform::halt(0); }

void hk_paging_options() {
    platform::pc.nosound();  // a paging tune stops here
    write_status_row(23, "Paging options: Paging Hours/Off/oN. (H/O/N)");
    write_status_row(24, "");

    static constexpr std::string_view choices = "HON";
    uint8_t c = 0;
    do c = common::upper_char(prompt_key());
    while (c != key_esc && (c == 0 || choices.find(static_cast<char>(c)) == std::string_view::npos));
    if (c != key_esc) write_page_stat(static_cast<uint8_t>(choices.find(static_cast<char>(c)) + 1));
    redraw_status_page();
}

void hk_security() {
    uint32_t value = bbs::session().d.SecurityLevel;
    bool first = true;
    write_status_row(24, "");
    uint8_t c = 0;
    do {
        write_status_row(23, "Enter new security: " + common::int_to_text(static_cast<int32_t>(value)) + "_");
        do c = prompt_key();
        while (c != key_backspace && c != key_enter && c != key_esc && !(c >= '0' && c <= '9'));
        // The first digit replaces the level shown instead of extending it.
        if (first && c != key_backspace && c != key_enter) value = 0;
        if (c == key_backspace) {
            value /= 10;
        } else if (c >= '0' && c <= '9') {
            const uint32_t longer = value * 10 + (c - '0');
            if (longer <= highest_security) value = longer;
        }
        first = false;
    } while (c != key_enter && c != key_esc);
    if (c == key_enter) bbs::apply_limits(static_cast<uint16_t>(value));
    redraw_status_page();
}

void hk_garbage() {
    for (int i = 0; i < garbage_count; ++i) {
        term::write(std::string(1, static_cast<char>(garbage_char())));
        term::term_flush_output();
    }
}

void hk_hangup() {
    bbs::log_line("Sysop hung up on the user (ALT-H).");
    supervise::keys().sysop_hung_up = true;
    if (term::terminal().local) platform::halt(0);
    // The modem drops the line; the next pass finds the carrier gone.
    link::link_set_dtr(false);
}

void hk_lockout() {
    auto& d = bbs::session().d;
    d.SecurityLevel = 0;
    if (!term::terminal().local) link::link_purge_output();
    term::set_stop_keys("");
    term::write("`a255:`a7:");
    term::term_flush_output();
    term::term_clear_screen();
    if (term::term_show_file("LockOut", "", false) != 0) term::write_line(bbs::get_prompt(37));
    bbs::log_line("User disconnected after lockout message.");
    link::link_drain_output();
    // The minutes left are charged as used.
    while (d.TimeLeft > 0) adjust_time(static_cast<int16_t>(-std::min<int>(d.TimeLeft, INT16_MAX)));
    link::link_set_dtr(false);
    platform::halt(0);
}

void hk_chat() { chat::chat_enter(); }

void hk_next_on() {
    bbs::session().d.SysopNext = !bbs::session().d.SysopNext;
    status_draw(11);
}

void hk_time_up() {
    adjust_time(1);
    status_draw(1);
}

void hk_time_down() {
    // A full minute now; any part of a minute already counted is dropped.
    keys().used_ticks = ticks_per_minute;
    status_draw(1);
    supervise::supervise();
}

}  // namespace velk::door
