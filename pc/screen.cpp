// The local console: screen memory and the CRT-style operations on it.
#include "pc/screen.h"

#include <algorithm>
#include <cstring>

#include "pc/halt.h"

namespace velk::platform {

namespace {

constexpr size_t row_bytes = screen_cols * 2;
// Screen memory's buffer: room for it to move down three screens' rows
// before it is copied back to the top.
uint8_t screen_buffer[screen_bytes + 3 * screen_rows * row_bytes + screen_run_ahead_bytes];

console_state blank_console() {
    console_state c{};
    c.mem = screen_buffer;
    for (size_t i = 0; i < screen_bytes; i += 2) {
        c.mem[i] = ' ';
        c.mem[i + 1] = 7;
    }
    return c;
}

// Blanks columns x1..x2 of rows y1..y2 (absolute, 1-based).
void blank_span(int y1, int y2, int x1, int x2) {
    // The attribute read once: the loop then fills sixteen bytes a step.
    const uint8_t attr = console.attr;
    uint8_t blank[screen_cols * 2];
    const size_t n = static_cast<size_t>(x2 - x1 + 1) * 2;
    for (size_t i = 0; i < n; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = attr;
    }
    for (int row = y1; row <= y2; ++row) std::memcpy(screen_cell(x1 - 1, row - 1), blank, n);
}

void copy_row(int to, int from) {  // window columns of absolute rows
    size_t width = static_cast<size_t>(console.win_x2 - console.win_x1 + 1) * 2;
    std::memmove(screen_cell(console.win_x1 - 1, to - 1), screen_cell(console.win_x1 - 1, from - 1), width);
}

// The rows from..to (absolute, 1-based, the whole width) up by one, as a
// move of screen memory a row down its buffer: only the rows above and
// below them are copied, each a row down, so that they stay where they are.
// Row to is then the one that was below it, for the caller to blank.
void slide_rows_up(int from, int to) {
    if (static_cast<size_t>(console.mem - screen_buffer) + row_bytes + screen_bytes + screen_run_ahead_bytes >
        sizeof screen_buffer) {
        std::memmove(screen_buffer, console.mem, screen_bytes);
        console.mem = screen_buffer;
    }
    uint8_t* const m = console.mem;
    std::memmove(m + row_bytes, m, static_cast<size_t>(from - 1) * row_bytes);
    std::memmove(m + static_cast<size_t>(to + 1) * row_bytes, m + static_cast<size_t>(to) * row_bytes,
                 static_cast<size_t>(screen_rows - to) * row_bytes);
    console.mem = m + row_bytes;
}

// Moves the rows from..win_y2 of the window up by one and blanks the bottom.
// A window as wide as the screen holds its rows in one stretch of memory:
// when they are most of the screen, the rest are the ones copied.
void remove_row(int from) {
    if (console.win_x1 == 1 && console.win_x2 == screen_cols) {
        const int moved = console.win_y2 - from;
        if (moved > screen_rows - 1 - moved)
            slide_rows_up(from, console.win_y2);
        else if (moved > 0)
            std::memmove(screen_cell(0, from - 1), screen_cell(0, from), static_cast<size_t>(moved) * row_bytes);
    } else {
        for (int y = from; y < console.win_y2; ++y) copy_row(y, y + 1);
    }
    blank_span(console.win_y2, console.win_y2, console.win_x1, console.win_x2);
}

void line_feed() {
    if (console.cur_y < console.win_y2)
        ++console.cur_y;
    else
        remove_row(console.win_y1);
}

}  // namespace

console_state console = blank_console();

void crt_reset() {
    console = blank_console();
}

void crt_write_char(uint8_t c) {
    switch (c) {
    case 7:
        console.bell = true;
        return;
    case 8:
        if (console.cur_x > console.win_x1) --console.cur_x;
        return;
    case 10:
        line_feed();
        return;
    case 13:
        console.cur_x = console.win_x1;
        return;
    default:
        break;
    }
    uint8_t* p = screen_cell(console.cur_x - 1, console.cur_y - 1);
    p[0] = c;
    p[1] = console.attr;
    // Like the PC console, the cursor wraps at the window's right edge, so
    // writing the bottom right cell scrolls at once.
    if (++console.cur_x > console.win_x2) {
        console.cur_x = console.win_x1;
        line_feed();
    }
}

void crt_write(const char* s, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(s);
    // NUL is no byte the console acts on: it stops the run only to be stored.
    for (size_t i = 0; i < n;) {
        i += crt_write_until(b + i, n - i, 0);
        if (i < n) crt_write_char(b[i++]);
    }
}

void crt_write_repeat(uint8_t c, size_t n) {
    if (crt_acts_on(c)) {
        for (size_t k = 0; k < n; ++k) crt_write_char(c);
        return;
    }
    const vec::bytes16 copies = vec::bytes16{} + c;
    for (size_t left = n; left > 0;) {
        const size_t block = std::min<size_t>(left, 16);
        const size_t stored = crt_store_cells(copies, block);
        left -= stored;
        if (stored < block) {
            crt_write_char(c);  // the cell at the window's edge, after which the cursor wraps
            --left;
        }
    }
}

int crt_where_x() {
    return console.cur_x - console.win_x1 + 1;
}

int crt_where_y() {
    return console.cur_y - console.win_y1 + 1;
}

void crt_clr_scr() {
    blank_span(console.win_y1, console.win_y2, console.win_x1, console.win_x2);
    console.cur_x = console.win_x1;
    console.cur_y = console.win_y1;
}

void crt_clr_eol() {
    blank_span(console.cur_y, console.cur_y, console.cur_x, console.win_x2);
}

void crt_ins_line() {
    for (int y = console.win_y2; y > console.cur_y; --y) copy_row(y, y - 1);
    blank_span(console.cur_y, console.cur_y, console.win_x1, console.win_x2);
}

void crt_del_line() {
    remove_row(console.cur_y);
}

void crt_window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > screen_cols || y2 > screen_rows) return;
    console.win_x1 = x1;
    console.win_y1 = y1;
    console.win_x2 = x2;
    console.win_y2 = y2;
    console.cur_x = x1;
    console.cur_y = y1;
}

