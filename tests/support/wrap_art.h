// Screens in the manner of scene art that leans on the PC's wrap: a colour
// change every one to three characters, rows of exactly 80 characters,
// lines that begin with ESC[A ESC[79C to write the last column of the row
// above, the cursor saved, moved and put back, and more rows than the
// screen holds. The same seed gives the same screen.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace test_support {

inline std::string wrap_art(uint32_t seed, int lines = 40) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static constexpr uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE, 0xF9, ' ', 'x', '#'};
    std::string s = "\x1b[0m";
    int until_colour = 0;
    const auto colour = [&] {
        switch (pick(0, 6)) {
        case 0: s += "\x1b[0m"; break;
        case 1: s += "\x1b[1m"; break;
        case 2: s += "\x1b[" + std::to_string(pick(30, 37)) + "m"; break;
        case 3: s += "\x1b[" + std::to_string(pick(40, 47)) + "m"; break;
        case 4: s += "\x1b[0;" + std::to_string(pick(30, 37)) + "m"; break;
        case 5: s += "\x1b[" + std::to_string(pick(0, 1)) + ";" + std::to_string(pick(30, 37)) + ";" +
                     std::to_string(pick(40, 47)) + "m";
            break;
        default: s += pick(0, 1) ? "\x1b[5m" : "\x1b[25m"; break;
        }
    };
    const auto text = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (--until_colour <= 0) {
                colour();
                until_colour = pick(1, 3);
            }
            s += static_cast<char>(glyphs[pick(0, sizeof glyphs - 1)]);
        }
    };
    for (int line = 0; line < lines; ++line) {
        switch (pick(0, 5)) {
        case 0:  // a full row: the cursor wraps by itself
            text(80);
            break;
        case 1:  // the last column of the row above, then on along this row
            s += "\x1b[A\x1b[79C";
            text(1 + pick(0, 60));
            s += "\r\n";
            break;
        case 2:  // a detour: saved, drawn elsewhere, put back
            text(pick(5, 40));
            s += "\x1b[s\x1b[" + std::to_string(pick(1, 25)) + ";" + std::to_string(pick(1, 80)) + "H";
            text(pick(1, 12));
            s += "\x1b[u";
            text(pick(1, 20));
            s += "\r\n";
            break;
        case 3:  // a gap, then the rest of the row
            text(pick(1, 30));
            s += "\x1b[" + std::to_string(pick(1, 20)) + "C";
            text(pick(1, 25));
            s += "\r\n";
            break;
        default:
            text(pick(0, 79));
            s += "\r\n";
            break;
        }
    }
    return s + "\x1b[0m";
}

}  // namespace test_support
