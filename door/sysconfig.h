// The BBS's configuration: system directory, CONFIG.RA, LIMITS.CTL.
#pragma once
#include <cstdint>

namespace door {

void configure_system();
void read_config();
void apply_limits(uint16_t level);

}  // namespace door
