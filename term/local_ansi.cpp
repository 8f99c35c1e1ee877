#include "term/local_ansi.h"

#include <algorithm>
#include <string_view>

#include "pc/screen.h"
#include "term/bytes.h"
#include "term/output.h"
#include "term/screen_ops.h"

namespace velk::term {

namespace {

enum class final_kind : uint8_t { none, up, down, right, left, move, erase, clear_eol, ins, del, attr, save, restore, ignore };

// What each byte does as the last byte of a sequence.
constexpr auto make_finals() {
    struct table {
        final_kind k[256] = {};
    } t;
    auto at = [&t](char ch) -> final_kind& { return t.k[static_cast<uint8_t>(ch)]; };
    at('A') = final_kind::up;
    at('B') = final_kind::down;
    at('C') = final_kind::right;
    at('D') = final_kind::left;
    at('H') = at('f') = final_kind::move;
    at('J') = final_kind::erase;
    at('K') = final_kind::clear_eol;
    at('L') = final_kind::ins;
    at('M') = final_kind::del;
    at('m') = final_kind::attr;
    at('s') = final_kind::save;
    at('u') = final_kind::restore;
    at('n') = at('R') = at('P') = at('h') = at('l') = at('@') = final_kind::ignore;
    return t;
}
constexpr auto finals = make_finals();

int p1_or(int dflt) { return ansi().count == 0 ? dflt : ansi().param[1]; }

// What SGR parameter p does to attribute a. 25 (blink off) gives the
// foreground back to the caller's own colour, which colour_masks.own takes.
constexpr uint8_t colour_rule(uint8_t a, uint8_t p) {
    switch (p) {
    case 0: return 0x07;
    case 1: return with_intensity(a, true);
    case 2:
    case 22: return with_intensity(a, false);
    case 4: return with_foreground(a, 1);
    case 5: return static_cast<uint8_t>(a | 0x80);
    case 7: return with_background(with_foreground(a, 0), 7);
    case 8: return with_background(with_foreground(a, 0), 0);
    case 24: return with_foreground(a, 7);
    case 25: return with_foreground(a, 0);
    case 27: return with_background(with_foreground(a, 7), 0);
    default:
        if (p >= 30 && p <= 37) return static_cast<uint8_t>((a & 0xF8) | platform::ansi_colour[p - 30]);
        if (p >= 40 && p <= 47) return with_background(a, platform::ansi_colour[p - 40]);
        return a;
    }
}

// Each rule keeps some bits of the attribute and sets others, (a & keep) |
// set, and 25 takes the caller's foreground besides: a whole sequence of
// them comes to one colour_change.
struct colour_masks {
    uint8_t keep[256], set[256], own[256];
};
constexpr colour_masks make_colour_masks() {
    colour_masks m{};
    for (int p = 0; p < 256; ++p) {
        m.keep[p] = colour_rule(0xFF, static_cast<uint8_t>(p));
        m.set[p] = colour_rule(0, static_cast<uint8_t>(p));
        m.own[p] = p == 25 ? 0x0F : 0;
    }
    return m;
}
constexpr colour_masks colour_effect = make_colour_masks();

void then(colour_change& c, uint8_t p) {
    const uint8_t keep = colour_effect.keep[p];
    c.keep &= keep;
    c.set = static_cast<uint8_t>((c.set & keep) | colour_effect.set[p]);
    c.own = static_cast<uint8_t>((c.own & keep) | colour_effect.own[p]);
}

uint8_t applied(const colour_change& c, uint8_t a) {
    return static_cast<uint8_t>((a & c.keep) | c.set | (screen().caller_attr & c.own));
}

void take_attribute(uint8_t a) {
    set_current_attribute(a);
    // The caller's terminal got the same sequence.
    screen().caller_attr = a;
}

void set_attributes() {
    const ansi_state& s = ansi();
    colour_change c;
    if (s.count == 0) then(c, 0);
    for (int i = 1; i <= std::min<int>(s.count, ansi_max_params); ++i) then(c, s.param[i]);
    take_attribute(applied(c, current_attribute()));
}

void act(final_kind k) {
    const auto x = [] { return platform::crt_where_x(); };
    const auto y = [] { return platform::crt_where_y(); };
    // The console leaves the cursor where it is for a move out of the window.
    switch (k) {
    case final_kind::up: {
        const int n = p1_or(1);
        if (n < y()) platform::crt_goto_xy(x(), y() - n);
        break;
    }
    case final_kind::down: platform::crt_goto_xy(x(), y() + p1_or(1)); break;
    case final_kind::right: platform::crt_goto_xy(x() + p1_or(1), y()); break;
    case final_kind::left: {
        const int n = p1_or(1);
        if (n < x()) platform::crt_goto_xy(x() - n, y());
        break;
    }
    case final_kind::move: {
        const int row = ansi().count >= 1 && ansi().param[1] ? ansi().param[1] : 1;
        const int col = ansi().count >= 2 && ansi().param[2] ? ansi().param[2] : 1;
        platform::crt_goto_xy(col, row);
        break;
    }
    case final_kind::erase:
        if (ansi().count >= 1 && ansi().param[1] == 2) platform::crt_clr_scr();
        break;
    case final_kind::clear_eol: platform::crt_clr_eol(); break;
    case final_kind::ins:
    case final_kind::del: {
        const int window_rows = platform::console.win_y2 - platform::console.win_y1 + 1;
        const int n = std::min(p1_or(1), window_rows);
        for (int i = 0; i < n; ++i) k == final_kind::ins ? platform::crt_ins_line() : platform::crt_del_line();
        break;
    }
    case final_kind::attr: set_attributes(); break;
    case final_kind::save:
        ansi().saved_x = static_cast<uint8_t>(x());
        ansi().saved_y = static_cast<uint8_t>(y());
        break;
    case final_kind::restore: platform::crt_goto_xy(ansi().saved_x, ansi().saved_y); break;
    case final_kind::none:
    case final_kind::ignore: break;
    }
}

}  // namespace

void local_put(uint8_t c) {
    if (screen().avatar_insert && c != 7 && c != 8 && c != 9 && c != 10 && c != 13 && c != 27) {
        const int row = platform::console.cur_y - 1;
        for (int col = platform::screen_cols - 1; col >= platform::console.cur_x; --col)
            platform::put_cell(col, row, platform::cell_char(col - 1, row), platform::cell_attr(col - 1, row));
    }
    const char ch = static_cast<char>(c);
    local_write(std::string_view(&ch, 1));
}

namespace {

void start_sequence() {
    ansi().in_sequence = true;
    ansi().private_seq = false;
    ansi().after_escape = true;
    ansi().count = 0;
}

// Control strings (device control, operating system commands and the like)
// carry fonts and palettes for other terminals; the caller's terminal takes
// them whole up to their terminator, so they must not show here as text.
bool string_byte(uint8_t b) {
    if (ansi().string_escape) {
        ansi().string_escape = false;
        ansi().in_string = false;
        if (b == '\\') return true;  // the string terminator
        start_sequence();         // an ESC inside the string begins a new sequence
        return false;
    }
    if (b == 27) ansi().string_escape = true;
    else if (b == 7 || b == 24 || b == 26) ansi().in_string = false;
    return true;
}

// The bytes of w that are not digits or semicolons, the bytes of a plain
// sequence's numbers (marked as the word tests mark them).
constexpr uint64_t beyond_numbers(uint64_t w) {
    using namespace words;
    return ~(at_least(w, '0') & ~at_least(w, ';' + 1) & ~equal(w, ':')) & highs;
}

// The same a byte at a time: one lookup a byte.
constexpr auto make_parameter_bytes() {
    struct table {
        bool is[256] = {};
    } t;
    for (int c = 0; c < 256; ++c) t.is[c] = (beyond_numbers(static_cast<uint64_t>(c)) & 0x80) == 0;
    return t;
}
constexpr auto parameter_bytes = make_parameter_bytes();

// How many of the 16 bytes at p are digits and semicolons before any other
// byte: a fixed number of steps, with nothing a branch would have to guess.
size_t numbers_in_16(const uint8_t* p) {
    const size_t first = words::first_marked(beyond_numbers(load_word(p)));
    return first < 8 ? first : 8 + words::first_marked(beyond_numbers(load_word(p + 8)));
}

// The numbers of a colour sequence, n bytes of digits and semicolons at p;
// false for a number past 255 or too many numbers.
bool read_colours(const uint8_t* p, size_t n, colour_change& c) {
    unsigned v = 0, numbers = 1;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
            then(c, static_cast<uint8_t>(v));
            v = 0;
            if (++numbers > ansi_max_params) return false;
        } else if ((v = v * 10 + (p[i] - '0')) > 255) {
            return false;
        }
    }
    then(c, static_cast<uint8_t>(v));
    return true;
}

