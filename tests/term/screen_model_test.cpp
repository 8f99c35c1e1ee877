// The local screen against a PC screen of its own (tests/support) fed the
// bytes the caller got: every real-world screen and generated wrap-trick
// art, written whole, a byte at a time and in pieces of odd sizes, must
// leave the same cells, colours and cursor on both.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/pc_screen_model.h"
#include "tests/support/term_call.h"
#include "tests/support/wrap_art.h"

using namespace velk_test;

namespace {

struct screen_case {
    std::string name, bytes;
    emulation e = emulation::ansi;
};

// What a display of the file shows: art that carries a SAUCE record ends at
// its ^Z.
std::string screen_part(const std::string& file) {
    if (file.size() >= 128 && file.compare(file.size() - 128, 7, "SAUCE00") == 0)
        return file.substr(0, std::min(file.find('\x1a'), file.size() - 128));
    return file;
}

std::vector<screen_case> every_screen() {
    std::vector<screen_case> all;
    for (const char* dir : {"ansi", "avatar"}) {
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(VELK_TESTDATA_DIR) / dir)) {
            if (f.path().extension() == ".png") continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            all.push_back({f.path().filename().string(), screen_part(s.str()),
                           std::string(dir) == "avatar" ? emulation::avatar : emulation::ansi});
        }
    }
    for (uint32_t seed = 1; seed <= 12; ++seed)
        all.push_back({"wrap art " + std::to_string(seed), test_support::wrap_art(seed)});
    return all;
}

// How the door is handed the screen: in pieces of these sizes, 0 for all of
// it at once, -1 for sizes drawn from 1 to 300.
std::vector<size_t> pieces(size_t total, int how, uint32_t seed) {
    std::vector<size_t> out;
    std::mt19937 rng(seed);
    for (size_t done = 0; done < total;) {
        size_t n = how == 0 ? total : how > 0 ? static_cast<size_t>(how)
                                              : std::uniform_int_distribution<size_t>(1, 300)(rng);
        n = std::min(n, total - done);
        out.push_back(n);
        done += n;
    }
    return out;
}

std::string differences(const test_support::pc_screen_model& m) {
    std::ostringstream d;
    int shown = 0;
    for (int row = 1; row <= platform::screen_rows; ++row)
        for (int col = 1; col <= platform::screen_cols; ++col) {
            const uint8_t ch = platform::cell_char(col - 1, row - 1), attr = platform::cell_attr(col - 1, row - 1);
            if (m.at(col, row).ch == ch && m.at(col, row).attr == attr) continue;
            if (shown++ < 8)
                d << "row " << row << " col " << col << ": local " << int{ch} << "/" << int{attr} << " caller's "
                  << int{m.at(col, row).ch} << "/" << int{m.at(col, row).attr} << "\n";
        }
    if (m.x() != platform::console.cur_x || m.y() != platform::console.cur_y)
        d << "cursor: local " << platform::console.cur_x << "," << platform::console.cur_y << " caller's " << m.x()
          << "," << m.y() << "\n";
    return shown > 8 ? d.str() + std::to_string(shown) + " cells differ\n" : d.str();
}

TEST(screen_model, EveryScreenInAnyPiecesAsTheCallersScreen) {
    const std::vector<screen_case> screens = every_screen();
    ASSERT_GT(screens.size(), 12u) << "no test screens in " << VELK_TESTDATA_DIR;
    for (const screen_case& sc : screens) {
        for (const int how : {0, 1, 7, 128, 129, -1}) {
            fresh_door(sc.e);
            test_support::pc_screen_model caller;
            size_t at = 0;
            for (const size_t n : pieces(sc.bytes.size(), how, static_cast<uint32_t>(sc.bytes.size()))) {
                term::write(std::string_view(sc.bytes).substr(at, n));
                at += n;
                caller.feed(sent());
            }
            term::term_restore_device();
            const std::string d = differences(caller);
            EXPECT_TRUE(d.empty()) << sc.name << " in pieces of " << how << "\n" << d;
        }
    }
}

// The same with the status bar's rows kept from the screen: art that scrolls
// scrolls the 23 rows above it on both.
TEST(screen_model, ScrollingAboveTheStatusBar) {
    for (uint32_t seed = 20; seed < 24; ++seed) {
        fresh_door(emulation::ansi);
        platform::crt_window(1, 1, platform::screen_cols, 23);
        test_support::pc_screen_model caller(23);
        term::write(test_support::wrap_art(seed));
        caller.feed(sent());
        term::term_restore_device();
        const std::string d = differences(caller);
        EXPECT_TRUE(d.empty()) << "wrap art " << seed << "\n" << d;
    }
}

}  // namespace
