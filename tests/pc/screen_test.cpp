// The console operations on screen memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/screen.h"

using namespace velk;

using namespace platform;

namespace {

std::string row_text(int row, int from = 0, int to = screen_cols - 1) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(cell_char(c, row));
    return s;
}

void write(const std::string& s) {
    crt_write(s.data(), s.size());
}

struct Screen : ::testing::Test {
    void SetUp() override { crt_reset(); }
};

TEST_F(Screen, ControlCharactersActLikeAConsole) {
    write("abc\bX\rY\nZ\a");
    EXPECT_EQ(row_text(0, 0, 3), "YbX ");
    EXPECT_EQ(row_text(1, 0, 2), " Z ");  // LF keeps the column
    EXPECT_TRUE(console.bell);
    EXPECT_EQ(crt_where_x(), 3);
    EXPECT_EQ(crt_where_y(), 2);
    crt_goto_xy(1, 3);
    write("\b\b");  // BS stops at the window's left edge
    EXPECT_EQ(crt_where_x(), 1);
}

TEST_F(Screen, WrapsAtColumn80AndScrollsAtTheBottom) {
    set_text_attr(0x1E);
    crt_goto_xy(79, 1);
    write("ABC");
    EXPECT_EQ(row_text(0, 78, 79), "AB");
    EXPECT_EQ(cell_char(0, 1), 'C');
    EXPECT_EQ(cell_attr(0, 1), 0x1E);

    crt_reset();
    write("top");
    crt_goto_xy(80, 25);
    set_text_attr(0x47);
    write("Z");  // the bottom right cell scrolls at once, like the PC
    EXPECT_EQ(cell_char(79, 23), 'Z');
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(cell_attr(0, 24), 0x47);  // the new line takes the current attribute
    EXPECT_EQ(crt_where_y(), 25);
    EXPECT_EQ(crt_where_x(), 1);
    EXPECT_NE(row_text(0, 0, 2), "top");
}

TEST_F(Screen, WindowConfinesOutputScrollAndClear) {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) put_cell(c, r, '.', 7);
    crt_window(11, 6, 20, 8);  // 10 x 3
    EXPECT_EQ(crt_where_x(), 1);
    EXPECT_EQ(crt_where_y(), 1);
    crt_clr_scr();
    write("0123456789abcdefghijKLMNOPQRSTxy");  // 32 characters: fills 3 rows, scrolls once
    EXPECT_EQ(row_text(5, 10, 19), "abcdefghij");
    EXPECT_EQ(row_text(6, 10, 19), "KLMNOPQRST");
    EXPECT_EQ(row_text(7, 10, 19), "xy        ");
    EXPECT_EQ(row_text(5, 0, 10), "..........a");  // outside untouched
    EXPECT_EQ(row_text(8, 10, 19), "..........");
    EXPECT_EQ(crt_where_x(), 3);
    EXPECT_EQ(crt_where_y(), 3);

    crt_goto_xy(11, 1);  // outside the window: not made
    crt_goto_xy(1, 4);
    EXPECT_EQ(crt_where_x(), 3);
    crt_goto_xy(5, 2);
    crt_clr_eol();
    EXPECT_EQ(row_text(6, 10, 20), "KLMN      .");

    crt_window(0, 1, 80, 25);  // invalid: ignored
    crt_window(30, 1, 20, 25);
    EXPECT_EQ(console.win_x1, 11);
    EXPECT_EQ(console.win_y2, 8);
}

TEST_F(Screen, InsertAndDeleteLineInsideTheWindow) {
    crt_window(1, 2, 80, 4);
    write("one\r\ntwo\r\nthree");
    put_cell(0, 4, '!', 7);  // below the window
    crt_goto_xy(1, 2);
    crt_ins_line();
    EXPECT_EQ(row_text(1, 0, 2), "one");
    EXPECT_EQ(row_text(2, 0, 2), "   ");
    EXPECT_EQ(row_text(3, 0, 2), "two");
    EXPECT_EQ(cell_char(0, 4), '!');
    crt_goto_xy(1, 1);
    crt_del_line();
    EXPECT_EQ(row_text(1, 0, 2), "   ");
    EXPECT_EQ(row_text(2, 0, 2), "two");
    EXPECT_EQ(row_text(3, 0, 2), "   ");
    EXPECT_EQ(cell_char(0, 4), '!');
}

