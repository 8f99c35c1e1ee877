// The split-screen chat for ANSI and AVATAR callers: the sysop types in the
// upper window, the caller in the lower one, and the door draws both windows
// itself, the same on both screens.
#include <algorithm>
#include <string>

#include "chat/chat.h"
#include "chat/chat_io.h"
#include "common/text.h"
#include "bbs/records.h"
#include "link/link.h"
#include "pc/scan_codes.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "term/code_stage.h"
#include "term/encode.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

namespace velk::chat {

namespace {

constexpr int line_width = 79;
constexpr int stored_lines = 11;
constexpr int ansi_scroll = 5;
// Below twelve rows the two windows would get fewer lines than one scroll
// step (or none at all, for a screen length of 0), so the layout never gets
// smaller than that.
constexpr int smallest_height = 12;

using platform::scan_del, platform::scan_down, platform::scan_end, platform::scan_home, platform::scan_ins,
    platform::scan_left, platform::scan_right, platform::scan_up;

const std::string avt_delete_char(term::avatar_bytes(term::delete_char_action{}));
const std::string avt_insert_mode(term::avatar_bytes(term::insert_mode_action{}));

struct chat_window {
    bool insert = false;
    int top = 0;     // T: the bar is on screen row T + 1, line i on row T + 2 + i
    int bottom = 0;  // B: the last line is B - T
    int column = 0;  // 0 to 78; screen column = column + 1
    int line = 0;
    std::string lines[stored_lines];

