// Display codes, AVATAR sequences and ANSI sequences in the output text:
// what the caller gets and what the local screen shows.
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

TEST_F(term_test, DisplayCodeGrammar) {
    struct {
        std::string_view in, out;
    } cases[] = {
        {"``", "`"},
        {"`5x", "`5x"},
        {"`fa", "`fa"},
        {"`:", "`:"},
        {"`f1`", "`f1`"},
        {"`f14!", "`f14!"},
        {"a`b1:c", "ac"},
        {"`x12345678:", "`x12345678:"},   // longer than ten characters: shown as typed
        {"mid`c:dle", "middle"},
    };
    for (const auto& c : cases) {
        fresh_door(emulation::plain);
        term::write(c.in);
        EXPECT_EQ(sent(), c.out) << c.in;
        EXPECT_EQ(row_text(1), c.out) << c.in;
        EXPECT_EQ(term::code().len, 0) << c.in;
    }
}

TEST_F(term_test, ForegroundCodeBeforeText) {
    term::write("`f14:Hi");
    EXPECT_EQ(sent(), "\x1b[1;33mHi");
    EXPECT_EQ(platform::cell_attr(0, 0), 0x0E);
    EXPECT_EQ(platform::cell_attr(1, 0), 0x0E);
}

TEST_F(term_test, CodeSplitOverTwoWrites) {
    term::write("`f1");
    EXPECT_EQ(sent(), "");
    term::write("4:Z");
    EXPECT_EQ(sent(), "\x1b[1;33mZ");
}

TEST_F(term_test, PositionCodes) {
    term::write("`x-1:");
    EXPECT_EQ(term::term_where_x(), 1);
    term::write("`g10,5:");
    EXPECT_EQ(term::term_where_x(), 10);
    EXPECT_EQ(term::term_where_y(), 5);
    term::write("`y+2:");
    EXPECT_EQ(term::term_where_y(), 7);
    term::write("`x+3:`y-1:");
    EXPECT_EQ(term::term_where_x(), 13);
    EXPECT_EQ(term::term_where_y(), 6);
    term::write("`g-100,+1:");
    EXPECT_EQ(term::term_where_x(), 1);
    EXPECT_EQ(term::term_where_y(), 7);
    term::write("`x999:`y0:");
    EXPECT_EQ(term::term_where_x(), 80);
    EXPECT_EQ(term::term_where_y(), 1);
    term::write("`g1,1:");
    EXPECT_EQ(term::term_where_x(), 1);
    EXPECT_EQ(term::term_where_y(), 1);
    term::write("`g5:");  // without its comma: nothing
    EXPECT_EQ(term::term_where_x(), 1);
}

TEST_F(term_test, AttributeAndRepeatCodes) {
    term::write("`a31:`d65,3:");
    EXPECT_EQ(sent(), "\x1b[1;44mAAA");
    EXPECT_EQ(row_text(1), "AAA");
    EXPECT_EQ(platform::cell_attr(2, 0), 0x1F);
    term::write("`b2:`h:`l:");
    EXPECT_EQ(sent(), "\x1b[42m\x1b[0;42m");

    fresh_door(emulation::avatar);
    term::write("`d66,4:");
    EXPECT_EQ(sent(), std::string("\x19" "B\x04", 3));
    EXPECT_EQ(row_text(1), "BBBB");
    term::write("`d67,2:");
    EXPECT_EQ(sent(), "CC");
}

TEST_F(term_test, Centring) {
    struct {
        std::string_view text;
        int column;
    } cases[] = {
        {"`c:12345678901234567890", 31},
        {"`C:`f14:`b1:12345678901234567890\r\nmore text", 31},
        {"`c:1", 41},
        {"`c:\x06" "A", 37},   // ^F A: the eight letters of the name
        {"`c:", 41},
    };
    for (const auto& c : cases) {
        fresh_door(emulation::ansi);
        bbs::session().d.UserName.set("Jon Doe!");
        term::write(c.text);
        int first = 0;
        while (first < 80 && platform::cell_char(first, 0) == ' ') ++first;
        if (c.text.size() > 3) EXPECT_EQ(first + 1, c.column) << c.text;
        else EXPECT_EQ(term::term_where_x(), c.column);
    }
    fresh_door(emulation::ansi);
    term::write("`c:" + std::string(90, 'x'));
    EXPECT_EQ(platform::cell_char(0, 0), 'x');
    fresh_door(emulation::ansi);
    term::write("ab`c:cd");
    EXPECT_EQ(row_text(1), "abcd");
    // A long write goes a buffer's piece at a time: a centre code that
    // begins a piece (the first, or one past a stretch) centres, one within
    // a piece does not. The colour codes before it move nothing.
    const size_t piece = term::device_buffer_size;
    for (const size_t at : {piece, 40 * piece, piece + 4}) {
        fresh_door(emulation::ansi);
        std::string text;
        while (text.size() < at) text += "\x1b[0m";
        term::write(text + "`c:mid\r\n" + std::string(300, '.'));
        EXPECT_EQ(platform::cell_char(at % piece == 0 ? 39 : 0, 0), 'm') << at;
    }
}

