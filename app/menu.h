// The door's own program: the start-up sequence, the credits, the main menu
// and the way back to the BBS.
#pragma once
#include <string>

namespace app {

struct program_state {
    std::string version;
};

extern program_state program;

// The main program handed to platform::run_program; ends only by halting.
void main_program();
void main_menu();
[[noreturn]] void quit_screen();

}  // namespace app
