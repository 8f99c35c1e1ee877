// The caller's screen as a real terminal emulator shows it: the bytes the
// door sent are fed to python3-pyte, and the local screen memory is
// compared with the result.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pyte_screen.h"

namespace chat_test {

struct cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};
using screen = std::array<std::array<cell, 80>, 25>;

using test_support::pyte_available;

// The caller's screen after each prefix of the bytes given by cuts (lengths
// into bytes), as an ANSI terminal of 80 x 25 shows it, or with avatar an
// AVATAR/0 terminal (the AVATAR commands run on the same emulator); nullopt
// when the emulator could not be run.
std::optional<std::vector<screen>> render(const std::string& bytes, const std::vector<size_t>& cuts,
                                          bool avatar = false);

// Rows 1 to 25 of the local screen memory.
screen local_screen();

// The first difference between rows 1 to 23 of the two screens (empty when
// they look the same). Blanks compare by background alone, and blink is
// left out: the emulator does not keep it.
std::string difference(const screen& caller, const screen& local);

}  // namespace chat_test
