// An ANSI caller's screen must end up as the sysop's: the bytes the door
// sent are rendered by a real terminal emulator (pyte, or tmux where cursor
// save and restore matter) and compared cell by cell with screen memory.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "term/display_file.h"
#include "tests/support/term_call.h"
#include "tests/support/pyte_screen.h"

using namespace velk;

using namespace velk_test;

namespace {

const std::filesystem::path testdata = VELK_TESTDATA_DIR;

enum class oracle { ok, missing, failed };

// Runs the oracle on the bytes.
oracle run_oracle_status(const std::string& mode, const std::string& bytes, std::vector<std::string>& rows) {
    if (!std::filesystem::exists(test_support::python)) return oracle::missing;
    const std::filesystem::path file =
        scratch_dir("velk_caller") / "caller.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    if (const char* keep = std::getenv("VELK_KEEP_CALLER_BYTES")) std::ofstream(keep, std::ios::binary) << bytes;
    const test_support::command_output r = test_support::run_pyte_screen({mode, file.string()});
    std::filesystem::remove_all(file.parent_path());
    if (r.status == -1) return oracle::missing;
    if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) return oracle::missing;
    if (r.status != 0) return oracle::failed;
    rows.clear();
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows.size() == static_cast<size_t>(platform::screen_rows) ? oracle::ok : oracle::failed;
}

// False when the oracle is not installed here (the test then skips); a
// failing oracle fails the test.
bool run_oracle(const std::string& mode, const std::string& bytes, std::vector<std::string>& rows) {
    const oracle o = run_oracle_status(mode, bytes, rows);
    EXPECT_NE(o, oracle::failed) << mode << " failed on the caller's bytes";
    return o == oracle::ok;
}

