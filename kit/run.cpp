// The door's whole run: the command line, the machine, the call's start and
// its exit procedure around the door's own program.
#include "kit/run.h"

#include <optional>

#include "bbs/log.h"
#include "console/posix_pc.h"
#include "door/session.h"
#include "kit/command_line.h"
#include "kit/state.h"
#include "pc/halt.h"
#include "posix/serial_line.h"

namespace velk::kit {

namespace {

// What run_program runs: it takes a plain function, and there is one door
// program in a process.
struct door_program {
    const door_info* door = nullptr;
    const std::function<void(const options_given&)>* body = nullptr;
    const options_given* own = nullptr;
};
door_program running;

void run_body() {
    start(*running.door);
    (*running.body)(*running.own);
}

}  // namespace

std::optional<int> prepare(int argc, char** argv, const door_info& door, options_given& own) {
    // Before the machine is set up: the options say which terminal is the
    // sysop's and which line the caller's.
    if (const auto code = take_command_line(argc, argv, door, own)) return code;
    platform::use_posix_pc();
    platform::use_posix_serial();
    platform::set_exit_proc(velk::door::door_exit);
    return std::nullopt;
}

int run(int argc, char** argv, const door_info& door, const std::function<void(const options_given&)>& body) {
    // Everything of the call lives here, until the exit procedure has run.
    std::optional<call> own_call;
    if (!call_served()) own_call.emplace();
    options_given own;
    if (const auto code = prepare(argc, argv, door, own)) return *code;
    running = {&door, &body, &own};
    return platform::run_program(run_body);
}

void start(const door_info& door) {
    if (state().started) return;
    state().started = true;
    state().door = door;
    velk::door::door_startup();
    bbs::set_activity(door.activity.empty() ? "User is in " + door.name : door.activity);
}

void end(int code) { platform::halt(code); }

}  // namespace velk::kit
