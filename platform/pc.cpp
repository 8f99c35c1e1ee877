// The one record of device slots.
#include "platform/pc.h"

namespace velk::platform {

pc_slots pc;

}  // namespace velk::platform