bool blank(int ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Cells that differ between the emulator's rows and screen memory. Blink is
// left out (the emulators have none); of a blank cell only its background
// shows.
std::string differences(const std::vector<std::string>& rows) {
    std::ostringstream diff;
    int count = 0;
    for (int r = 0; r < platform::screen_rows; ++r) {
        std::istringstream line(rows[r]);
        for (int c = 0; c < platform::screen_cols; ++c) {
            std::string cell;
            line >> cell;
            const int ch = std::stoi(cell.substr(0, 2), nullptr, 16);
            const int attr = std::stoi(cell.substr(3, 2), nullptr, 16);
            const int my_ch = platform::cell_char(c, r), my_attr = platform::cell_attr(c, r) & 0x7F;
            const bool same = blank(ch) && blank(my_ch) ? (attr & 0x70) == (my_attr & 0x70)
                                                        : ch == my_ch && attr == my_attr;
            if (!same && count++ < 8) {
                char text[96];
                std::snprintf(text, sizeof text, "  row %d col %d: emulator %02X/%02X, door %02X/%02X\n", r + 1, c + 1,
                              ch, attr, my_ch, my_attr);
                diff << text;
            }
        }
    }
    if (count > 8) diff << "  ... " << count << " cells in all\n";
    return diff.str();
}

void expect_same_screen(const std::string& mode, const std::string& bytes, const std::string& what) {
    std::vector<std::string> rows;
    if (!run_oracle(mode, bytes, rows)) GTEST_SKIP() << mode << " is not available";
    EXPECT_EQ(differences(rows), "") << what;
}

struct emulator_test : term_test {
    void SetUp() override {
        term_test::SetUp();
        // The caller's terminal starts cleared in grey on black, as the door does.
        term::term_clear_screen();
        term::term_set_foreground(7);
    }
    std::string caller_bytes() { return "\x1b[0m\x1b[2J\x1b[H" + sent(); }
};

TEST_F(emulator_test, DisplayCodeExamples) {
    term::write_line("`c:`f14:A centred yellow title");
    term::write_line("`` shows one backquote, `5 and `fa show as typed");
    term::write("`f1");
    term::write("4:split code`f7:");
    term::write("`g10,5:`b4:`f15:box`x-1:`y+2:Z");
    term::write("`x-1:`g1,8:`a31:white on blue`a7:");
    term::write("`g1,10:`d45,20: and \x0bG, \x06" "A");
    term::term_goto_xy(40, 12);
    term::term_set_foreground(12);
    term::write("red to the end");
    term::term_goto_xy(44, 12);
    term::term_set_background(1);
    term::term_clear_eol();
    term::write("`g1,20:`d61,30:`f13:`h:bright`l:dim");
    expect_same_screen("pyte", caller_bytes(), "display codes");
}

TEST_F(emulator_test, ColourGrid) {
    for (int bg = 0; bg < 8; ++bg) {
        std::string line = "`b" + std::to_string(bg) + ":";
        for (int fg = 0; fg < 16; ++fg) line += "`f" + std::to_string(fg) + ":" + static_cast<char>('A' + fg) + "#";
        term::write_line(line + "`f7:`b0:");
    }
    term::write("\x1b[1;35;42mraw ansi\x1b[0;7mreverse\x1b[0;5;31mblink\x1b[0mend\r\n");
    term::write("`a17:`a114:`a7:`f20:sixteen-and-more`f7:");
    expect_same_screen("pyte", caller_bytes(), "colours");
}

TEST_F(emulator_test, CursorMovesAndClearToEndOfLine) {
    for (int r = 1; r <= 25; ++r) term::write_line(std::string(70, static_cast<char>('a' + r % 26)));
    term::term_goto_xy(5, 3);
    term::write("`f11:X");
    term::term_goto_xy(6, 4);
    term::write("Y");
    term::term_goto_xy(30, 4);
    term::term_clear_eol();
    term::term_goto_xy(1, 1);
    term::write("\x1b[10;20Hraw\x1b[2A\x1b[3Dup\x1b[5B\x1b[4Cdown\x1b[K");
    term::write("`g70,20:`x-69:`y-5:left`g1,25:bottom");
    term::write("\x1b[12;1H\x1b[2L\x1b[20;1H\x1b[M");
    expect_same_screen("pyte", caller_bytes(), "cursor moves");
}

// xterm-like terminals (tmux among them) restore the colours along with the
// cursor at ESC[u, a PC only the position: the screen puts the colours back
// itself before each restore, so both kinds end up alike.
TEST_F(emulator_test, SaveAndRestoreInTmux) {
    term::write("`g5,5:`f10:\x1b[ssaved here\x1b[15;40H`f12:elsewhere`f10:\x1b[u`f14:back");
    term::write("`g1,2:\x1b[sline two\x1b[10;10Hmiddle\x1b[u\x1b[1Bbelow");
    term::term_goto_xy(60, 20);
    term::term_clear_eol();
    term::write("\x1b[s\x1b[1;1H`b2:top`b0:\x1b[u\x1b[Kend");
    expect_same_screen("tmux", caller_bytes(), "save and restore");
}

TEST_F(emulator_test, RealAnsiArt) {
    ASSERT_TRUE(std::filesystem::exists(testdata / "ansi")) << "no test screens in " << testdata;
    bbs::session().program_directory = (testdata / "ansi").string() + "/";
    for (const char* name : {"APAM-EXOTICAADD", "anst-rorschach", "fuel25-mem", "k1-bombq", "Members01", "palette", "20fobmain"}) {
        fresh_door(emulation::ansi);
        bbs::session().program_directory = (testdata / "ansi").string() + "/";
        ASSERT_EQ(term::term_show_file(name, "", false), 0) << name;
        std::vector<std::string> rows;
        if (!run_oracle("pyte", sent(), rows)) {
            if (HasFailure()) continue;
            GTEST_SKIP() << "pyte is not available";
        }
        EXPECT_EQ(differences(rows), "") << name;
    }
}

}  // namespace