screen_place crt_place() {
    return {console.win_x1, console.win_y1, console.win_x2, console.win_y2, console.cur_x, console.cur_y};
}

void crt_set_place(const screen_place& p) {
    console.win_x1 = p.win_x1;
    console.win_y1 = p.win_y1;
    console.win_x2 = p.win_x2;
    console.win_y2 = p.win_y2;
    console.cur_x = p.cur_x;
    console.cur_y = p.cur_y;
}

uint8_t cell_char(int col, int row) {
    col = std::clamp(col, 0, screen_cols - 1);
    row = std::clamp(row, 0, screen_rows - 1);
    return screen_cell(col, row)[0];
}

uint8_t cell_attr(int col, int row) {
    col = std::clamp(col, 0, screen_cols - 1);
    row = std::clamp(row, 0, screen_rows - 1);
    return screen_cell(col, row)[1];
}

void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    col = std::clamp(col, 0, screen_cols - 1);
    row = std::clamp(row, 0, screen_rows - 1);
    uint8_t* p = screen_cell(col, row);
    p[0] = ch;
    p[1] = attr;
}

void write_at(int col, int row, std::string_view text, uint8_t attr) {
    text = text.substr(0, screen_cols);
    // A row outside the screen is a bug in the caller, not something to paint
    // over whatever memory follows the screen.
    if (row > screen_rows - 1 || row < 0) run_error(255);
    // Characters left or right of the screen are dropped, not wrapped onto
    // the neighbouring row.
    if (col < 0) {
        text = text.substr(std::min(text.size(), static_cast<size_t>(-static_cast<int64_t>(col))));
        col = 0;
    }
    if (col >= screen_cols) return;
    text = text.substr(0, static_cast<size_t>(screen_cols - col));
    uint8_t* p = screen_cell(col, row);
    for (char c : text) {
        *p++ = static_cast<uint8_t>(c);
        *p++ = attr;
    }
}

void copy_cells(uint8_t* to, size_t n) { std::memcpy(to, console.mem, std::min(n, screen_bytes)); }

void put_cells(const uint8_t* from, size_t n) { std::memcpy(console.mem, from, std::min(n, screen_bytes)); }

}  // namespace velk::platform
