// A screen written in one piece goes through the stages a stretch at a time;
// written a byte at a time, every byte takes the stages one by one. Both must
// give the caller the same bytes and leave the same screen.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/halt.h"
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

struct outcome {
    std::string sent;
    std::string screen;
    int x = 0, y = 0;
    uint8_t attr = 0;
    int halted = -1;  // a ^K X in the art hangs up
};

// How the art is handed to the door: whole, a byte at a time, or in two
// writes, the first of them `cut` bytes long. With an attribute `again`,
// the art is shown once more after the screen's attribute was set to it
// behind the caller's back.
struct writing {
    enum { whole, bytes, two } how = whole;
    size_t cut = 0;
    uint8_t again = 0;
};

void write_art(const std::string& art, writing w) {
    if (w.how == writing::bytes) {
        for (const char& c : art) term::write(std::string_view(&c, 1));
    } else if (w.how == writing::two) {
        term::write(std::string_view(art).substr(0, w.cut));
        term::write(std::string_view(art).substr(w.cut));
    } else {
        term::write(art);
    }
}

struct window {
    int x1 = 1, y1 = 1, x2 = platform::screen_cols, y2 = platform::screen_rows;
};

outcome show(const std::string& art, emulation e, writing w, window win = {}) {
    fresh_door(e);
    platform::crt_window(win.x1, win.y1, win.x2, win.y2);
    for (int i = 0; i < 64; ++i) platform::sim_push_key('\r');  // for every ^A
    outcome o;
    try {
        write_art(art, w);
        if (w.again != 0) {
            platform::set_text_attr(w.again);
            write_art(art, w);
        }
    } catch (const platform::halt_request& h) {
        o.halted = h.code;
    }
    o.sent = platform::sim_take_sent();
    o.screen.assign(reinterpret_cast<const char*>(platform::console.mem), platform::screen_bytes);
    o.x = platform::console.cur_x;
    o.y = platform::console.cur_y;
    o.attr = platform::console.attr;
    return o;
}

void expect_same(const outcome& got, const outcome& want, const std::string& what) {
    EXPECT_EQ(got.sent, want.sent) << what;
    EXPECT_TRUE(got.screen == want.screen) << what;
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.attr, want.attr) << what;
    EXPECT_EQ(got.halted, want.halted) << what;
}

TEST(whole_runs, EveryTestScreenAsByteByByte) {
    int files = 0;
    for (const char* dir : {"ansi", "avatar"}) {
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(VELK_TESTDATA_DIR) / dir)) {
            const std::string ext = f.path().extension().string();
            if (ext == ".png") continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            const emulation e = std::strcmp(dir, "avatar") == 0 ? emulation::avatar : emulation::ansi;
            expect_same(show(s.str(), e, {}), show(s.str(), e, {writing::bytes}), f.path().string());
            ++files;
        }
    }
    EXPECT_GT(files, 0) << "no test screens in " << VELK_TESTDATA_DIR;
}

// Sequences the stretch-at-a-time reading leaves to the byte-by-byte one, and
// stages caught mid-way at the end of a piece.
TEST(whole_runs, UnusualSequencesAsByteByByte) {
    const std::string cases[] = {
        "ab\x1b[1;33mcd\x1b[300mef\x1b[?25lgh\x1b[0 Dij",
        "\x1b[12;40Hx\x1b[5;5fy\x1b[2Jz\x1b[Kq\x1b[s\x1b[10;10Hw\x1b[u!",
        "\x1b]0;title\x07" "after\x1bPdata\x1b\\after",
        "a\x1b[1:2mb\x1b[[3mc\x1b[1;\x1b[31md",
        "x`f12:y`b1:z``w\x06" "Ax\x0b" "Cy`X20:q",
        "\x16\x01\x1f" "text\x19-\x05" "more\x0c" "end\x16\x07",
    };
    for (const std::string& c : cases)
        for (const emulation e : {emulation::ansi, emulation::avatar})
            expect_same(show(c, e, {}), show(c, e, {writing::bytes}), c);
}