// The numbers of ESC [ ... m, n bytes at p with at least `readable` bytes
// there to look at, carried out as byte by byte they would be; false (and
// nothing done) for a number past 255 or too many numbers.
bool whole_colours(const uint8_t* p, size_t n, size_t readable) {
    static_assert(known_colours_slots <= 256 && (known_colours_slots & (known_colours_slots - 1)) == 0);
    colour_change c;
    if (n <= 16 && readable >= 16) {
        const auto first = [](size_t k) { return k >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1; };
        const uint64_t w0 = load_word(p) & first(n), w1 = n > 8 ? load_word(p + 8) & first(n - 8) : 0;
        const uint64_t mixed = (w0 ^ (w1 * 0x9E3779B97F4A7C15)) * 0x9E3779B97F4A7C15;
        known_colours& k = ansi().known[mixed >> 56 & (known_colours_slots - 1)];
        if (k.len == n && k.numbers[0] == w0 && k.numbers[1] == w1) {
            c = k.change;
        } else {
            if (!read_colours(p, n, c)) return false;
            k = {{w0, w1}, static_cast<uint8_t>(n), c};
        }
    } else if (!read_colours(p, n, c)) {
        return false;
    }
    take_attribute(applied(c, current_attribute()));
    return true;
}

// The numbers of any other sequence, n bytes at p, into the state as byte by
// byte they would be; false for a number past 255 or too many numbers.
bool whole_parameters(const uint8_t* p, size_t n) {
    ansi_state& a = ansi();
    uint8_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (count == 0) a.param[count = 1] = 0;
        if (p[i] == ';') {
            if (count == ansi_max_params) return false;
            a.param[++count] = 0;
        } else {
            const int v = a.param[count] * 10 + (p[i] - '0');
            if (v > 255) return false;
            a.param[count] = static_cast<uint8_t>(v);
        }
    }
    a.count = count;
    return true;
}

