// The status line's writer: characters straight into the local screen memory,
// never to the caller, and the cursor stays where it is.
#include "common/text.h"

#include <algorithm>

#include "pc/halt.h"
#include "pc/screen.h"

namespace velk::common {

void screen_write_at(int col, int row, std::string_view s) {
    s = s.substr(0, platform::screen_cols);
    // A row outside the screen is a bug in the caller, not something to paint
    // over whatever memory follows the screen.
    if (row > platform::screen_rows - 1 || row < 0) platform::run_error(255);
    // Characters left or right of the screen are dropped, not wrapped onto
    // the neighbouring row.
    if (col < 0) {
        s = s.substr(std::min(s.size(), static_cast<size_t>(-static_cast<int64_t>(col))));
        col = 0;
    }
    if (col >= platform::screen_cols) return;
    s = s.substr(0, static_cast<size_t>(platform::screen_cols - col));
    uint8_t* cell = platform::console.mem + row * platform::screen_cols * 2 + col * 2;
    for (char c : s) {
        *cell++ = static_cast<uint8_t>(c);
        *cell++ = platform::console.attr;
    }
}

}  // namespace velk::common
