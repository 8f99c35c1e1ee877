// Keys and lines from either keyboard, every wait supervised.
#include <velk/door.h>

#include <algorithm>

#include "link/link.h"
#include "supervise/keys.h"
#include "term/output.h"

namespace velk::kit {

namespace {

// Rows of the PC keyboard; a letter's scan code is its row's start in alt_rows_start plus its
// place in the row.
constexpr std::string_view alt_letters[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr int alt_rows_start[] = {16, 30, 44};

// The second byte of an extended key goes with its first.
int take_key() {
    const uint8_t c = supervise::key_get();
    return c != 0 ? c : key_extended + supervise::key_get();
}

}  // namespace

// For 's', row 1 starts at 30 and S is at place 1, so the result is key_extended + 31. Anything
// but a letter gives 0, which hot_key ignores.
int key_alt(char letter) {
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
    for (size_t r = 0; r < std::size(alt_letters); ++r)
        if (const size_t at = alt_letters[r].find(upper); upper != 0 && at != std::string_view::npos)
            return key_extended + alt_rows_start[r] + static_cast<int>(at);
    return 0;
}

int get_key(std::string_view allowed) {
    if (allowed.empty()) return take_key();
    return supervise::key_get_from(allowed);
}

// Each sleep is bounded by ms_until_due, so key_poll runs again on time even when nobody types.
void wait_for_key() {
    while (!supervise::key_poll()) link::link_give_slice(supervise::ms_until_due());
}

void put_back_key(int k) {
    if (k >= key_extended) {
        // The code goes back before the zero because take_key must meet the zero first to know the
        // key is extended.
        supervise::key_put_back(static_cast<uint8_t>(k - key_extended));
        supervise::key_put_back(0);
    } else if (k > 0) {
        supervise::key_put_back(static_cast<uint8_t>(k));
    }
}

std::string input_line(std::size_t max_length, std::string_view allowed, bool masked) {
    max_length = std::min(max_length, term::read_line_room);
    std::string line;
    for (;;) {
        const int k = take_key();
        if (k == key_backspace) {
            if (!line.empty()) {
                // One cell is wiped for each byte dropped; a doubled backquote also fills just
                // one.
                line.pop_back();
                term::write("\b \b");
            }
        } else if (k == key_enter) {
            term::write("\r\n");
            supervise::key_poll();
            // Extended keys are kept out here, as the cast to char would turn them into ordinary
            // characters. Once the line is full, further characters are ignored without an echo.
            return line;
        } else if (k >= 32 && k < key_extended && line.size() < max_length &&
                   (allowed.empty() || allowed.find(static_cast<char>(k)) != std::string_view::npos)) {
            const char c = static_cast<char>(k);
            // A backquote is doubled so the code stage shows it once.
            term::write(masked ? std::string_view("*") : c == '`' ? std::string_view("``") : std::string_view(&c, 1));
            // The line keeps the typed character itself, never the star or the doubled backquote.
            line.push_back(c);
        }
    }
}

bool yes_no(bool default_yes) {
    const uint8_t k = supervise::key_get_from("YyNn\r");
    const bool yes = k == '\r' ? default_yes : k == 'Y' || k == 'y';
    term::write_line(yes ? "Yes" : "No");
    return yes;
}

void pause() {
    term::write("Press Enter to go on ");
    supervise::key_get_from("\r");
    term::write("\r\n");
}

// Without the clamp the cast would wrap: 70000 would wait 4464 ms instead of 65535.
void wait(int milliseconds) { supervise::supervised_delay(static_cast<uint16_t>(std::clamp(milliseconds, 0, 0xFFFF))); }

}  // namespace velk::kit
