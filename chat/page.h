// Paging the sysop: the tune from the tune file or the built-in alarm,
// until a key answers or the paging time runs out.
#pragma once
#include <cstdint>
#include <string_view>

namespace velk::chat {

uint8_t page_sysop(std::string_view sysop_keys, std::string_view caller_keys,
                   std::string_view tune_file);

// One line of a tune file as the page plays it.
enum class tune_kind { tone, wait, skipped };

struct tune_step {
    tune_kind kind = tune_kind::skipped;
    uint16_t frequency = 0;     // hertz, tones only
    uint16_t duration = 0;      // hundredths of a second
};

tune_step parse_tune_line(std::string_view line);

}  // namespace velk::chat
