#include "term/key_slots.h"

namespace term {

key_slots keys_above;

}  // namespace term
