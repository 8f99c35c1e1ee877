// Text screen memory (the PC's colour text segment) and the console
// operations on it, in the manner of a CRT unit: a text window, a cursor and
// a current attribute. All coordinates of the console calls are 1-based and
// relative to the window; screen memory itself is row * 160 + column * 2.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "pc/byte_vectors.h"

namespace velk::platform {

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;
constexpr size_t screen_bytes = screen_cols * screen_rows * 2;

// The PC's colour numbers 0-7 in ANSI order: blue is PC 1 but ANSI 4, and so
// on. The table is its own inverse, so it maps ANSI colours back as well.
inline constexpr uint8_t ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a store of cells_ahead writes from the cursor on, sixteen cells
// whatever the stretch. Past the screen, screen memory has that much room,
// for a store at its last cell: nothing else writes or reads there.
constexpr size_t screen_run_ahead_bytes = 16 * 2;

// Screen memory is screen_bytes in the PC's layout (character, attribute,
// character, ...) with screen_run_ahead_bytes of room past them. It lies in
// a taller buffer, where a scroll of most of the screen moves it down a row
// rather than the rows up a row: mem moves with it, so a pointer into it is
// good until the next scroll.
struct console_state {
    uint8_t* mem = nullptr;  // into the buffer of screen.cpp, from the start on
    uint8_t attr = 7;              // current text attribute
    int win_x1 = 1, win_y1 = 1, win_x2 = screen_cols, win_y2 = screen_rows;
    int cur_x = 1, cur_y = 1;      // absolute, 1-based
    bool bell = false;             // set when BEL was written, taken by the renderer
};

extern console_state console;

// The screen's writer: every layer writes screen memory through the calls
// below and none touches console's fields. The console calls write in the
// current attribute; write_at and put_cell take theirs as an argument. The
// attribute is read and set for every colour change of a display, so its
// two calls are inline.
inline uint8_t text_attr() { return console.attr; }
inline void set_text_attr(uint8_t a) { console.attr = a; }

// Console operations.
void crt_reset();                              // blank screen, full window, attr 7
// CR to the window's left edge, LF one row down (scrolling at the bottom),
// BS one column left within the row, BEL sets console.bell; any other byte is
// stored with the current attribute and the cursor wraps at the right edge.
void crt_write_char(uint8_t c);
// The bytes crt_write_char acts on rather than stores: BEL, BS, LF and CR.
constexpr bool crt_acts_on(uint8_t c) { return c < 14 && ((0x2580u >> c) & 1) != 0; }
void crt_write(const char* s, size_t n);
// The same up to the first byte equal to stop, a control byte (below 32),
// which is left unwritten: how many bytes were written. Inline (below): the
// local screen writes every stretch of a display file's text here.
inline size_t crt_write_until(const uint8_t* s, size_t n, uint8_t stop);
// The character c written n times, as crt_write would.
void crt_write_repeat(uint8_t c, size_t n);
// The first t bytes of v (t at most 16, none that the console acts on)
// stored at the cursor, up to the cell before the window's right edge: how
// many. Inline as well, and for 16 cells the same few steps, whatever t.
inline size_t crt_store_cells(vec::bytes16 v, size_t t);
// The same for a run of stores with nothing else looking at the console
// between them: the cursor's cell, how many cells lie right of it in the
// window and the attribute, found once and carried along, and given back
// to the console by crt_put_text_cursor before anything else reads them.
struct text_cursor {
    uint8_t* cell;
    size_t room;
    vec::bytes16 attrs;  // the attribute in every lane, as the stores take it

