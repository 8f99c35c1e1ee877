// The one record of device slots.
#include "pc/pc.h"

namespace velk::platform {

pc_slots pc;

}  // namespace velk::platform
