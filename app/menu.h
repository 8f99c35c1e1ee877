// The door's own program: the start-up sequence, the credits, the main menu
// and the way back to the BBS.
#pragma once
#include <velk/door.h>

#include <string>

namespace velk::app {

struct program_state {
    std::string version;
};

program_state& program();

// What the kit is told of this door: its name, version, activity text and
// --help's own lines.
const kit::door_info& door_info();

// The whole program on a machine set up for the call: the kit's start, then
// the door's own; ends only by halting.
void main_program();
void main_menu();
[[noreturn]] void quit_screen();

}  // namespace velk::app