    uint8_t attr() const { return attrs[0]; }
    void set_attr(uint8_t a) { attrs = vec::bytes16{} + a; }
};
inline text_cursor crt_text_cursor();
inline void crt_put_text_cursor(const text_cursor& at);
inline size_t crt_store_cells(text_cursor& at, vec::bytes16 v, size_t t);
// Stretches of text one after another, each stored as sixteen cells in the
// same two steps whatever its length: a store covers the cells past its
// stretch too, which the next stretch stores over. What lay from the cursor
// to sixteen cells past the window's edge is kept when the stores begin,
// and the cells past the last stretch are put back from it when they end,
// before anything else reads or writes the screen. For art's stretches of
// a few characters between colours, whose lengths no branch predicts.
class cells_ahead {
public:
    explicit cells_ahead(const text_cursor& at) { keep(at); }
    // Whether t more cells go at the cursor, sixteen at a time: none wraps.
    bool takes(const text_cursor& at, size_t t) const { return t <= at.room; }
    inline void store(text_cursor& at, vec::bytes16 v, size_t t) const;
    void put_back(const text_cursor& at) const;
    // The console's own step (a move, a control byte) between the stores:
    // what lies past the cursor put back, at = step(at), and what lies
    // from the cursor's new place kept.
    template <class Step>
    void across(text_cursor& at, Step step) {
        put_back(at);
        at = step(at);
        keep(at);
    }

private:
    inline void keep(const text_cursor& at);