TEST_F(term_test, AvatarClearAndRepeat) {
    term::write("old text\x0c");
    EXPECT_EQ(sent(), std::string("old text\x16\x01\x03\x0c", 12));
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(term::current_attribute(), 3);
    term::write("\x19" "A\x05");
    EXPECT_EQ(sent(), std::string("\x19" "A\x05", 3));
    EXPECT_EQ(row_text(1), "AAAAA");
}

TEST_F(term_test, AvatarCommands) {
    fresh_door(emulation::avatar);
    term::write(std::string("\x16\x01\x1e" "ab\x16\x02" "c", 8));
    EXPECT_EQ(platform::cell_attr(0, 0), 0x1E);
    EXPECT_EQ(platform::cell_attr(2, 0), 0x9E);
    term::write(std::string("\x16\x08\x05\x0a" "X\x16\x03" "U\x16\x05\x16\x05\x16\x04\x16\x04" "D\x16\x06" "R", 21));
    EXPECT_EQ(platform::cell_char(9, 4), 'X');
    EXPECT_EQ(platform::cell_char(10, 3), 'U');
    EXPECT_EQ(platform::cell_char(9, 5), 'D');
    EXPECT_EQ(platform::cell_char(11, 5), 'R');
    // The caller gets every sequence as it was.
    const std::string s = sent();
    EXPECT_NE(s.find(std::string("\x16\x08\x05\x0a", 4)), std::string::npos);
    // Insert mode shifts the rest of the line; the next command ends it.
    term::write(std::string("\x16\x08\x01\x01" "12345\x16\x08\x01\x02\x16\x09" "ab\x16\x06" "c", 20));
    EXPECT_EQ(row_text(1).substr(0, 7), "1ab2c45");
    // Delete character pulls the line left.
    term::write(std::string("\x16\x08\x01\x01\x16\x0e", 6));
    EXPECT_EQ(row_text(1).substr(0, 6), "ab2c45");
    // Clear to end of line.
    term::write(std::string("\x16\x08\x01\x03\x16\x07", 6));
    EXPECT_EQ(row_text(1), "ab");
}

TEST_F(term_test, AvatarAreas) {
    fresh_door(emulation::avatar);
    for (int r = 1; r <= 5; ++r) term::write("line" + std::to_string(r) + "\r\n");
    // Fill 2 lines of 3 columns at row 2, column 2 with '#' in 1Fh.
    term::write(std::string("\x16\x08\x02\x02\x16\x0d\x1f#\x02\x03", 10));
    EXPECT_EQ(row_text(2), "l###2");
    EXPECT_EQ(row_text(3), "l###3");
    EXPECT_EQ(platform::cell_attr(1, 1), 0x1F);
    EXPECT_EQ(term::term_where_x(), 2);
    // Clear area: spaces in the attribute without blink.
    term::write(std::string("\x16\x0c\x9a\x01\x02", 5));
    EXPECT_EQ(row_text(2), "l  #2");
    EXPECT_EQ(platform::cell_attr(1, 1), 0x1A);
    // Scroll rows 1-3 up by one: row 4 stays.
    term::write(std::string("\x16\x0a\x01\x01\x01\x03\x50", 7));
    EXPECT_EQ(row_text(1), "l  #2");
    EXPECT_EQ(row_text(2), "l###3");
    EXPECT_EQ(row_text(3), "");
    EXPECT_EQ(row_text(4), "line4");
    EXPECT_EQ(term::term_where_x(), 2);
    EXPECT_EQ(term::term_where_y(), 2);
    // Scroll down by one, coordinates past the screen count as its edge.
    term::write(std::string("\x16\x0b\x01\x00\x00\xff\xff", 7));
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(2), "l  #2");
    EXPECT_EQ(row_text(5), "line4");
    // Line count 0 clears the area.
    term::write(std::string("\x16\x0a\x00\x01\x01\x19\x50", 7));
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(r), "");
}

TEST_F(term_test, AvatarRepeatPatternRunsThroughThePipeline) {
    term::write(std::string("\x16\x19\x07`f14:ab\x03", 11));
    EXPECT_EQ(sent(), "\x1b[1;33mababab");
    EXPECT_EQ(row_text(1), "ababab");
    EXPECT_EQ(platform::cell_attr(0, 0), 0x0E);
}

