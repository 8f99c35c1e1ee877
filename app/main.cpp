#include "app/menu.h"
#include "door/session.h"
#include "platform/halt.h"
#include "platform/pc.h"

int main() {
    platform::use_posix_pc();
    platform::use_posix_serial();
    platform::set_exit_proc(door::door_exit);
    return platform::run_program(app::main_program);
}
