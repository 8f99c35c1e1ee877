#include "term/display_codes.h"

#include <algorithm>

#include "common/text.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

namespace velk::term {

namespace {

// A number of a display code: absolute, or relative to base when it begins
// with a sign; a result below 1 becomes 1, and anything past the screen is
// brought back within a byte (the screen operations clamp it further).
uint8_t position(std::string_view arg, int base) {
    long v = common::text_to_int(arg);
    if (!arg.empty() && (arg[0] == '+' || arg[0] == '-')) v += base;
    return static_cast<uint8_t>(std::clamp<long>(v, 1, 255));
}

}  // namespace

void run_display_code(char letter, std::string_view arg) {
    const int32_t n = common::text_to_int(arg);
    switch (letter) {
    case 'A':
        if (colour_caller()) {
            set_current_attribute(static_cast<uint8_t>(n));
            term_sync_attribute();
        }
        break;
    case 'B': term_set_background(static_cast<uint8_t>(n)); break;
    case 'F': term_set_foreground(static_cast<uint8_t>(n)); break;
    case 'H': term_high_intensity(); break;
    case 'L': term_low_intensity(); break;
    case 'X': term_goto_xy(position(arg, term_where_x()), term_where_y()); break;
    case 'Y': term_goto_xy(term_where_x(), position(arg, term_where_y())); break;
    case 'G':
    case 'D': {
        // Without the comma the code has no second value and does nothing.
        const size_t comma = arg.find(',');
        if (comma == std::string_view::npos) break;
        const std::string_view first = arg.substr(0, comma), second = arg.substr(comma + 1);
        if (letter == 'G') {
            term_goto_xy(position(first, term_where_x()), position(second, term_where_y()));
        } else {
            const int32_t count = std::clamp<int32_t>(common::text_to_int(second), 0, 255);
            term_repeat_char(static_cast<uint8_t>(common::text_to_int(first)), static_cast<uint8_t>(count));
        }
        break;
    }
    default: break;  // C centres at the start of a write; nothing here
    }
}

}  // namespace velk::term
