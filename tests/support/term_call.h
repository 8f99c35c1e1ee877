// A door on the simulated PC with the output device installed and every
// pipeline stage fresh, for the terminal tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <string_view>

#include "bbs/records.h"
#include "link/link.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "supervise/call.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/avatar_stage.h"
#include "term/code_stage.h"
#include "term/control_codes.h"
#include "term/local_ansi.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/sending.h"
#include "term/terminal.h"
#include "tests/support/fresh_call.h"

using namespace velk;

namespace velk_test {

enum class emulation { plain, ansi, avatar };

inline void fresh_door(emulation e) {
    platform::sim_install();
    fresh_call<supervise::call>();
    platform::crt_reset();
    term::terminal().ansi = e != emulation::plain;
    term::terminal().avatar = e == emulation::avatar;
    bbs::session().d.TimeLeft = 120;
    term::terminal().screen_length = 24;
    term::term_install_device();
    link::link_set_port(0);
    link::link_open();
    term::screen().door_active = true;
    platform::sim_take_sent();
}

// Text of a screen row (1-based), trailing blanks removed.
inline std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols; ++c) s.push_back(static_cast<char>(platform::cell_char(c, row - 1)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A directory of this test process alone: the tests run in parallel.
inline std::filesystem::path scratch_dir(const std::string& name) {
    const std::filesystem::path p =
        std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
}

inline std::string sent() { return platform::sim_take_sent(); }

struct term_test : ::testing::Test {
    void SetUp() override { fresh_door(emulation::ansi); }
    void TearDown() override { term::term_restore_device(); }
};

}  // namespace velk_test
