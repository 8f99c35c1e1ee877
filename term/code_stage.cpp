#include "term/code_stage.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"
#include "term/control_codes.h"
#include "term/screen_ops.h"

namespace velk::term {

namespace {

enum : uint8_t { cls_other = 0, cls_arg = 1, cls_colon = 2, cls_letter = 4, cls_quote = 8 };

// Character classes of the display-code grammar.
constexpr auto make_classes() {
    struct table {
        uint8_t c[256] = {};
    } t;
    auto at = [&t](char ch) -> uint8_t& { return t.c[static_cast<uint8_t>(ch)]; };
    for (int d = '0'; d <= '9'; ++d) t.c[d] = cls_arg;
    at('+') = at(',') = at('-') = cls_arg;
    at(':') = cls_colon;
    for (char l : std::string_view("ABCDFGHLXY")) {
        t.c[static_cast<uint8_t>(l)] = cls_letter;
        t.c[static_cast<uint8_t>(l + ('a' - 'A'))] = cls_letter;
    }
    at('`') = cls_quote;
    return t;
}
constexpr auto classes = make_classes();

// A number of a display code: absolute, or relative to base when it begins
// with a sign; a result below 1 becomes 1, and anything past the screen is
// brought back within a byte (the screen operations clamp it further).
uint8_t position(std::string_view arg, int base) {
    long v = common::text_to_int(arg);
    if (!arg.empty() && (arg[0] == '+' || arg[0] == '-')) v += base;
    return static_cast<uint8_t>(std::clamp<long>(v, 1, 255));
}

void execute(std::string_view arg, char letter) {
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

void give_out_pending(stage_out& out) {
    out.put(std::string_view(code().pending, code().len));
    code().len = 0;
}

}  // namespace

bool display_code_part(uint8_t c) { return (classes.c[c] & (cls_arg | cls_letter)) != 0; }

bool code_idle() { return code().len == 0 && control_idle(); }

bool code_acts_on(uint8_t b) { return b == '`' || !control_passes(b); }

void code_stage(uint8_t b, stage_out& out) {
    if (control_take(b, out)) return;
    if (code().len == 0) {
        if (b == '`') {
            code().pending[0] = '`';
            code().len = 1;
        } else {
            control_byte(b, out);
        }
        return;
    }
    const uint8_t cls = classes.c[b];
    if (cls == cls_other || code().len == display_code_max) {
        // Not a code after all (or longer than any code): shown as typed.
        give_out_pending(out);
        out.put(b);
        return;
    }
    code().pending[code().len++] = static_cast<char>(b);
    if (code().len == 2 && cls != cls_letter) {
        if (b == '`') {
            code().len = 0;
            out.put('`');
        } else {
            give_out_pending(out);
        }
        return;
    }
    if (code().len > 2 && (cls & (cls_arg | cls_colon)) == 0) {
        give_out_pending(out);
        return;
    }
    if (cls == cls_colon) {
        const char letter = static_cast<char>(common::upper_char(static_cast<uint8_t>(code().pending[1])));
        char arg[display_code_max];
        const size_t arg_len = code().len - 3u;
        std::copy(code().pending + 2, code().pending + 2 + arg_len, arg);
        code().len = 0;  // the code may write output, which must find none pending
        execute(std::string_view(arg, arg_len), letter);
    }
}

std::string term_expand_byte(uint8_t b) {
    stage_out out;
    code_stage(b, out);
    return std::string(out.view());
}

std::string term_literal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        if (c == '`') out += c;
    }
    return out;
}

}  // namespace velk::term
