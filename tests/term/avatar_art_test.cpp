// Real AVATAR screens: rendered by the AVATAR stage to the cells that another
// terminal program's reference pictures show, and to the same cells as the
// ANSI form of the same screen.
#include <sys/wait.h>

#include <array>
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
using screen_copy = std::array<uint8_t, platform::screen_bytes>;

void show(const std::filesystem::path& dir, const char* name, emulation e) {
    fresh_door(e);
    bbs::session().program_directory = dir.string() + "/";
    ASSERT_EQ(term::term_show_file(name, "", false), 0) << name;
}

// The colours seen in each cell of the picture, as the oracle reads them.
bool picture_cells(const std::filesystem::path& png, std::vector<std::vector<std::string>>& cells) {
    const test_support::command_output run = test_support::run_pyte_screen({"png", png.string()});
    if (run.status != 0) return false;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::vector<std::string> r;
        for (std::string cell; row >> cell;) r.push_back(cell);
        cells.push_back(r);
    }
    return cells.size() == 25;
}

// What a cell of the screen can show: its background alone for a blank,
// its foreground alone for a full block, otherwise both.
std::string expected_colours(uint8_t ch, uint8_t attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (ch == ' ' || ch == 0 || ch == 255 || fg == bg) return std::to_string(bg);
    if (ch == 219) return std::to_string(fg);
    return std::to_string(std::min(fg, bg)) + "+" + std::to_string(std::max(fg, bg));
}

TEST_F(term_test, AvatarScreensMatchTheirPictures) {
    ASSERT_TRUE(std::filesystem::exists(testdata / "avatar")) << "no test screens in " << testdata;
    for (const char* name : {"parrot2", "wild1"}) {
        show(testdata / "avatar", name, emulation::avatar);
        std::vector<std::vector<std::string>> cells;
        if (!picture_cells(testdata / "avatar" / (std::string(name) + ".png"), cells)) GTEST_SKIP() << "no python3";
        int differ = 0;
        std::string first;
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const std::string want = expected_colours(platform::cell_char(c, r), platform::cell_attr(c, r));
                const std::string& seen = cells[r][c];
                // A glyph may happen to show one colour only (a thin shape
                // in one cell, say); it must still be one of the cell's two.
                const bool ok = seen == want || (seen.find('+') == std::string::npos &&
                                                 ("+" + want + "+").find("+" + seen + "+") != std::string::npos);
                if (!ok && differ++ == 0)
                    first = "row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + ": picture " + seen +
                            ", door " + want;
            }
        }
        EXPECT_EQ(differ, 0) << name << ": first at " << first;
    }
}

TEST_F(term_test, AvatarAndAnsiFormsGiveTheSameCells) {
    ASSERT_TRUE(std::filesystem::exists(testdata / "avatar")) << "no test screens in " << testdata;
    // The AVATAR form through the AVATAR stage, the ANSI form through the
    // local ANSI stage: two screens in memory to compare.
    std::filesystem::path both = scratch_dir("velk_members");
    std::filesystem::create_directories(both);
    std::filesystem::copy_file(testdata / "avatar" / "Members01.avt", both / "Members01.AVT",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(testdata / "ansi" / "Members01.ans", both / "Members01.ANS",
                               std::filesystem::copy_options::overwrite_existing);
    show(both, "Members01", emulation::avatar);
    screen_copy avt;
    std::copy_n(platform::console.mem, platform::screen_bytes, avt.begin());
    show(both, "Members01", emulation::ansi);
    int differ = 0;
    std::string first;
    for (size_t i = 0; i < avt.size(); i += 2) {
        // What shows of a cell: the background of a blank, the foreground of
        // a full block, both otherwise.
        const uint8_t ch = avt[i], a = avt[i + 1], b = platform::console.mem[i + 1];
        const uint8_t shown = ch == ' ' ? 0x70 : ch == 219 ? 0x8F : 0xFF;
        const bool same = ch == platform::console.mem[i] && (a & shown) == (b & shown);
        if (!same && differ++ < 6) {
            char text[80];
            std::snprintf(text, sizeof text, " [row %zu col %zu: avatar %02X/%02X, ansi %02X/%02X]", i / 160 + 1,
                          i % 160 / 2 + 1, avt[i], avt[i + 1], platform::console.mem[i], platform::console.mem[i + 1]);
            first += text;
        }
    }
    EXPECT_EQ(differ, 0) << "first at " << first;
    std::filesystem::remove_all(both);
}

}  // namespace
