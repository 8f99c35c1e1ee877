// The sequences each emulation gets for colours, cursor moves and clearing.
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

// The attribute byte holds the foreground in its low four bits (0x08 is bright), the background in
// the next three and blink in 0x80. Here from is what the caller's terminal already shows, to is
// what is wanted next.
struct attr_case {
    uint8_t from, to;
    std::string_view ansi;
};

// Bright and blink can be switched on alone but go off only through a reset, which returns the
// caller to 0x07; what still differs from that is then sent again. So 0x8F to 0x1E gives
// 0;1;33;44, while 0x87 to 0x17 gives 0;44, because foreground 7 is back already.
TEST_F(term_test, AnsiAttributeSendsOnlyTheDifference) {
    const attr_case cases[] = {
        {0x07, 0x0E, "\x1b[1;33m"},
        {0x0E, 0x07, "\x1b[0m"},
        {0x0E, 0x0C, "\x1b[31m"},
        {0x07, 0x1F, "\x1b[1;44m"},
        {0x8F, 0x1E, "\x1b[0;1;33;44m"},
        {0x07, 0x87, "\x1b[5m"},
        {0x87, 0x17, "\x1b[0;44m"},
        {0x1F, 0x1F, ""},
    };
    for (const attr_case& c : cases) {
        term::screen().caller_attr = c.from;
        term::set_current_attribute(c.to);
        term::term_sync_attribute();
        EXPECT_EQ(sent(), c.ansi) << int(c.from) << " -> " << int(c.to);
        EXPECT_EQ(term::screen().caller_attr, c.to);
    }
}

// The AVATAR attribute byte is sent without the blink bit, so foreground 31 (15 plus blink, 0x8F)
// goes out as attribute 0x0F followed by the separate blink command ^V ^B. Setting an attribute
// also ends insert mode, so the flag kept for it must drop.
TEST_F(term_test, AvatarAttributeWithBlink) {
    fresh_door(emulation::avatar);
    term::screen().avatar_insert = true;
    term::term_set_foreground(14);
    EXPECT_EQ(sent(), std::string("\x16\x01\x0e", 3));
    EXPECT_FALSE(term::screen().avatar_insert);
    term::term_set_foreground(31);  // 16-31 add blink
    EXPECT_EQ(sent(), std::string("\x16\x01\x0f\x16\x02", 5));
    EXPECT_EQ(term::current_attribute(), 0x8F);
}

// Low intensity takes 0x1E to 0x16, and the reset this needs also loses the colours, so 33 and 44
// are repeated after the 0. Going back to high intensity needs only the 1.
TEST_F(term_test, ForegroundTwiceSendsOnce) {
    term::term_set_foreground(14);
    term::term_set_foreground(14);
    EXPECT_EQ(sent(), "\x1b[1;33m");
    term::term_set_background(1);
    term::term_low_intensity();
    term::term_high_intensity();
    EXPECT_EQ(sent(), "\x1b[44m\x1b[0;33;44m\x1b[1m");
}

TEST_F(term_test, PlainCallerKeepsColoursOnBothScreens) {
    fresh_door(emulation::plain);
    term::term_set_foreground(14);
    term::term_set_background(4);
    term::term_high_intensity();
    term::write("`a31:x");
    EXPECT_EQ(term::current_attribute(), 0x07);
    EXPECT_EQ(sent(), "x");
}

// The record of the caller's attribute still follows the local one, though no bytes go out.
TEST_F(term_test, LocalModeSendsNoColours) {
    term::terminal().local = true;
    term::term_set_foreground(12);
    EXPECT_EQ(term::current_attribute(), 0x0C);
    EXPECT_EQ(term::screen().caller_attr, 0x0C);
    EXPECT_EQ(sent(), "");
}

struct move_case {
    int fx, fy, tx, ty;
    std::string_view ansi;
    std::string_view avatar;
};

// A cursor address leaves out a row or column of 1, so 40,1 becomes ESC[;40H. From 5,3 to 5,1 the
// relative ESC[2A wins, being one byte shorter than ESC[;5H. AVATAR has commands for single steps;
// other moves take ^V ^H with the row before the column.
TEST_F(term_test, ShortestCursorSequence) {
    const move_case cases[] = {
        {10, 5, 11, 5, "\x1b[1C", "\x16\x06"},
        {10, 5, 9, 5, "\x1b[1D", "\x16\x05"},
        {10, 5, 10, 6, "\x1b[1B", "\x16\x04"},
        {10, 5, 10, 4, "\x1b[1A", "\x16\x03"},
        {10, 5, 1, 1, "\x1b[H", "\x16\x08\x01\x01"},
        {80, 24, 1, 25, "\x1b[25H", "\x16\x08\x19\x01"},
        {1, 1, 1, 5, "\x1b[5H", "\x16\x08\x05\x01"},   // ESC[4B is as short; the first wins
        {5, 3, 5, 1, "\x1b[2A", "\x16\x08\x01\x05"},
        {5, 3, 40, 1, "\x1b[;40H", "\x16\x08\x01\x28"},
        {5, 3, 40, 12, "\x1b[12;40H", "\x16\x08\x0c\x28"},
        {5, 3, 5, 3, "", ""},
        {5, 3, 200, 30, "\x1b[25;80H", "\x16\x08\x19\x50"},  // clamped to the screen
    };
    for (emulation e : {emulation::ansi, emulation::avatar}) {
        for (const move_case& c : cases) {
            fresh_door(e);
            platform::crt_goto_xy(c.fx, c.fy);
            // The largest target, 200, still fits in a byte, so the clamping to column 80 happens
            // in the call and not in this cast.
            term::term_goto_xy(static_cast<uint8_t>(c.tx), static_cast<uint8_t>(c.ty));
            const std::string_view want = e == emulation::ansi ? c.ansi : c.avatar;
            EXPECT_EQ(sent(), want) << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty;
            if (!want.empty()) {
                EXPECT_EQ(term::term_where_x(), std::min(c.tx, 80));
                EXPECT_EQ(term::term_where_y(), std::min(c.ty, 25));
            }
        }
    }
}