// Scrolls and deleted lines, hundreds of them, in windows as wide as the
// screen: the rows outside the window stay, those inside move up, as a
// plain model of the screen's rows has them.
TEST_F(Screen, ManyScrollsKeepTheRowsOutsideTheWindow) {
    struct window {
        int y1, y2;
    };
    for (const window w : {window{1, 25}, window{1, 23}, window{3, 20}, window{2, 25}, window{12, 14}}) {
        crt_reset();
        std::vector<std::string> model(screen_rows);
        for (int r = 0; r < screen_rows; ++r) {
            const std::string mark = "row " + std::to_string(r + 1) + " outside";
            write_at(0, r, mark, 0x13);
            model[r] = std::string(reinterpret_cast<const char*>(screen_cell(0, r)), screen_cols * 2);
        }
        crt_window(1, w.y1, screen_cols, w.y2);
        set_text_attr(0x2E);
        const std::string blank_row = [] {
            std::string b;
            for (int c = 0; c < screen_cols; ++c) b += " \x2E";
            return b;
        }();
        const auto up_from = [&](int from) {
            for (int r = from - 1; r < w.y2 - 1; ++r) model[r] = model[r + 1];
            model[w.y2 - 1] = blank_row;
        };
        for (int n = 0; n < 400; ++n) {
            const int height = w.y2 - w.y1 + 1;
            crt_goto_xy(1, height);
            const std::string line = "line " + std::to_string(n);
            write(line);
            for (size_t c = 0; c < line.size(); ++c) {
                model[w.y2 - 1][2 * c] = line[c];
                model[w.y2 - 1][2 * c + 1] = 0x2E;
            }
            if (n % 7 == 3 && height > 2) {
                crt_goto_xy(1, 2);  // the window's second row deleted
                crt_del_line();
                up_from(w.y1 + 1);
            } else {
                write("\n");
                up_from(w.y1);
            }
            for (int r = 0; r < screen_rows; ++r)
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(screen_cell(0, r)), screen_cols * 2), model[r])
                    << "row " << r + 1 << ", window rows " << w.y1 << "-" << w.y2 << ", after " << n + 1;
        }
    }
}

// Text goes into a row in one piece up to the window's edge: at the edges of
// rows, windows and the screen it must leave what a character at a time does,
// also when it is written only up to a stop byte.
TEST_F(Screen, TextWrittenWholeIsAsCharacterByCharacter) {
    struct window {
        int x1, y1, x2, y2;
    };
    const window windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {11, 6, 20, 8}, {80, 1, 80, 25}};
    const std::string text = "ab\tc" + std::string(85, 'x') + "\r\nshort\b\b\aZ\n\r" + std::string(170, 'y') +
                             std::string("\0\x1b\xff", 3) + "end";
    const size_t esc = text.find('\x1b');
    enum { whole, until_esc, by_character, by_character_to_esc };
    for (const window& w : windows) {
        for (const int from : {0, 1, 7, 100}) {  // characters written before the text, one by one
            const auto run = [&](int how) {
                crt_reset();
                crt_window(w.x1, w.y1, w.x2, w.y2);
                set_text_attr(0x1E);
                for (int i = 0; i < from; ++i) crt_write_char('.');
                std::string written;
                if (how == whole) {
                    write(text);
                } else if (how == until_esc) {
                    written = std::to_string(
                        crt_write_until(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0x1b));
                } else {
                    for (const char c : text.substr(0, how == by_character ? text.size() : esc))
                        crt_write_char(static_cast<uint8_t>(c));
                    if (how == by_character_to_esc) written = std::to_string(esc);
                }
                return std::string(reinterpret_cast<const char*>(console.mem), screen_bytes) +
                       std::to_string(console.cur_x) + "," + std::to_string(console.cur_y) +
                       (console.bell ? " bell " : " ") + written;
            };
            const std::string where = std::to_string(w.x1) + "," + std::to_string(w.y1) + "-" + std::to_string(w.x2) +
                                      "," + std::to_string(w.y2) + " from " + std::to_string(from);
            EXPECT_EQ(run(whole), run(by_character)) << where;
            EXPECT_EQ(run(until_esc), run(by_character_to_esc)) << where;
        }
    }
}

TEST_F(Screen, CellAccessIsClampedToTheScreen) {
    put_cell(200, 40, 'X', 0x70);
    EXPECT_EQ(cell_char(79, 24), 'X');
    EXPECT_EQ(cell_attr(99, 99), 0x70);
    EXPECT_EQ(cell_char(-5, -1), cell_char(0, 0));
    EXPECT_EQ(console.mem[screen_bytes - 2], 'X');
}

}  // namespace