TEST_F(term_test, AbandonedAvatarSequencePassesAsText) {
    term::write(std::string("\x16" "A\x16\x1b[31mB", 9));
    EXPECT_EQ(sent(), std::string("\x16" "A\x16\x1b[31mB", 9));
    EXPECT_EQ(platform::cell_char(0, 0), 0x16);
    EXPECT_EQ(platform::cell_char(1, 0), 'A');
    EXPECT_EQ(platform::cell_char(3, 0), 'B');
    EXPECT_EQ(platform::cell_attr(3, 0), 0x04);
}

TEST_F(term_test, AnsiFinalsOnTheLocalScreen) {
    term::write("\x1b[5;10HX\x1b[2AU\x1b[3BD\x1b[4DL\x1b[2CR\x1b[sS\x1b[1;1Hhome\x1b[uT");
    EXPECT_EQ(platform::cell_char(9, 4), 'X');
    EXPECT_EQ(platform::cell_char(10, 2), 'U');
    EXPECT_EQ(platform::cell_char(8, 5), 'L');
    EXPECT_EQ(platform::cell_char(11, 5), 'R');  // over the D
    EXPECT_EQ(platform::cell_char(12, 5), 'T');  // restored to where S went
    EXPECT_EQ(row_text(1), "home");
    // Moves out of the window are not made.
    term::write("\x1b[1;1H\x1b[5A\x1b[5Dx\x1b[H\x1b[0;0fy");
    EXPECT_EQ(row_text(1), "yome");
    term::write("\x1b[J");
    EXPECT_EQ(row_text(1), "yome");
    term::write("\x1b[2J");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(6), "");
}

TEST_F(term_test, AnsiLinesAndClear) {
    term::write("one\r\ntwo\r\nthree\x1b[2;1H\x1b[L");
    EXPECT_EQ(row_text(2), "");
    EXPECT_EQ(row_text(3), "two");
    term::write("\x1b[2M");
    EXPECT_EQ(row_text(2), "three");
    term::write("\x1b[1;2H\x1b[K");
    EXPECT_EQ(row_text(1), "o");
}

TEST_F(term_test, AnsiAttributeTable) {
    struct {
        std::string_view seq;
        uint8_t from, to;
    } cases[] = {
        {"\x1b[m", 0x9E, 0x07},
        {"\x1b[0m", 0x1E, 0x07},
        {"\x1b[1m", 0x07, 0x0F},
        {"\x1b[2m", 0x0F, 0x07},
        {"\x1b[22m", 0x1F, 0x17},
        {"\x1b[4m", 0x1F, 0x11},
        {"\x1b[5m", 0x07, 0x87},
        {"\x1b[7m", 0x0E, 0x70},
        {"\x1b[8m", 0x1E, 0x00},
        {"\x1b[24m", 0x1A, 0x17},
        {"\x1b[27m", 0x70, 0x07},
        {"\x1b[33m", 0x8F, 0x8E},
        {"\x1b[1;34;41m", 0x07, 0x49},
        {"\x1b[46m", 0x0F, 0x3F},
        {"\x1b[99;38;49m", 0x1E, 0x1E},
    };
    for (const auto& c : cases) {
        term::set_current_attribute(c.from);
        term::write(c.seq);
        EXPECT_EQ(term::current_attribute(), c.to) << c.seq.substr(1);
        EXPECT_EQ(term::screen().caller_attr, c.to);
    }
    term::screen().caller_attr = 0x1C;
    term::set_current_attribute(0x07);
    term::write("\x1b[25m");
    EXPECT_EQ(term::current_attribute(), 0x0C);
}

TEST_F(term_test, MalformedAnsi) {
    // A parameter past 255 ends the sequence; what follows is text.
    term::write("\x1b[256mX");
    EXPECT_EQ(row_text(1), "mX");
    EXPECT_EQ(term::current_attribute(), 0x07);
    // Sequences of other terminals are read to their end and do nothing.
    term::write("\r\n\x1b[?25l\x1b[=1n\x1b[0;255 D\x1b[?1000hY");
    EXPECT_EQ(row_text(2), "Y");
    // Control strings for other terminals are taken whole.
    term::write("\x1b]4;0;rgb:10/38/28\x07\x1bPfont data\x1b\\Q\x1bPmore\x1b[1mR");
    EXPECT_EQ(row_text(2), "YQR");
    EXPECT_EQ(platform::cell_attr(2, 1), 0x0F);
    term::write("\x1b[0m");
    // More than a hundred parameters.
    std::string many = "\x1b[";
    for (int i = 0; i < 150; ++i) many += "1;";
    term::write("\r\n" + many + "31mZ");
    EXPECT_EQ(row_text(3), "Z");
    EXPECT_EQ(platform::cell_attr(0, 2), 0x0F);
}

}  // namespace