// A whole ESC [ n;n... final at p, carried out at once as byte by byte it
// would be; 0 (and nothing done) for anything less plain: a sequence cut off
// at the end, private or intermediate bytes, a number past 255, too many
// numbers. Only when no sequence or string is under way.
size_t whole_sequence(const uint8_t* p, size_t n) {
    if (n < 3 || p[0] != 27 || p[1] != '[') return 0;
    size_t f = n >= 18 ? 2 + numbers_in_16(p + 2) : 2;
    while (f < n && parameter_bytes.is[p[f]]) ++f;  // past 16 numbers' bytes, or near the end
    if (f == n || p[f] < 0x40 || p[f] > 0x7E || p[f] == '[') return 0;
    if (p[f] == 'm') {
        if (!whole_colours(p + 2, f - 2, n - 2)) return 0;
    } else {
        if (!whole_parameters(p + 2, f - 2)) return 0;
        act(finals.k[p[f]]);
    }
    ansi().in_sequence = ansi().private_seq = ansi().after_escape = false;
    return f + 1;
}

}  // namespace

void term_local_ansi_run(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n;) {
        const bool idle = !ansi().in_sequence && !ansi().in_string;
        if (idle && !screen().avatar_insert && p[i] != 27) {
            i += local_run_text(p + i, n - i);  // up to the next ESC
            if (i == n) break;
        }
        const size_t whole = idle ? whole_sequence(p + i, n - i) : 0;
        if (whole > 0) i += whole;
        else term_local_ansi(p[i++]);
    }
}

void term_local_ansi(uint8_t b) {
    if (ansi().in_string && string_byte(b)) return;
    if (b == 27) {
        start_sequence();
        return;
    }
    if (!ansi().in_sequence) {
        local_put(b);
        return;
    }
    const bool first = ansi().after_escape;
    ansi().after_escape = false;
    if (first && (b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_')) {
        ansi().in_sequence = false;
        ansi().in_string = true;
        return;
    }
    if (b == '[') {
        ansi().count = 0;
        ansi().private_seq = false;
        return;
    }
    if (b >= '0' && b <= '9') {
        if (ansi().count == 0) {
            ansi().count = 1;
            ansi().param[1] = 0;
        }
        if (ansi().count <= ansi_max_params) {
            const int v = ansi().param[ansi().count] * 10 + (b - '0');
            if (v > 255) {
                // Too large a number ends a sequence silently; in another
                // terminal's sequence (ESC[?1000h) it is only not kept.
                if (!ansi().private_seq) ansi().in_sequence = false;
                return;
            }
            ansi().param[ansi().count] = static_cast<uint8_t>(v);
        }
        return;
    }
    if (b == ';') {
        if (ansi().count == 0) {
            ansi().count = 1;
            ansi().param[1] = 0;
        }
        // Parameters past the hundredth are read but not kept.
        if (ansi().count <= ansi_max_params) {
            ++ansi().count;
            if (ansi().count <= ansi_max_params) ansi().param[ansi().count] = 0;
        }
        return;
    }
    // Private markers (ESC[?25l, ESC[=1n) and intermediate bytes (ESC[0 D)
    // belong to sequences of other terminals: they are read to their final
    // byte, so their parameters do not show as text, and do nothing here.
    if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) {
        ansi().private_seq = true;
        return;
    }
    ansi().in_sequence = false;
    if (!ansi().private_seq) act(finals.k[b]);
}

}  // namespace velk::term
