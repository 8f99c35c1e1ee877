/*
 * Defines the door's two shared global records, both value-initialised at start.
 */
#include "door/records.h"

namespace door {

session_record session{};
system_config config{};

}  // namespace door
