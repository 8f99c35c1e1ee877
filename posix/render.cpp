// Drawing screen memory on the sysop's terminal.
#include "posix/render.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "pc/cp437.h"

namespace velk::platform {

namespace {

constexpr uint64_t frame_interval_us = 16'000;  // about 60 frames a second
// Unchanged cells between two changes that are simply sent again: cheaper
// than a cursor move.
constexpr int max_gap = 4;

// Twelve bytes hold the longest int, -2147483648, with its terminating zero.
void append_number(std::string& out, int n) {
    char buf[12];
    int len = snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<size_t>(len));
}

void move_to(std::string& out, int row, int col) {  // 1-based
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, col);
    out += 'H';
}

// The leading 0 clears what the previous attribute set, so blink never carries over. 0x9E gives 90
// + ansi_colour[6], 40 + ansi_colour[1] and ;5.
void set_attribute(std::string& out, uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    out += "\x1b[0;";
    append_number(out, (fg & 8 ? 90 : 30) + ansi_colour[fg & 7]);
    out += ';';
    append_number(out, 40 + ansi_colour[bg]);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

}  // namespace

uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

bool frame_due(renderer_state& r, bool force) {
    uint64_t t = monotonic_us();
    // A refused frame leaves last_frame_us alone, so frequent asking cannot push the next frame
    // back.
    if (!force && r.valid && t - r.last_frame_us < frame_interval_us) return false;
    r.last_frame_us = t;
    return true;
}

void render_frame(renderer_state& r, std::string& out, int cols, int rows) {
    const int width = cols < screen_cols ? cols : screen_cols;
    const int height = rows < screen_rows ? rows : screen_rows;
    // out may already hold text; start marks where this frame's bytes begin.
    size_t start = out.size();
    int attr = -1;         // attribute the terminal writes with, -1 unknown
    int at_row = 0, at_col = 0;  // terminal cursor, 1-based, 0 unknown
    if (!r.valid) {
        // Colours are reset before the clear, since many terminals erase with the current
        // background.
        out += "\x1b[0m\x1b[H\x1b[2J";
        at_row = at_col = 1;
    }
    for (int row = 0; row < height; ++row) {
        const uint8_t* now = console.mem + row * screen_cols * 2;
        uint8_t* was = r.shown + row * screen_cols * 2;
        if (r.valid && std::memcmp(now, was, static_cast<size_t>(width) * 2) == 0) continue;
        int col = 0;
        while (col < width) {
            auto differs = [&](int c) { return !r.valid || now[c * 2] != was[c * 2] || now[c * 2 + 1] != was[c * 2 + 1]; };
            if (!differs(col)) {
                ++col;
                continue;
            }
            // A run of changed cells, bridging short unchanged gaps.
            int end = col + 1, last = col;
            // With changes at columns 0 and 4, end - last reaches 4 and one run resends 1 to 3;
            // with changes at 0 and 5 the run stops at 0.
            while (end < width && end - last <= max_gap) {
                if (differs(end)) last = end;
                ++end;
            }
            if (at_row != row + 1 || at_col != col + 1) move_to(out, row + 1, col + 1);
            for (int c = col; c <= last; ++c) {
                // attr carries over between runs and rows, so a colour sequence goes out only on a
                // change; -1 matches no byte and forces the first.
                if (now[c * 2 + 1] != attr) {
                    attr = now[c * 2 + 1];
                    set_attribute(out, static_cast<uint8_t>(attr));
                }
                out += cp437_utf8(now[c * 2]);
            }
            at_row = row + 1;
            // last is 0-based: after writing column 79 the cursor would be at 81, past an
            // 80-column terminal.
            at_col = last + 2;
            if (at_col > cols) at_row = at_col = 0;  // pending wrap: position unknown
            col = last + 1;
        }
        std::memcpy(was, now, static_cast<size_t>(width) * 2);
    }
    if (!r.valid) {
        // This also records clipped cells as shown though they were never sent, so valid must be
        // cleared when the terminal grows.
        std::memcpy(r.shown, console.mem, screen_bytes);
        r.valid = true;
    }
    // Taken before the cursor move below, so a frame that only moves the cursor is not wrapped in
    // hide and show.
    bool drew = out.size() > start;
    if (drew || r.cursor_x != console.cur_x || r.cursor_y != console.cur_y) {
        // Drawing leaves the cursor after the last run, so it is put back even if the console's
        // did not move; a position outside the terminal is recorded but not sent.
        if (console.cur_x <= cols && console.cur_y <= rows) move_to(out, console.cur_y, console.cur_x);
        r.cursor_x = console.cur_x;
        r.cursor_y = console.cur_y;
    }
    if (drew) {
        // Hide the cursor while the frame is drawn so it does not flicker.
        out.insert(start, "\x1b[?25l");
        out += "\x1b[?25h";
    }
}

}  // namespace velk::platform
