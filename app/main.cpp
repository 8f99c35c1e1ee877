#include "app/call.h"
#include "app/menu.h"
#include "door/session.h"
#include "platform/halt.h"
#include "platform/pc.h"

using namespace velk;

int main() {
    platform::use_posix_pc();
    platform::use_posix_serial();
    // Everything of this call lives here, until the exit procedure has run.
    app::call call;
    platform::set_exit_proc(door::door_exit);
    return platform::run_program(app::main_program);
}
