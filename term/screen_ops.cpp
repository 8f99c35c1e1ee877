#include "term/screen_ops.h"

#include <string>

#include "common/text.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/screen.h"
#include "term/display_file.h"
#include "term/encode.h"
#include "term/key_slots.h"
#include "term/output.h"
#include "term/sending.h"

namespace velk::term {

int caller_bottom_row() {
    return keys_above().status_bar_shown() ? 23 : platform::screen_rows;
}

namespace {

// The colour operations change the local screen alone before the door is
// active; afterwards only for a caller who can see colours, and then the
// caller is told.
void change_attribute(uint8_t a) {
    if (!screen().door_active) {
        set_current_attribute(a);
        return;
    }
    if (!colour_caller()) return;
    set_current_attribute(a);
    term_sync_attribute();
}

// The thin layer under the screen operations: the caller's terminal gets an
// action in its emulation (a plain caller nothing), the local screen has
// already taken it. Any AVATAR code ends the caller's insert mode.
template <class Action>
void tell_caller(const Action& a) {
    if (avatar_caller()) {
        screen().avatar_insert = false;
        send_bytes(avatar_bytes(a));
    } else if (ansi_caller()) {
        send_bytes(ansi_bytes(a));
    }
}

void clear_both_screens() {
    write(":\b \b");
    set_current_attribute(3);
    screen().caller_attr = 3;
    platform::crt_clr_scr();
    // Every caller but an ANSI one is sent AVATAR's clear, which ends with
    // the form feed a plain terminal clears on.
    if (ansi_caller()) {
        send_bytes(ansi_bytes(clear_action{}));
    } else {
        screen().avatar_insert = false;
        send_bytes(avatar_bytes(clear_action{}));
    }
    send_flush_if_idle();
}

// Clears as the caller's emulation allows, without looking for messages.
void clear_screen_only() {
    if (!screen().door_active) {
        platform::crt_clr_scr();
        return;
    }
    write("");
    if (colour_caller() || terminal().clear_codes) clear_both_screens();
}

}  // namespace

void term_set_foreground(uint8_t c) { change_attribute(with_foreground(current_attribute(), c)); }
void term_set_background(uint8_t c) { change_attribute(with_background(current_attribute(), c)); }
void term_high_intensity() { change_attribute(with_intensity(current_attribute(), true)); }
void term_low_intensity() { change_attribute(with_intensity(current_attribute(), false)); }

void term_sync_attribute() {
    if (!screen().door_active) return;
    const colour_action change{current_attribute(), screen().caller_attr};
    if (change.now == change.was) return;
    if (!terminal().local) tell_caller(change);
    if (colour_caller()) screen().caller_attr = change.now;
    send_flush_if_idle();
}

void term_goto_xy(uint8_t x, uint8_t y) {
    if (!screen().door_active) {
        platform::crt_goto_xy(x, y);
        return;
    }
    // A position of 0 would never be reached by a plain caller's moves;
    // the top left corner is the nearest place on the screen.
    if (x < 1) x = 1;
    if (y < 1) y = 1;
    if (x > platform::screen_cols) x = platform::screen_cols;
    if (y > platform::screen_rows) y = platform::screen_rows;
    if (y > caller_bottom_row()) y = static_cast<uint8_t>(caller_bottom_row());
    const move_action move{x, y, term_where_x(), term_where_y()};
    if (move.x == move.from_x && move.y == move.from_y) return;

    if (colour_caller()) {
        // An ANSI caller in local mode is told nothing; an AVATAR one is.
        if (avatar_caller() || !terminal().local) tell_caller(move);
        platform::crt_goto_xy(x, y);
        send_flush_if_idle();
        return;
    }
    // A plain caller's terminal only moves forward: the move is text, so both
    // screens follow. Each loop is bounded by the window, so a target the
    // window cannot hold ends the move instead of writing for ever.
    for (int i = 0; i < platform::screen_rows && term_where_y() < y; ++i) write("\r\n");
    for (int i = 0; i < platform::screen_cols && term_where_x() < x; ++i) write(" ");
    for (int i = 0; i < platform::screen_cols && term_where_x() > x; ++i) write("\b");
}

void term_clear_screen() {
    clear_screen_only();
    if (screen().door_active) term_show_node_messages();
}

void term_clear_eol() {
    if (!screen().door_active) {
        platform::crt_clr_eol();
        return;
    }
    if (!colour_caller()) return;
    platform::crt_clr_eol();
    tell_caller(clear_eol_action{});
    send_flush_if_idle();
}

namespace {

std::string node_message_dir() {
    const std::string semaphore = bbs::config().c.SemaphorePath.str();
    return semaphore.empty() ? bbs::config().SystemDirectory : common::add_backslash(semaphore);
}

std::string node_message_name(uint8_t node) { return "NODE" + common::int_to_text(node) + ".RA"; }

}  // namespace

std::string term_node_message_file(uint8_t node) { return node_message_dir() + node_message_name(node); }

void term_show_node_messages() {
    if (!bbs::config().c.MultiLine) return;
    const std::string dir = node_message_dir();
    // Every clear screen looks: the folder's listing, read again only when
    // the folder has changed, spares a search of it each time.
    platform::dos_listing& l = display_search().node_dir;
    if (l.dos_dir != dir || !platform::dos_listing_current(l)) platform::dos_read_listing(dir, l);
    const std::string found = platform::dos_listed_path(l, node_message_name(bbs::session().NodeNumber));
    if (found.empty()) return;
    platform::text_file f;
    if (platform::text_open_read(f, found) != platform::io_ok) return;
    std::string line;
    while (platform::text_read_line(f, line)) {
        for (char c : line) {
            if (c == '\x01') {
                send_flush();  // the caller must see what to answer
                keys_above().get_from("\r");
            } else {
                write(std::string_view(&c, 1));
            }
        }
        write("\r\n");
    }
    // A message that cannot be deleted would be found again by the next
    // clear; show it once now and carry on without looking again.
    if (platform::dos_erase(found) == platform::io_ok) term_clear_screen();
    else clear_screen_only();
}

void term_repeat_char(uint8_t c, uint8_t count) {
    if (terminal().avatar && count >= 3) {
        write(avatar_bytes(repeat_action{c, count}));
        count = 0;
    }
    const char ch = static_cast<char>(c);
    for (int i = 0; i < count; ++i) write(std::string_view(&ch, 1));
}

uint8_t term_where_x() { return static_cast<uint8_t>(platform::crt_where_x()); }
uint8_t term_where_y() { return static_cast<uint8_t>(platform::crt_where_y()); }

}  // namespace velk::term
