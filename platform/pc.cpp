// The one record of device slots.
#include "platform/pc.h"

namespace platform {

pc_slots pc;

}  // namespace platform
