#include "term/screen_ops.h"

#include <string>

#include "common/text.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/screen.h"
#include "term/key_slots.h"
#include "term/output.h"
#include "term/sending.h"

namespace velk::term {

bool avatar_caller() { return bbs::session().AvatarOn; }
bool ansi_caller() { return bbs::session().AnsiOn && !bbs::session().AvatarOn; }
bool colour_caller() { return bbs::session().AnsiOn || bbs::session().AvatarOn; }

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

void append_number(std::string& s, unsigned n) {
    s += std::to_string(n);
}

void clear_both_screens() {
    write(":\b \b");
    set_current_attribute(3);
    screen().caller_attr = 3;
    platform::crt_clr_scr();
    if (ansi_caller()) {
        send_bytes("\x1b[0;36m\x1b[2J\x1b[H");
    } else {
        screen().avatar_insert = false;
        send_bytes("\x16\x01\x03\x0c");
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
    if (colour_caller() || (bbs::session().d.Attribute & 0x02)) clear_both_screens();
}

}  // namespace

void term_set_foreground(uint8_t c) { change_attribute(with_foreground(current_attribute(), c)); }
void term_set_background(uint8_t c) { change_attribute(with_background(current_attribute(), c)); }
void term_high_intensity() { change_attribute(with_intensity(current_attribute(), true)); }
void term_low_intensity() { change_attribute(with_intensity(current_attribute(), false)); }

void term_sync_attribute() {
    if (!screen().door_active) return;
    const uint8_t now = current_attribute();
    const uint8_t old = screen().caller_attr;
    if (now == old) return;
    if (!bbs::session().LocalMode) {
        if (avatar_caller()) {
            screen().avatar_insert = false;
            const char seq[] = {0x16, 0x01, static_cast<char>(now & 0x7F), 0x16, 0x02};
            send_bytes(std::string_view(seq, (now & 0x80) ? 5 : 3));
        } else if (ansi_caller()) {
            const uint8_t f = platform::ansi_colour[now & 7];
            const uint8_t b = platform::ansi_colour[(now >> 4) & 7];
            bool fore_changed = ((now ^ old) & 0x07) != 0;
            bool back_changed = ((now ^ old) & 0x70) != 0;
            const bool bright = (now & 0x08) != 0;
            bool bright_changed = ((now ^ old) & 0x08) != 0;
            const bool blink = (now & 0x80) != 0;
            bool blink_changed = ((now ^ old) & 0x80) != 0;
            char list[24];
            size_t n = 0;
            // Intensity and blink can only be switched off by a reset, after
            // which everything that differs from grey on black is told again.
            if ((bright_changed && !bright) || (blink_changed && !blink)) {
                list[n++] = '0';
                list[n++] = ';';
                fore_changed = f != 7;
                back_changed = b != 0;
                bright_changed = bright;
                blink_changed = blink;
            }
            if (bright_changed && bright) { list[n++] = '1'; list[n++] = ';'; }
            if (blink_changed && blink) { list[n++] = '5'; list[n++] = ';'; }
            if (fore_changed) { list[n++] = '3'; list[n++] = static_cast<char>('0' + f); list[n++] = ';'; }
            if (back_changed) { list[n++] = '4'; list[n++] = static_cast<char>('0' + b); list[n++] = ';'; }
            if (n > 0) --n;  // the last ';'
            send_bytes("\x1b[");
            send_bytes(std::string_view(list, n));
            send_byte('m');
        }
    }
    if (colour_caller()) screen().caller_attr = now;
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
    const int cx = term_where_x(), cy = term_where_y();
    if (cx == x && cy == y) return;

    if (avatar_caller()) {
        screen().avatar_insert = false;
        if (x == cx && y == cy + 1) send_bytes("\x16\x04");
        else if (x == cx && y + 1 == cy) send_bytes("\x16\x03");
        else if (y == cy && x == cx + 1) send_bytes("\x16\x06");
        else if (y == cy && x + 1 == cx) send_bytes("\x16\x05");
        else {
            const char seq[] = {0x16, 0x08, static_cast<char>(y), static_cast<char>(x)};
            send_bytes(std::string_view(seq, 4));
        }
        platform::crt_goto_xy(x, y);
        send_flush_if_idle();
        return;
    }
    if (ansi_caller()) {
        if (!bbs::session().LocalMode) {
            std::string best = "\x1b[";
            append_number(best, y);
            best += ';';
            append_number(best, x);
            best += 'H';
            auto consider = [&best](std::string c) {
                if (c.size() < best.size()) best = std::move(c);
            };
            if (x == 1) consider("\x1b[" + std::to_string(y) + "H");
            if (y == 1) consider("\x1b[;" + std::to_string(x) + "H");
            if (x == 1 && y == 1) consider("\x1b[H");
            if (x == cx) {
                if (y < cy) consider("\x1b[" + std::to_string(cy - y) + "A");
                else consider("\x1b[" + std::to_string(y - cy) + "B");
            }
            if (y == cy) {
                if (x < cx) consider("\x1b[" + std::to_string(cx - x) + "D");
                else consider("\x1b[" + std::to_string(x - cx) + "C");
            }
            send_bytes(best);
        }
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
    if (avatar_caller()) {
        screen().avatar_insert = false;
        send_bytes("\x16\x07");
    } else {
        send_bytes("\x1b[K");
    }
    send_flush_if_idle();
}

void term_show_node_messages() {
    if (!bbs::config().c.MultiLine) return;
    const std::string semaphore = bbs::config().c.SemaphorePath.str();
    const std::string dir = semaphore.empty() ? bbs::config().SystemDirectory : common::add_backslash(semaphore);
    const std::string name = dir + "NODE" + common::int_to_text(bbs::session().NodeNumber) + ".RA";
    platform::text_file f;
    if (platform::text_open_read(f, name) != platform::io_ok) return;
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
    if (platform::dos_erase(name) == platform::io_ok) term_clear_screen();
    else clear_screen_only();
}

uint8_t term_where_x() { return static_cast<uint8_t>(platform::crt_where_x()); }
uint8_t term_where_y() { return static_cast<uint8_t>(platform::crt_where_y()); }

}  // namespace velk::term
