/*
 * Ties a whole_call to the lifetime of a call object, and gives the version the library was built
 * with.
 */
#include <velk/door.h>

#include "kit/state.h"

namespace velk::kit {

struct call::records : whole_call {};

call::call() : records_(std::make_unique<records>()) {}
call::~call() = default;

const char* version() { return VELK_KIT_VERSION_STRING; }
int version_number() { return VELK_KIT_VERSION; }

}  // namespace velk::kit
