#include "app/call.h"
#include "app/command_line.h"
#include "app/menu.h"
#include "console/posix_pc.h"
#include "door/session.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "posix/serial_line.h"

using namespace velk;

int main(int argc, char** argv) {
    // Everything of this call lives here, until the exit procedure has run.
    app::call call;
    // Before the machine is set up: the options say which terminal is the
    // sysop's and which line the caller's.
    if (const auto code = app::take_command_line(argc, argv)) return *code;
    platform::use_posix_pc();
    platform::use_posix_serial();
    platform::set_exit_proc(door::door_exit);
    return platform::run_program(app::main_program);
}