    int row() const { return top + line + 2; }
    std::string& text() { return lines[line]; }
};

std::string num(int n) { return common::int_to_text(n); }
std::string blank_line() { return std::string(line_width, ' '); }

// The part of the line from index i on, without its trailing blanks.
std::string tail(const std::string& line, int i) {
    std::string t = common::trim_right(line);
    return static_cast<size_t>(i) < t.size() ? t.substr(i) : std::string();
}

void cursor_to(const chat_window& w) { put("`g" + num(w.column + 1) + "," + num(w.row()) + ":"); }

void delete_at(chat_window& w, int i) {
    w.text().erase(i, 1);
    w.text() += ' ';
}

void toggle_insert(chat_window& w) {
    w.insert = !w.insert;
    put("`g75," + num(w.top + 1) + ":`a112:" + (w.insert ? "I" : " ") + "`a3:");
}

void extended_key(chat_window& w, uint8_t scan, bool avatar) {
    switch (scan) {
        case scan_home: w.column = 0; break;
        case scan_up: if (w.line > 0) --w.line; break;
        case scan_left: if (w.column > 0) --w.column; break;
        case scan_right: if (w.column < line_width - 1) ++w.column; break;
        // A full line has no room after its last character: End stops where
        // Right does.
        case scan_end:
            w.column = std::min<int>(common::trim_right(w.text()).size(), line_width - 1);
            break;
        case scan_down: ++w.line; break;
        case scan_ins: toggle_insert(w); break;
        case scan_del:
            delete_at(w, w.column);
            put(avatar ? avt_delete_char : tail(w.text(), w.column) + " ");
            break;
        default: break;
    }
}

// The line is full: the word in progress goes to the next line, unless the
// line has no space to break at.
std::string wrap(chat_window& w, bool avatar) {
    std::string carried;
    std::string& line = w.text();
    if (line.find(' ') != std::string::npos) {
        if (avatar) put(avt_delete_char);
        while (line.back() != ' ') {
            put("\b \b");
            carried.insert(carried.begin(), line.back());
            line.pop_back();
        }
        line.resize(line_width, ' ');
    }
    ++w.line;
    w.column = 0;
    return carried;
}

void type_char(chat_window& w, uint8_t c, bool avatar) {
    std::string& line = w.text();
    char ch = static_cast<char>(c);
    if (w.insert) {
        const bool falls_off = line.back() != ' ';
        line.insert(line.begin() + w.column, ch);
        line.resize(line_width);
        put(avatar ? avt_insert_mode + ch : tail(line, w.column));
        // The character falling off the end of the line is still on the
        // screen: in column 80 when an AVATAR terminal shifted the row, in
        // column 79 when the text written stops short of it. Clear after the
        // line's new end.
        if (falls_off) {
            put("`g" + num(static_cast<int>(common::trim_right(line).size()) + 1) + "," + num(w.row()) + ":");
            term::term_clear_eol();
        }
    } else {
        line[w.column] = ch;
        put("`g" + num(w.column + 1) + "," + num(w.row()) + ":" + ch);
    }
    ++w.column;
}

void scroll(chat_window& w, bool avatar) {
    if (avatar) {
        --w.line;
        std::move(w.lines + 1, w.lines + stored_lines, w.lines);
        w.lines[stored_lines - 1] = blank_line();
        put(term::avatar_bytes(term::scroll_up_action{1, static_cast<uint8_t>(w.top + 2), 1,
                                                      static_cast<uint8_t>(w.bottom + 2), 80}));
        return;
    }
    w.line -= ansi_scroll;
    std::move(w.lines + ansi_scroll, w.lines + stored_lines, w.lines);
    std::fill(w.lines + stored_lines - ansi_scroll, w.lines + stored_lines, blank_line());
    for (int r = w.top + 2; r <= w.bottom + 2; ++r) {
        put("`g1," + num(r) + ":" + common::trim_right(w.lines[r - w.top - 2]));
        term::term_clear_eol();
    }
}

}  // namespace

uint8_t split_chat() {
    supervise::hot_key_proc& up_slot = supervise::hot_key_table()[scan_up];
    supervise::hot_key_proc& down_slot = supervise::hot_key_table()[scan_down];
    const supervise::hot_key_proc saved_up = up_slot, saved_down = down_slot;
    up_slot = down_slot = state().split_chat_arrow_hook;

    const bool avatar = term::terminal().avatar;
    int height = std::min<int>(23, term::terminal().screen_length);
    height = std::max(height, smallest_height);

    term::term_clear_screen();
    put("`a112:" + term::term_literal(bbs::config().c.SysopName.str()));
    term::term_clear_eol();
    put("`g1," + num(height / 2 + 1) + ":" + term::term_literal(bbs::session().d.UserName.str()));
    term::term_clear_eol();
    put("`a3:`g1,2:");

    chat_window sysop, caller;
    sysop.top = 0;
    sysop.bottom = height / 2 - 2;
    caller.top = height / 2;
    caller.bottom = height - 2;
    for (chat_window* w : {&sysop, &caller})
        for (std::string& l : w->lines) l = blank_line();

    uint8_t c;
    bool sysop_key;
    do {
        c = supervise::key_get();
        sysop_key = supervise::keys().last_key_local;
        chat_window& w = sysop_key ? sysop : caller;
        cursor_to(w);

        std::string carried;
        if (c == 0) {
            extended_key(w, supervise::key_get(), avatar);
        } else if (c == 7) {
            link::link_send_char(7);
        } else if (c == 8) {
            if (w.column > 0) {
                delete_at(w, w.column - 1);
                put("`x-1:" + (avatar ? avt_delete_char : tail(w.text(), w.column - 1) + " "));
                --w.column;
            }
        } else if (c == 13) {
            w.column = 0;
            ++w.line;
        } else if (c >= 32 && c != '`') {
            type_char(w, c, avatar);
            if (w.column == line_width) carried = wrap(w, avatar);
        }

        if (w.top + w.line > w.bottom) scroll(w, avatar);
        cursor_to(w);
        if (!carried.empty()) {
            // The word takes the place of whatever the line held; older text
            // after it has to go from the screen as well.
            const bool older_text = common::trim_right(w.text()).size() > carried.size();
            w.text() = carried;
            w.text().resize(line_width, ' ');
            w.column = static_cast<int>(carried.size());
            put(carried);
            if (older_text) term::term_clear_eol();
        }
    } while (!(sysop_key && (c == 19 || c == 27)));

    term::term_clear_screen();
    up_slot = saved_up;
    down_slot = saved_down;
    return c == 19 ? chat_switch : chat_over;
}

}  // namespace velk::chat
