// Paging the sysop: the tune from the tune file or the built-in alarm,
// until a key answers or the paging time runs out.
#pragma once
#include <cstdint>
#include <string_view>

namespace chat {

uint8_t page_sysop(std::string_view sysop_keys, std::string_view caller_keys,
                   std::string_view tune_file);

}  // namespace chat
