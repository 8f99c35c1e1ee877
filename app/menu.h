// The door's own program: the start-up sequence, the credits, the main menu
// and the way back to the BBS.
#pragma once
#include <string>

#include "common/served.h"

namespace velk::app {

struct program_state {
    std::string version;
};

inline program_state& program() { return common::served<program_state>(); }

// The main program handed to platform::run_program; ends only by halting.
void main_program();
void main_menu();
[[noreturn]] void quit_screen();

}  // namespace velk::app