    const uint8_t* from;
    uint8_t kept[(screen_cols + 16) * 2];
};
int crt_where_x();                             // window-relative
int crt_where_y();
inline void crt_goto_xy(int x, int y);         // window-relative; ignored outside the window
// The same for a run's text cursor: where it is after the move.
inline text_cursor crt_goto_text_cursor(text_cursor at, int x, int y);
// crt_write_char for a run's text cursor: where it is after the byte.
inline text_cursor crt_write_char(text_cursor at, uint8_t c);
void crt_clr_scr();                            // clears the window, cursor to its top left
void crt_clr_eol();
void crt_ins_line();
void crt_del_line();
// Absolute; ignored when invalid. The cursor goes to the new window's top
// left corner, as on the PC console.
void crt_window(int x1, int y1, int x2, int y2);

// The window and the cursor (absolute, 1-based), kept while an operation
// works in a window of its own and put back afterwards exactly, which
// crt_window and crt_goto_xy alone cannot do.
struct screen_place {
    int win_x1, win_y1, win_x2, win_y2;
    int cur_x, cur_y;
};
screen_place crt_place();
void crt_set_place(const screen_place& p);

// Direct cell access (0-based column and row), clamped to the screen.
uint8_t cell_char(int col, int row);
uint8_t cell_attr(int col, int row);
void put_cell(int col, int row, uint8_t ch, uint8_t attr);
// Text straight into screen memory from a 0-based column and row in
// attribute attr, never through the window and never moving the cursor;
// characters left or right of the screen are dropped, and a row outside it
// is run-time error 255.
void write_at(int col, int row, std::string_view text, uint8_t attr);
// The first n bytes of screen memory (cells from the top left, character
// and attribute each), copied out or put back.
void copy_cells(uint8_t* to, size_t n);
void put_cells(const uint8_t* from, size_t n);

// The cell of column col and row row (0-based, unchecked) in screen memory.
inline uint8_t* screen_cell(int col, int row) {
    return console.mem + static_cast<size_t>(row * screen_cols + col) * 2;
}

// The inline writers: the characters interleaved with the attribute, eight
// cells at a time, and stored in a few stores whatever their number.
inline text_cursor crt_text_cursor() {
    return {screen_cell(console.cur_x - 1, console.cur_y - 1), static_cast<size_t>(console.win_x2 - console.cur_x),
            vec::bytes16{} + console.attr};
}

inline void crt_put_text_cursor(const text_cursor& at) {
    console.cur_x = console.win_x2 - static_cast<int>(at.room);
    console.attr = at.attr();
}

// Where window-relative x and y lie on the screen (ax, ay); false for a
// place outside the window.
inline bool window_place(int x, int y, int& ax, int& ay) {
    ax = console.win_x1 + x - 1;
    ay = console.win_y1 + y - 1;
    return x >= 1 && y >= 1 && ax <= console.win_x2 && ay <= console.win_y2;
}

// Inline as well: art moves the cursor at every few stretches of text.
inline void crt_goto_xy(int x, int y) {
    int ax, ay;
    if (!window_place(x, y, ax, ay)) return;
    console.cur_x = ax;
    console.cur_y = ay;
}

// The run's cursor carries the column and the attribute, which the console
// is given back at the run's end; the row is the console's own.
inline text_cursor crt_goto_text_cursor(text_cursor at, int x, int y) {
    int ax, ay;
    if (!window_place(x, y, ax, ay)) return at;
    console.cur_y = ay;
    at.cell = screen_cell(ax - 1, ay - 1);
    at.room = static_cast<size_t>(console.win_x2 - ax);
    return at;
}

inline text_cursor crt_write_char(text_cursor at, uint8_t c) {
    crt_put_text_cursor(at);
    crt_write_char(c);
    return crt_text_cursor();
}

// The first and the last eight characters of v as cells, each beside its
// attribute in a.
inline vec::bytes16 low_cells(vec::bytes16 v, vec::bytes16 a) {
    return __builtin_shufflevector(v, a, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline vec::bytes16 high_cells(vec::bytes16 v, vec::bytes16 a) {
    return __builtin_shufflevector(v, a, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// The first m cells (1 to 8) of the 16 bytes c stored at cell, exactly:
// two overlapping stores of a word or half a word, none of them reading
// what the last stretch of text may have just stored beside them.
inline void store_cells_exactly(uint8_t* cell, vec::bytes16 c, size_t m) {
    uint8_t b[16];
    vec::store16(b, c);
    const size_t bytes = 2 * m;
    if (bytes == 16) {
        vec::store16(cell, c);
    } else if (bytes >= 8) {
        std::memcpy(cell, b, 8);
        std::memcpy(cell + bytes - 8, b + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(cell, b, 4);
        std::memcpy(cell + bytes - 4, b + bytes - 4, 4);
    } else {
        std::memcpy(cell, b, 2);
    }
}

inline size_t crt_store_cells(text_cursor& at, vec::bytes16 v, size_t t) {
    const size_t m = t < at.room ? t : at.room;
    uint8_t* cell = at.cell;
    if (m > 0) {
        const vec::bytes16 lo = low_cells(v, at.attrs);
        if (m <= 8) {
            store_cells_exactly(cell, lo, m);
        } else {
            const vec::bytes16 hi = high_cells(v, at.attrs);
            vec::store16(cell, lo);
            store_cells_exactly(cell + 16, hi, m - 8);
        }
    }
    at.cell += 2 * m;
    at.room -= m;
    return m;
}

// What is kept is one copy of a fixed size, in a few vector steps, taken
// from as far back as the end of screen memory needs.
inline void cells_ahead::keep(const text_cursor& at) {
    from = std::min<const uint8_t*>(at.cell, console.mem + screen_bytes + screen_run_ahead_bytes - sizeof kept);
    std::memcpy(kept, from, sizeof kept);
}

static_assert(screen_run_ahead_bytes == 2 * sizeof(vec::bytes16));
inline void cells_ahead::store(text_cursor& at, vec::bytes16 v, size_t t) const {
    vec::store16(at.cell, low_cells(v, at.attrs));
    vec::store16(at.cell + 16, high_cells(v, at.attrs));
    at.cell += 2 * t;
    at.room -= t;
}

inline void cells_ahead::put_back(const text_cursor& at) const {
    std::memcpy(at.cell, kept + (at.cell - from), screen_run_ahead_bytes);
}

inline size_t crt_store_cells(vec::bytes16 v, size_t t) {
    text_cursor at = crt_text_cursor();
    const size_t m = crt_store_cells(at, v, t);
    crt_put_text_cursor(at);
    return m;
}

inline size_t crt_write_until(const uint8_t* s, size_t n, uint8_t stop) {
    size_t i = 0;
    while (i < n) {
        const size_t block = n - i < 16 ? n - i : 16;
        const vec::bytes16 v = vec::load16(s + i, block);
        // Every byte the console acts on is below 32, and text seldom is.
        unsigned below_32 = vec::below_32(v) & ((1u << block) - 1);
        size_t text = block;
        for (; below_32 != 0; below_32 &= below_32 - 1) {
            const size_t k = vec::first_lane(below_32);
            if (crt_acts_on(s[i + k]) || s[i + k] == stop) {
                text = k;
                break;
            }
        }
        const size_t stored = crt_store_cells(v, text);
        i += stored;
        if (stored == block) continue;
        if (stored == text && s[i] == stop) break;
        crt_write_char(s[i++]);  // a byte the console acts on, or the one that wraps
    }
    return i;
}

}  // namespace velk::platform
