// What the door shows the caller: text with display codes, colours, the
// cursor, clears, display files and the language file's prompts.
#include <velk/door.h>

#include <algorithm>
#include <cstdarg>

#include "bbs/language.h"
#include "common/text.h"
#include "term/code_stage.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/screen_ops.h"

namespace velk::kit {

void print(std::string_view text) { term::write(text); }
void print_line(std::string_view text) { term::write_line(text); }

void printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::optional<std::string> text = common::vformat(format, args);
    va_end(args);
    if (text && !text->empty()) term::write(*text);
}

std::string literal(std::string_view text) {
    // Control bytes would reach the caller's terminal as they are (ESC) or
    // run the BBS's codes (^F, ^K): none is text.
    std::string shown = term::term_literal(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}

stream& stream::operator<<(std::string_view s) {
    term::write(s);
    return *this;
}

stream& stream::operator<<(long long n) { return *this << std::to_string(n); }

stream& out() {
    static stream s;
    return s;
}

void set_colour(int foreground, int background) {
    if (foreground >= 0) term::term_set_foreground(static_cast<uint8_t>(std::min(foreground, 31)));
    if (background >= 0) term::term_set_background(static_cast<uint8_t>(std::min(background, 7)));
}

void move_to(int column, int row) {
    term::term_goto_xy(static_cast<uint8_t>(std::clamp(column, 1, 80)), static_cast<uint8_t>(std::clamp(row, 1, 25)));
}

int column() { return term::term_where_x(); }
int row() { return term::term_where_y(); }
void clear_screen() { term::term_clear_screen(); }
void clear_line() { term::term_clear_eol(); }

int show_file(std::string_view name, std::string_view stop_keys, bool pause) {
    switch (const uint8_t r = term::term_show_file(name, stop_keys, pause)) {
    case 0: return file_shown;
    case 1: return file_missing;
    case 2: return file_declined;
    default: return r;
    }
}

std::string prompt(int n) { return n < 0 || n > 0xFFFF ? std::string() : bbs::get_prompt(static_cast<uint16_t>(n)); }

}  // namespace velk::kit
