// Display files in the caller's emulation (.AVT, .ANS, .ASC), stop keys and
// the more prompt.
#pragma once
#include <cstdint>
#include <string_view>

#include "term/stop_check.h"

namespace velk::term {

// 1: no form found; 2: the caller answered the more prompt with its second
// key; 0: shown to the end; otherwise the key that stopped it.
uint8_t term_show_file(std::string_view base_name, std::string_view stop, bool paging);

}  // namespace velk::term
