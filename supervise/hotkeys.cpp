// The hot-key table the key poll dispatches extended local keys through.
#include "supervise/hotkeys.h"

#include <algorithm>
#include <iterator>

namespace velk::supervise {

void clear_hot_keys() { std::fill(std::begin(hot_key_table()), std::end(hot_key_table()), nullptr); }

}  // namespace velk::supervise
