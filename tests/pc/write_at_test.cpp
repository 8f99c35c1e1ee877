/*
 * Writes text at chosen columns and rows and checks what reaches the console's cell memory: the
 * characters, their attribute and an unmoved cursor. Text is cut at the left and right edges,
 * while a row off the screen halts with error 255. Every test starts from a reset screen, so a
 * blank row proves that nothing strayed there. The row errors are seen twice, once as the thrown
 * halt_request and once as the exit code of run_program.
 */
#include <gtest/gtest.h>

#include "pc/halt.h"
#include "pc/screen.h"
#include "pc/sim.h"

using namespace velk;

namespace {

class ScreenWrite : public testing::Test {
protected:
    void SetUp() override {
        platform::crt_reset();
        platform::crt_goto_xy(10, 5);
    }
    // The characters of one screen row, as the memory holds them.
    static std::string row_text(int row) {
        std::string s;
        for (int col = 0; col < platform::screen_cols; ++col) s += static_cast<char>(platform::cell_char(col, row));
        return s;
    }
};

TEST_F(ScreenWrite, GoesStraightIntoScreenMemory) {
    platform::write_at(3, 24, "Status\xFE", 0x1E);
    // A row is 80 cells of two bytes, character then attribute, so this is byte 24 * 160 + 6 =
    // 3846.
    const uint8_t* at = platform::console.mem + 24 * 160 + 3 * 2;
    // Split before "a", which is a hex digit and would otherwise be read into the \x1E escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 14), "S\x1Et\x1E" "a\x1Et\x1Eu\x1Es\x1E\xFE\x1E");
    EXPECT_EQ(platform::cell_char(2, 24), ' ');
    EXPECT_EQ(platform::cell_attr(2, 24), 7);
    EXPECT_EQ(platform::cell_attr(10, 24), 7);
    EXPECT_EQ(platform::crt_where_x(), 10);  // the cursor stays
    EXPECT_EQ(platform::crt_where_y(), 5);
}

TEST_F(ScreenWrite, CutAtTheRightEdge) {
    platform::write_at(0, 0, std::string(100, 'x'), 7);   // at most 80
    // Five cells are left from column 75 to 79, so "abcde" stays.
    platform::write_at(75, 1, "abcdefgh", 7);
    platform::write_at(79, 2, "yz", 7);
    EXPECT_EQ(row_text(0), std::string(80, 'x'));
    EXPECT_EQ(row_text(1), std::string(75, ' ') + "abcde");
    EXPECT_EQ(row_text(2), std::string(79, ' ') + "y");
    EXPECT_EQ(row_text(3), std::string(80, ' '));   // nothing wrapped onto the next row
}

TEST_F(ScreenWrite, ColumnsOutsideTheScreenAreDropped) {
    // The first three characters fall on columns -3 to -1; "def" begins at column 0.
    platform::write_at(-3, 4, "abcdef", 7);
    platform::write_at(80, 5, "never", 7);
    platform::write_at(-100, 6, "never", 7);
    EXPECT_EQ(row_text(4), "def" + std::string(77, ' '));
    EXPECT_EQ(row_text(3), std::string(80, ' '));
    EXPECT_EQ(row_text(5), std::string(80, ' '));
    EXPECT_EQ(row_text(6), std::string(80, ' '));
}

TEST_F(ScreenWrite, RowBelowTheScreenIsRunTimeError255) {
    for (int row : {25, 100, -1}) {
        // The termination state is shared, and the halt of the row before has already set it.
        platform::sim_fresh_termination();
        try {
            platform::write_at(0, row, "x", 7);
            ADD_FAILURE() << "no halt for row " << row;
        } catch (const platform::halt_request& h) {
            EXPECT_EQ(h.code, 255);
            EXPECT_EQ(platform::termination.error_number, 255);
        }
    }
    for (int row = 0; row < 25; ++row) EXPECT_EQ(row_text(row), std::string(80, ' '));
}

TEST_F(ScreenWrite, RowErrorEndsTheProgramThroughTheExitProcedure) {
    // Static, so the exit procedure can count without a capture; zeroed because it outlives one
    // run of the test.
    static int exits;
    exits = 0;
    platform::set_exit_proc([] { ++exits; });
    EXPECT_EQ(platform::run_program([] { platform::write_at(0, 25, "status", 7); }), 255);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(platform::termination.error_number, 255);
    EXPECT_TRUE(platform::termination.has_error_address);
    platform::set_exit_proc(nullptr);
}

}  // namespace
