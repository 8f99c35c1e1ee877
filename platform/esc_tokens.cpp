/*
 * Splits a stream into text and escape sequences a byte at a time, under the screen or the key
 * grammar named in the tokens. esc_feed reads each byte in the light of t.phase, so a sequence may
 * be split between calls at any point. The answer more means it is unfinished; once it has ended,
 * its final byte, marker, intermediate and parameters stay readable until the next ESC.
 * esc_plain_csi and esc_take_numbers are a shorter way through sequences that hold only numbers
 * and lie whole in memory.
 */
#include "platform/esc_tokens.h"

#include "platform/byte_words.h"

namespace velk::platform {

namespace {

constexpr uint8_t esc = 27;

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }
bool is_marker(uint8_t b) { return b >= 0x3C && b <= 0x3F; }
bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool opens_string(uint8_t b) { return b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_'; }

// Old values stay in param, but a count of 0 puts them out of use, and each parameter is set to 0
// as it is opened.
void open_parameters(esc_tokens& t, esc_phase phase) {
    t.phase = phase;
    t.count = 0;
    t.marker = t.intermediate = 0;
}

esc_event ended(esc_tokens& t, uint8_t b, esc_event e) {
    t.phase = esc_phase::ground;
    t.final = b;
    return e;
}

// A digit of the current parameter. A number that would pass the cap ends a
// plain screen sequence; anywhere else it stops at the cap.
esc_event digit(esc_tokens& t, uint8_t b) {
    if (t.count == 0) t.param[t.count++] = 0;
    // A count above the maximum marks surplus parameters, whose digits are dropped.
    if (t.count > esc_max_params) return esc_event::more;
    uint16_t& v = t.param[t.count - 1];
    const unsigned next = v * 10u + (b - '0'), cap = esc_number_cap(t.grammar);
    if (next <= cap) {
        v = static_cast<uint16_t>(next);
    } else {
        if (t.grammar == esc_grammar::screen && t.plain()) {
            t.phase = esc_phase::ground;
            return esc_event::cut;
        }
        v = static_cast<uint16_t>(cap);
    }
    return esc_event::more;
}

esc_event semicolon(esc_tokens& t) {
    // An empty first parameter counts as 0, so ";5" gives 0 and 5.
    if (t.count == 0) t.param[t.count++] = 0;
    if (t.count <= esc_max_params) {
        // The count stops at one past the maximum. That extra value has no place in param; it
        // tells digit and later semicolons to store nothing.
        ++t.count;
        if (t.count <= esc_max_params) t.param[t.count - 1] = 0;
    }
    return esc_event::more;
}

esc_event screen_sequence(esc_tokens& t, uint8_t b) {
    if (b == esc) {
        open_parameters(t, esc_phase::escape);
        return esc_event::more;
    }
    // Strings open only straight after the ESC; once a '[' has been read, a 'P' is an ordinary
    // final byte.
    if (t.phase == esc_phase::escape && opens_string(b)) {
        t.phase = esc_phase::string;
        return esc_event::more;
    }
    // The '[' is not required: ESC followed directly by a digit or a letter is read as the same
    // kind of sequence.
    t.phase = esc_phase::csi;
    // A '[' starts the parameters over even in mid-sequence, so ESC [ 5 [ 3 m ends with the single
    // parameter 3.
    if (b == '[') {
        open_parameters(t, esc_phase::csi);
        return esc_event::more;
    }
    if (is_digit(b)) return digit(t, b);
    if (b == ';') return semicolon(t);
    if (is_marker(b)) {
        if (t.marker == 0) t.marker = b;
        return esc_event::more;
    }
    if (is_intermediate(b)) {
        t.intermediate = b;
        return esc_event::more;
    }
    // Whatever is left ends the sequence, control bytes and bytes from 0x80 up included;
    // key_parameters is stricter.
    return ended(t, b, esc_event::csi);
}

esc_event screen_byte(esc_tokens& t, uint8_t b) {
    switch (t.phase) {
    case esc_phase::ground:
        if (b != esc) return esc_event::text;
        open_parameters(t, esc_phase::escape);
        return esc_event::more;
    case esc_phase::string:
        if (b == esc) t.phase = esc_phase::string_escape;
        else if (b == 7 || b == 24 || b == 26) return ended(t, b, esc_event::string_end);
        return esc_event::more;
    case esc_phase::string_escape:
        if (b == '\\') return ended(t, b, esc_event::string_end);
        // Any other byte after the ESC: the ESC began a new sequence.
        open_parameters(t, esc_phase::escape);
        // The phase is escape again here, so b may itself open a new string, and a second ESC
        // simply starts over. The old string gets no string_end.
        return screen_sequence(t, b);
    default: return screen_sequence(t, b);
    }
}

esc_event key_parameters(esc_tokens& t, uint8_t b) {
    if (is_digit(b)) return digit(t, b);
    if (b == ';') return semicolon(t);
    if (b == ':') return esc_event::more;  // sub-parameters: read past, not kept
    if (is_marker(b)) {
        if (t.marker == 0) t.marker = b;
        return esc_event::more;
    }
    if (is_intermediate(b)) {
        t.intermediate = b;
        return esc_event::more;
    }
    if (b >= 0x40 && b <= 0x7E) return ended(t, b, esc_event::csi);
    // The byte that breaks the sequence is not kept in t. decode_escape leaves it unused, so it is
    // decoded again on its own.
    t.phase = esc_phase::ground;
    return esc_event::cut;
}

esc_event key_byte(esc_tokens& t, uint8_t b) {
    switch (t.phase) {
    case esc_phase::ground:
        if (b != esc) return esc_event::text;
        open_parameters(t, esc_phase::escape);
        return esc_event::more;
    case esc_phase::escape:
        if (b == '[') t.phase = esc_phase::csi_entry;
        else if (b == 'O') t.phase = esc_phase::ss3;
        else if (b >= 0x30 && b <= 0x7E) return ended(t, b, esc_event::esc_final);
        else t.phase = esc_phase::ground;
        // Only the last branch above leaves the phase at ground without returning, so ground here
        // means that b fits nothing after an ESC.
        return t.phase == esc_phase::ground ? esc_event::cut : esc_event::more;
    case esc_phase::csi_entry:
        // This has to come before key_parameters, where '[' lies in the range of final bytes and
        // would end the sequence.
        if (b == '[') {
            t.phase = esc_phase::linux_key;
            return esc_event::more;
        }
        t.phase = esc_phase::csi;
        return key_parameters(t, b);
    case esc_phase::ss3: return ended(t, b, esc_event::ss3);
    case esc_phase::linux_key: return ended(t, b, esc_event::linux_key);
    default: return key_parameters(t, b);
    }
}

// The bytes of w that are not digits or semicolons, the bytes of a plain
// sequence's numbers.
constexpr uint64_t beyond_numbers(uint64_t w) {
    using namespace words;
    // The range from '0' to ';' also takes in ':', which is therefore removed by itself. One high
    // bit is left in each byte that is no digit or semicolon.
    return ~(at_least(w, '0') & ~at_least(w, ';' + 1) & ~equal(w, ':')) & highs;
}

// The same a byte at a time: one lookup a byte.
constexpr auto make_number_bytes() {
    struct table {
        bool is[256] = {};
    } t;
    for (int c = 0; c < 256; ++c) t.is[c] = (beyond_numbers(static_cast<uint64_t>(c)) & 0x80) == 0;
    return t;
}
constexpr auto number_bytes = make_number_bytes();

// How many of the 16 bytes at p are digits and semicolons before any other
// byte: a fixed number of steps, with nothing a branch would have to guess.
size_t numbers_in_16(const uint8_t* p) {
    const size_t first = words::first_marked(beyond_numbers(load_word(p)));
    // The second word counts only when the first holds nothing but numbers; 16 means that no other
    // byte was found.
    return first < 8 ? first : 8 + words::first_marked(beyond_numbers(load_word(p + 8)));
}

}  // namespace

esc_event esc_feed(esc_tokens& t, uint8_t b) {
    return t.grammar == esc_grammar::screen ? screen_byte(t, b) : key_byte(t, b);
}

// Answers how many bytes of numbers stand between ESC [ and the final byte, or -1 when the
// sequence is unfinished or holds anything else. ESC [ 1 ; 3 1 m gives 4, and ESC [ m gives 0; the
// whole sequence is 3 bytes longer than the answer.
long esc_plain_csi(const uint8_t* p, size_t n) {
    if (n < 3 || p[0] != esc || p[1] != '[') return -1;
    // numbers_in_16 reads 16 bytes from p + 2, so it needs 18; shorter input is left to the loop.
    size_t f = n >= 18 ? 2 + numbers_in_16(p + 2) : 2;
    while (f < n && number_bytes.is[p[f]]) ++f;  // past 16 numbers' bytes, or near the end
    // '[' lies in the final range but is refused, because esc_feed does not take it as an end
    // here.
    if (f == n || p[f] < 0x40 || p[f] > 0x7E || p[f] == '[') return -1;
    return static_cast<long>(f - 2);
}

// The bytes must be digits and semicolons only, as p[i] - '0' is not checked. "1;31" gives 1 and
// 31 with a count of 2. Too many parameters or a number past the cap answer false, where esc_feed
// would drop, clamp or cut.
bool esc_take_numbers(esc_tokens& t, const uint8_t* p, size_t n) {
    const unsigned cap = esc_number_cap(t.grammar);
    uint8_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (count == 0) t.param[count++] = 0;
        if (p[i] == ';') {
            if (count == esc_max_params) return false;
            t.param[count++] = 0;
        } else {
            const unsigned v = t.param[count - 1] * 10u + (p[i] - '0');
            if (v > cap) return false;
            t.param[count - 1] = static_cast<uint16_t>(v);
        }
    }
    // Stored only on success: after a false answer param may have changed, but count has not.
    t.count = count;
    return true;
}

}  // namespace velk::platform
