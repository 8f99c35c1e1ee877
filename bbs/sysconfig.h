// The BBS's configuration: CONFIG.RA, LIMITS.CTL.
#pragma once
#include <cstdint>

namespace velk::bbs {

void read_config();
void apply_limits(uint16_t level);

}  // namespace velk::bbs
