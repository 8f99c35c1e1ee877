#include "pc/esc_tokens.h"

namespace velk::platform {

namespace {

constexpr uint8_t esc = 27;

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }
bool is_marker(uint8_t b) { return b >= 0x3C && b <= 0x3F; }
bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool opens_string(uint8_t b) { return b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_'; }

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

void semicolon(esc_tokens& t) {
    if (t.count == 0) t.param[t.count++] = 0;
    if (t.count <= esc_max_params) {
        ++t.count;
        if (t.count <= esc_max_params) t.param[t.count - 1] = 0;
    }
}

// The bytes of a CSI before its final, alike in both grammars: digits,
// semicolons, private markers and intermediates. False for any other byte.
// Inlined into each grammar's reading: it is taken for most bytes of a
// sequence that comes a byte at a time.
[[gnu::always_inline]] inline bool parameter_byte(esc_tokens& t, uint8_t b, esc_event& e) {
    e = esc_event::more;
    if (is_digit(b)) e = digit(t, b);
    else if (b == ';') semicolon(t);
    else if (is_marker(b)) t.marker = t.marker ? t.marker : b;
    else if (is_intermediate(b)) t.intermediate = b;
    else return false;
    return true;
}

esc_event screen_sequence(esc_tokens& t, uint8_t b) {
    if (b == esc) {
        open_parameters(t, esc_phase::escape);
        return esc_event::more;
    }
    if (t.phase == esc_phase::escape && opens_string(b)) {
        t.phase = esc_phase::string;
        return esc_event::more;
    }
    t.phase = esc_phase::csi;
    if (b == '[') {
        open_parameters(t, esc_phase::csi);
        return esc_event::more;
    }
    esc_event e;
    return parameter_byte(t, b, e) ? e : ended(t, b, esc_event::csi);
}

esc_event screen_byte(esc_tokens& t, uint8_t b) {
    switch (t.phase) {
    case esc_phase::string:
        if (b == esc) t.phase = esc_phase::string_escape;
        else if (b == 7 || b == 24 || b == 26) return ended(t, b, esc_event::string_end);
        return esc_event::more;
    case esc_phase::string_escape:
        if (b == '\\') return ended(t, b, esc_event::string_end);
        // Any other byte after the ESC: the ESC began a new sequence.
        open_parameters(t, esc_phase::escape);
        return screen_sequence(t, b);
    default: return screen_sequence(t, b);
    }
}

esc_event key_parameters(esc_tokens& t, uint8_t b) {
    esc_event e;
    if (parameter_byte(t, b, e)) return e;
    if (b == ':') return esc_event::more;  // sub-parameters: read past, not kept
    if (b >= 0x40 && b <= 0x7E) return ended(t, b, esc_event::csi);
    t.phase = esc_phase::ground;
    return esc_event::cut;
}

esc_event key_byte(esc_tokens& t, uint8_t b) {
    switch (t.phase) {
    case esc_phase::escape:
        if (b == '[') t.phase = esc_phase::csi_entry;
        else if (b == 'O') t.phase = esc_phase::ss3;
        else if (b >= 0x30 && b <= 0x7E) return ended(t, b, esc_event::esc_final);
        else t.phase = esc_phase::ground;
        return t.phase == esc_phase::ground ? esc_event::cut : esc_event::more;
    case esc_phase::csi_entry:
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

}  // namespace

esc_event esc_feed(esc_tokens& t, uint8_t b) {
    if (t.phase == esc_phase::ground) {
        if (b != esc) return esc_event::text;
        open_parameters(t, esc_phase::escape);
        return esc_event::more;
    }
    return t.grammar == esc_grammar::screen ? screen_byte(t, b) : key_byte(t, b);
}

}  // namespace velk::platform
