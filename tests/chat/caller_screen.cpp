/*
 * Turns the bytes sent to the caller into screens of 25 by 80 cells and compares them with the
 * local screen memory. render hands the bytes and the prefix lengths to an external emulator
 * through temporary files and parses what it prints. local_screen copies the local memory into the
 * same type, so that difference can go through both cell by cell.
 */
#include "caller_screen.h"

#include <cstdio>
#include <sstream>

#include "pc/screen.h"
#include "tests/support/files.h"

using namespace velk;

namespace chat_test {

std::optional<std::vector<screen>> render(const std::string& bytes, const std::vector<size_t>& cuts,
                                          bool avatar) {
    std::ostringstream cut_text;
    for (size_t c : cuts) cut_text << c << "\n";
    test_support::temp_dir tmp;
    test_support::write_file(tmp / "bytes", bytes);
    test_support::write_file(tmp / "cuts", cut_text.str());
    const test_support::command_output r =
        test_support::run_pyte_screen({"cuts", tmp / "bytes", tmp / "cuts", avatar ? "avatar" : "ansi"});
    if (r.status != 0) return std::nullopt;
    // Each screen is 25 lines of 80 cells "CC/AA": the CP437 character, the
    // PC attribute.
    std::vector<screen> screens(cuts.size());
    std::istringstream in(r.out);
    size_t n = 0;
    for (std::string line; n < cuts.size() * 25 && std::getline(in, line); ++n) {
        screen& s = screens[n / 25];
        for (int x = 0; x < 80; ++x) {
            unsigned ch = 0, attr = 0;
            // A cell takes six characters with its separator, so cell 10 starts at character 60.
            std::sscanf(line.c_str() + x * 6, "%2x/%2x", &ch, &attr);
            s[n % 25][x] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
        }
    }
    // Too few lines count as a failed run; otherwise the missing rows would pass for blank ones.
    if (n != cuts.size() * 25) return std::nullopt;
    return screens;
}

screen local_screen() {
    screen s;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) s[y][x] = {platform::cell_char(x, y), platform::cell_attr(x, y)};
    return s;
}

std::string difference(const screen& caller, const screen& local) {
    auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0; };
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 80; ++x) {
            cell c = caller[y][x], l = local[y][x];
            // Space and NUL look alike and show no foreground, so 0x07 and 0x0F match on a blank,
            // but 0x07 and 0x17 don't. For other characters 0x7F drops just the blink bit.
            bool same = blank(c.ch) && blank(l.ch) ? (c.attr & 0x70) == (l.attr & 0x70)
                                                   : c.ch == l.ch && (c.attr & 0x7F) == (l.attr & 0x7F);
            if (!same) {
                std::ostringstream o;
                o << "row " << y + 1 << " column " << x + 1 << ": caller '" << char(c.ch) << "' attr "
                  << int(c.attr) << ", local '" << char(l.ch) << "' attr " << int(l.attr);
                return o.str();
            }
        }
    return {};
}

}  // namespace chat_test