// The text of a row goes into screen memory in one piece up to the window's
// edge, and whole colour sequences are read in one go: at the edges of the
// row, the window and the screen, and cut anywhere between two writes, the
// screens must come out as byte by byte.
TEST(whole_runs, EdgesAndCutsAsByteByByte) {
    const std::string cases[] = {
        // the end of a row, an exact row, the bottom right cell
        "\x1b[1;75Habcdefghij\x1b[2;80HZ\x1b[3;1H" + std::string(80, 'x') + "\r\nnext\x1b[25;79Hqr",
        // scrolling at the bottom row
        "\x1b[24;1Hline one\r\nline two\r\n" + std::string(170, 'y') + "\x1b[25;80H!more\n\n",
        // colour changes: empty, large, too large numbers, blink off to the caller's colour
        "\x1b[0;1;31;41mA\x1b[mB\x1b[;5mC\x1b[25mD\x1b[7;8;27mE\x1b[1;;33mF\x1b[255mG\x1b[256mH\x1b[4;24;2;22mI"
        "\x1b[0;44;37;1m" + std::string(90, '\xDB'),
        // colour sequences again and again: alike in their first eight bytes, the same numbers
        // under another final, blink off after the caller's colour changed
        "\x1b[0;1;31;41mA\x1b[0;1;31;42mB\x1b[0;1;31;41mC\x1b[1;31mD\x1b[1;31HE\x1b[1;31mF\x1b[5;33m\x1b[25mG"
        "\x1b[0;36m\x1b[5m\x1b[25mH\x1b[0;1;31;41;5;25mI\x1b[0;1;31;42mJ\x1b[0;1;31;41;5;25mK\x1b[1;31;40;1;22;5;44mL"
        // a colon where one that is remembered has a semicolon
        "\x1b[1;32mM\x1b[1:32mN\x1b[1;32mO\x1b[38:5:1mP\x1b[1:32m\x1b[1;32mQ",
        // more colour sequences than are remembered, all alike but for their last eight bytes
        [] {
            std::string s;
            for (char fg = '0'; fg <= '7'; ++fg)
                for (char bg = '0'; bg <= '7'; ++bg)
                    for (char other = '0'; other <= '9'; ++other)
                        s += std::string("\x1b[1;1;1;1;3") + fg + ";4" + bg + ";2" + other + "m" + other;
            return s;
        }(),
        // tabs, CR, LF, BS, at the edges too
        "a\tb\t\tc\r\n\tX\bY\b\b\bZ\rW\n\nV\b\r\b\x1b[1;80H\b\bab\tc\x1b[25;1H\b\r\n\t",
        // cursor moves, in and out of the window, lines in and out
        "\x1b[5;5Habc\x1b[2A\x1b[3Cx\x1b[10Dy\x1b[B\x1b[99Bz\x1b[1;1H\x1b[99Aq\x1b[K\x1b[2Lr\x1b[3Ms"
        "\x1b[s\x1b[12;70Hedge of it all\x1b[u\x1b[J@\x1b[2J#",
        // AVATAR colour, moves, insert mode and a repeat among ANSI text
        "\x16\x01\x1f" "colour\x16\x08\x05\x0amoved\x19x\x10\x16\x09ins\x16\x03up\x1b[1;33mand\x16\x02blink",
        // AVATAR sequences back to back and between text: a repeated ESC and CR, insert mode before a
        // repeat, areas scrolled, cleared and filled, a character deleted, a clear, a pattern, a ^V that
        // is no command, and an ANSI sequence that an AVATAR sequence interrupts
        "\x19\x1b\x03x\x19\x0d\x02y\x16\x09\x19z\x04\x16\x01\x4e\x16\x0a\x02\x01\x01\x05\x50"
        "\x16\x0b\x01\x03\x0a\x10\x46\x16\x0c\x17\x02\x05\x16\x0d\x1e\xdb\x03\x04\x16\x0e\x16\x06\x16\x05"
        "ab\x0cq\x16\x19\x02<>\x03\x16\x1fw\x1b[1;\x16\x01\x0f" "3mv\x16\x07\x16\x08\x18\x50" "end",
        // AVATAR art as it mostly is: a few characters between colours, across the edge of a row and at
        // the bottom right, line ends, repeats that wrap, a glyph below 32, a backquote
        "\x16\x08\x01\x4c" "ab\x16\x01\x1f" "cd\x16\x01\x0e" "efgh\x16\x01\x07\r\n\x19x\x50" "gh\x16\x01\x4f"
        "\x19-\x05\x16\x01\x1e" "i\x02j\r\n`k\x16\x01\x01" + std::string(30, 'z') + "\x16\x01\x02\x16\x08\x19\x4e"
        "last\x16\x01\x03" "cells\x19=\x09\r\n\n",
        // colour sequences that a display code, a clear and a ^F code interrupt
        "q\x1b[1;3`f14:1mX\x1b[0;4\x0c" "4mY\x1b[12;40\x06" "AZ\x1b[1;31;44;5;25;1;2;33;40;0;1;3" "6mW",
        // backquotes that begin no code, as art draws with them: before a symbol, a glyph, an ESC, a
        // control byte, a colon, another backquote, a code, and at the end
        "\x1b[0;1;36ma`\"b`&\xb0`\xa7`\x1b[33mc`\r\n`\x0c" "d`:e``f`\x16\x01\x1f" "g`B1:h`",
    };
    const window windows[] = {{}, {1, 1, 80, 23}, {5, 3, 40, 12}};
    for (const window& w : windows) {
        for (const std::string& c : cases) {
            for (const emulation e : {emulation::ansi, emulation::avatar}) {
                const std::string what = c + " in " + std::to_string(w.x1) + "," + std::to_string(w.y1) + "-" +
                                         std::to_string(w.x2) + "," + std::to_string(w.y2);
                const outcome bytes = show(c, e, {writing::bytes}, w);
                expect_same(show(c, e, {}, w), bytes, what);
                for (size_t cut = 1; cut < c.size() && cut < 160; ++cut)
                    expect_same(show(c, e, {writing::two, cut}, w), bytes, what + " cut at " + std::to_string(cut));
            }
        }
    }
}

// Blink off gives the foreground back to the caller's colour, which need not
// be the screen's when a run begins: until the first colour sequence, the
// run must not take the one for the other, even for sequences it knows.
TEST(whole_runs, AScreenColourTheCallerWasNotToldOf) {
    // Shown first from the door's own colour, it leaves the caller's in
    // bright blue.
    const std::string art = "\x1b[25mA" + std::string(100, 'a') + "\x1b[0;1;34mB" + std::string(100, 'b');
    for (const uint8_t attr : {uint8_t{0x4A}, uint8_t{0x1E}}) {
        const outcome whole = show(art, emulation::ansi, {writing::whole, 0, attr});
        expect_same(whole, show(art, emulation::ansi, {writing::bytes, 0, attr}), art);
        // The screen's background, the caller's foreground.
        const uint8_t blink_off = static_cast<uint8_t>((attr & 0x70) | 0x09);
        int shown_again = 0;
        for (size_t cell = 0; cell < whole.screen.size(); cell += 2)
            if (whole.screen[cell] == 'A' && whole.screen[cell + 1] != 0x07) {
                EXPECT_EQ(static_cast<uint8_t>(whole.screen[cell + 1]), blink_off) << int{attr};
                ++shown_again;
            }
        EXPECT_EQ(shown_again, 1) << int{attr};
    }
}

}  // namespace
