// The door's run as the C calls take it apart: the command line and the
// machine first, then the start and the door's own calls one by one.
#pragma once
#include <velk/door.h>

#include <optional>

namespace velk::kit {

// Takes the command line and sets up the machine; the exit code when the
// program ends here (help, version, a mistake).
std::optional<int> prepare(int argc, char** argv, const door_info& door, options_given& own);

}  // namespace velk::kit
