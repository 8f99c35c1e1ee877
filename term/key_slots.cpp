#include "term/key_slots.h"

namespace velk::term {

key_slots keys_above;

}  // namespace velk::term
