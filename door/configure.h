// The BBS's bearings at start-up: the local screen, the system directory
// (setting RA) and CONFIG.RA.
#pragma once

namespace velk::door {

void configure_system();

}  // namespace velk::door
