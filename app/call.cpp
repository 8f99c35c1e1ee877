#include "app/call.h"

#include <cstdio>
#include <cstdlib>

namespace velk::app {

namespace {

call* newest = nullptr;

call& served() {
    // A fault of the program, never of a caller: said, and the program stops.
    if (newest == nullptr) {
        std::fputs("velk: the door's records were asked for outside a call\n", stderr);
        std::abort();
    }
    return *newest;
}

}  // namespace

call::call() : older_(newest) { newest = this; }

call::~call() {
    if (newest == this) newest = older_;
}

program_state& program() { return served().program; }
settings_record& settings() { return served().settings; }
drive_choice& chosen_drive() { return served().drive; }

}  // namespace velk::app