// The window ends at row 23, so a request for row 25 is sent as row 23 and both cursors stop
// there.
TEST_F(term_test, StatusLineKeepsMovesAboveIt) {
    supervise::status().current_page = 1;
    platform::crt_window(1, 1, 80, 23);
    term::term_goto_xy(1, 25);
    EXPECT_EQ(sent(), "\x1b[23H");
    EXPECT_EQ(term::term_where_y(), 23);
}

// From 5,3 a plain caller is moved right with spaces and left with backspaces. A lower row takes
// line ends first, which return to column 1, so 3,5 needs two of them and then two spaces. A move
// up sends nothing.
TEST_F(term_test, PlainCallerMovesWithText) {
    fresh_door(emulation::plain);
    struct {
        int tx, ty;
        std::string_view bytes;
    } cases[] = {
        {10, 3, "     "},
        {2, 3, "\b\b\b"},
        {5, 1, ""},
        {3, 5, "\r\n\r\n  "},
        {0, 3, "\b\b\b\b"},   // column 0 is the first column
    };
    for (const auto& c : cases) {
        platform::crt_goto_xy(5, 3);
        // Reading the sent bytes also empties them, so the next check sees the move alone.
        sent();
        term::term_goto_xy(static_cast<uint8_t>(c.tx), static_cast<uint8_t>(c.ty));
        EXPECT_EQ(sent(), c.bytes) << c.tx << "," << c.ty;
    }
    // Nothing a plain caller gets is an escape sequence.
    term::write("`f14:`b1:`g20,10:`x-3:`y+1:`a30:done");
    EXPECT_EQ(sent().find('\x1b'), std::string::npos);
}

// Line feeds cannot take the cursor below the window's row 5, so a move that waited to reach row
// 20 would never end.
TEST_F(term_test, PlainMoveBeyondASmallWindowEnds) {
    fresh_door(emulation::plain);
    platform::crt_window(1, 1, 80, 5);
    term::term_goto_xy(1, 20);  // the window scrolls; the move gives up
    EXPECT_LE(term::term_where_y(), 5);
}

// Clearing leaves attribute 3 on both sides. The expected bytes hold no sequence for the 0x1E set
// just before, only the reset with colour 3. Without permission for clear codes a plain caller
// gets nothing and the local text stays too, so the two screens still agree.
TEST_F(term_test, ClearScreenPerEmulation) {
    term::set_current_attribute(0x1E);
    term::term_clear_screen();
    EXPECT_EQ(sent(), ":\b \b\x1b[0;36m\x1b[2J\x1b[H");
    EXPECT_EQ(term::current_attribute(), 3);
    EXPECT_EQ(term::screen().caller_attr, 3);
    EXPECT_EQ(row_text(1), "");

    fresh_door(emulation::avatar);
    term::screen().avatar_insert = true;
    term::term_clear_screen();
    EXPECT_EQ(sent(), std::string(":\b \b\x16\x01\x03\x0c", 8));
    EXPECT_FALSE(term::screen().avatar_insert);

    fresh_door(emulation::plain);
    term::write("keep");
    sent();
    term::term_clear_screen();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(1), "keep");
    term::terminal().clear_codes = true;  // clear-screen codes allowed
    term::term_clear_screen();
    EXPECT_EQ(sent(), std::string(":\b \b\x16\x01\x03\x0c", 8));
    EXPECT_EQ(row_text(1), "");
}

// The cell under the cursor is cleared as well: from column 3, "abcdef" becomes "ab". A plain
// caller cannot be told to clear, so the local row is kept.
TEST_F(term_test, ClearToEndOfLine) {
    term::write("abcdef");
    platform::crt_goto_xy(3, 1);
    sent();
    term::term_clear_eol();
    EXPECT_EQ(sent(), "\x1b[K");
    EXPECT_EQ(row_text(1), "ab");

    fresh_door(emulation::avatar);
    term::term_clear_eol();
    EXPECT_EQ(sent(), "\x16\x07");

    fresh_door(emulation::plain);
    term::write("abcdef");
    platform::crt_goto_xy(3, 1);
    sent();
    term::term_clear_eol();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(1), "abcdef");
}

TEST_F(term_test, BeforeTheDoorIsActiveOnlyTheLocalScreenChanges) {
    term::screen().door_active = false;
    term::term_set_foreground(14);
    term::term_goto_xy(10, 10);
    term::term_clear_eol();
    EXPECT_EQ(term::current_attribute(), 0x0E);
    EXPECT_EQ(term::term_where_x(), 10);
    EXPECT_EQ(sent(), "");
}

}  // namespace
