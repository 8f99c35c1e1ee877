#include "term/avatar_actions.h"

#include <algorithm>
#include <string_view>

#include "common/avatar_tokens.h"
#include "pc/screen.h"
#include "term/avatar_stage.h"
#include "term/encode.h"
#include "term/local_ansi.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/sending.h"

namespace velk::term {

namespace {

constexpr uint8_t ctl_l = common::avt_clear, ctl_v = common::avt_command, ctl_y = common::avt_repeat;

void cursor_by(int dx, int dy) {
    // Ignored by the console when it would leave the window.
    platform::crt_goto_xy(platform::crt_where_x() + dx, platform::crt_where_y() + dy);
}

// Scroll an area of the screen by n lines (up or down); n = 0 clears it.
void scroll_area(bool up, uint8_t n, int top, int left, int bottom, int right) {
    const int last_row = caller_bottom_row();
    auto clamp = [](int v, int hi) { return std::clamp(v, 1, hi); };
    top = clamp(top, last_row);
    bottom = clamp(bottom, last_row);
    left = clamp(left, platform::screen_cols);
    right = clamp(right, platform::screen_cols);
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);

    const platform::screen_place kept = platform::crt_place();
    platform::crt_window(left, top, right, bottom);
    const int height = bottom - top + 1;
    if (n == 0 || n >= height) {
        platform::crt_clr_scr();
    } else {
        for (int i = 0; i < n; ++i) {
            if (up) {
                platform::crt_goto_xy(1, height);
                platform::crt_write_char('\r');
                platform::crt_write_char('\n');
            } else {
                platform::crt_goto_xy(1, 1);
                platform::crt_ins_line();
            }
        }
    }
    platform::crt_set_place(kept);
}

// Cells of lines x columns from the cursor get ch in attribute a, straight
// into screen memory; the area stops at the edge of the caller's screen.
void fill_area(uint8_t a, uint8_t ch, uint8_t lines, uint8_t cols) {
    set_current_attribute(a);
    screen().caller_attr = a;
    const platform::screen_place at = platform::crt_place();
    const int row0 = at.cur_y - 1, col0 = at.cur_x - 1;
    const int row_end = std::min(row0 + lines, caller_bottom_row());
    const int col_end = std::min(col0 + cols, platform::screen_cols);
    for (int r = row0; r < row_end; ++r)
        for (int c = col0; c < col_end; ++c) platform::put_cell(c, r, ch, a);
}

void delete_char() {
    const platform::screen_place at = platform::crt_place();
    const int row = at.cur_y - 1;
    for (int c = at.cur_x - 1; c < platform::screen_cols - 1; ++c)
        platform::put_cell(c, row, platform::cell_char(c + 1, row), platform::cell_attr(c + 1, row));
    platform::put_cell(platform::screen_cols - 1, row, ' ', screen().caller_attr);
}

// The pattern runs through the whole output, so display codes in it act and
// the caller gets the expanded text. A repeat found while one is being
// written is dropped: nested repeats would multiply without bound.
void repeat_pattern(const uint8_t* seq, uint16_t len) {
    if (avatar_actions().repeat_depth > 0) return;
    // The writes below reuse the sequence buffer, so the pattern is copied.
    char copy[sizeof avatar_state::seq];
    const uint8_t k = seq[2], times = seq[len - 1];
    std::copy(seq + 3, seq + 3 + k, copy);
    const std::string_view pattern(copy, k);
    ++avatar_actions().repeat_depth;
    struct depth_guard {
        ~depth_guard() { --avatar_actions().repeat_depth; }
    } guard;
    for (int i = 0; i < times; ++i) write(pattern);
}

}  // namespace

void avatar_on_local_screen(const uint8_t* s, uint16_t) {
    if (s[0] == ctl_y) {
        const uint8_t c = s[1], times = s[2];
        if (screen().avatar_insert || c == 27) {
            for (int i = 0; i < times; ++i) local_put(screen(), local_screen, c);
        } else {
            local_run_repeat(c, times);  // straight into screen memory, drawn with the rest of the run
        }
        return;
    }
    screen().avatar_insert = false;
    switch (s[1]) {
    case 1: avatar_colour_on_local_screen(screen(), s[2]); break;
    case 2:
        set_current_attribute(current_attribute() | 0x80);
        screen().caller_attr = current_attribute();
        break;
    case 3: cursor_by(0, -1); break;
    case 4: cursor_by(0, 1); break;
    case 5: cursor_by(-1, 0); break;
    case 6: cursor_by(1, 0); break;
    case 7: platform::crt_clr_eol(); break;
    case 8: platform::crt_goto_xy(s[3], s[2]); break;
    case 9: screen().avatar_insert = true; break;
    case 10: scroll_area(true, s[2], s[3], s[4], s[5], s[6]); break;
    case 11: scroll_area(false, s[2], s[3], s[4], s[5], s[6]); break;
    case 12: fill_area(s[2] & 0x7F, ' ', s[3], s[4]); break;
    case 13: fill_area(s[2], s[3], s[4], s[5]); break;
    case 14: delete_char(); break;
    default: break;
    }
}

void run_avatar_sequence(const uint8_t* s, uint16_t len) {
    if (s[0] == ctl_l) {
        set_current_attribute(3);
        screen().caller_attr = 3;
        platform::crt_clr_scr();
        screen().avatar_insert = false;
        send_bytes(avatar_bytes(clear_action{}));
        return;
    }
    if (s[0] == ctl_v && s[1] == ctl_y) {
        repeat_pattern(s, len);
        return;
    }
    avatar_on_local_screen(s, len);
    send_bytes(std::string_view(reinterpret_cast<const char*>(s), len));
}

}  // namespace velk::term
