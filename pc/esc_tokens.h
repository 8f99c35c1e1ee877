// Escape sequences, a byte at a time: the one reader of ESC sequences that
// the local screen, the caller's keys and the sysop's keys share. It keeps
// no more than a state record (resumable at any byte, bounded, no globals)
// and says what each byte did; what a sequence means is each reader's own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/byte_vectors.h"

namespace velk::platform {

// Two readings of the same bytes.
//
// screen: the ANSI of display files as the caller's terminal of old took it.
// ESC alone opens the parameters (ESC 1 m sets intensity like ESC [ 1 m),
// "[" anywhere in a sequence starts its parameters again, any byte other
// than a parameter, a private marker or an intermediate is its final byte,
// a number past 255 ends the sequence without a final, and ESC P, ESC ],
// ESC X, ESC ^ and ESC _ open a control string that runs to ST, BEL, CAN or
// SUB.
//
// keys: what terminals send for keys. ESC and one byte (ALT keys), SS3 (ESC
// O and a final), CSI (ESC [ parameters, private markers and intermediates,
// a final byte from 64 to 126), the Linux console's ESC [ [ and a letter;
// numbers stop at 1000, and a byte that cannot belong cuts the sequence
// short.
enum class esc_grammar : uint8_t { screen, keys };

enum class esc_phase : uint8_t { ground, escape, csi_entry, csi, ss3, linux_key, string, string_escape };

// What a byte did.
enum class esc_event : uint8_t {
    text,        // outside any sequence, and not ESC
    more,        // taken into a sequence still under way
    esc_final,   // ESC and this byte: final
    csi,         // a CSI sequence ended with this byte: final, parameters, marker, intermediate
    ss3,         // ESC O and this byte: final
    linux_key,   // ESC [ [ and this byte: final
    string_end,  // a control string ended with this byte
    cut,         // the sequence ends without a final: the byte cannot belong (keys: it stands
                 // on its own and is the reader's to feed again) or its number is too large
                 // (screen: the byte is gone with the sequence)
};

constexpr size_t esc_max_params = 100;

struct esc_tokens {
    esc_grammar grammar = esc_grammar::screen;
    esc_phase phase = esc_phase::ground;
    // Parameters started (0: none); esc_max_params + 1 once more were
    // started than are kept, whose numbers are read but not kept.
    uint8_t count = 0;
    uint8_t marker = 0;        // the private marker ("?", "<", "=", ">"), 0 when none
    uint8_t intermediate = 0;  // the last intermediate byte (32 to 47), 0 when none
    uint8_t final = 0;         // the byte that ended the last sequence
    uint16_t param[esc_max_params] = {};

    explicit esc_tokens(esc_grammar g = esc_grammar::screen) : grammar(g) {}

    // The number of parameter i (from 0), or dflt when the sequence has no
    // such parameter.
    uint16_t number(size_t i, uint16_t dflt = 0) const { return i < count ? param[i] : dflt; }
    bool plain() const { return marker == 0 && intermediate == 0; }
    bool idle() const { return phase == esc_phase::ground; }
};

esc_event esc_feed(esc_tokens& t, uint8_t b);

// The largest number a parameter keeps in each grammar.
constexpr uint16_t esc_number_cap(esc_grammar g) { return g == esc_grammar::screen ? 255 : 1000; }

// The whole-sequence reading is inline: the local screen goes through it
// for every sequence of a display file.
namespace esc_detail {

// Digits and semicolons, the bytes of a plain sequence's numbers.
constexpr bool number_byte(uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

// The lanes of v that hold one.
inline unsigned number_lanes(vec::bytes16 v) {
    return vec::digit_lanes(v) | vec::lane_bits(reinterpret_cast<vec::bytes16>(v == ';'));
}

}  // namespace esc_detail

// A whole plain CSI at p for a tokenizer that is idle: ESC [, digits and
// semicolons, a final byte from 64 to 126 other than "[". Gives the length
// of its digits and semicolons (the final byte is p[2 + length]), or -1 for
// anything less plain: a sequence cut off before n bytes, private or
// intermediate bytes. The numbers are not read; esc_take_numbers does that.
// Looks at 16 bytes at a time.
inline long esc_plain_csi(const uint8_t* p, size_t n) {
    if (n < 3 || p[0] != 27 || p[1] != '[') return -1;
    size_t f = 2;
    for (;;) {
        const size_t in_16 = vec::first_lane(~esc_detail::number_lanes(vec::load16(p + f, n - f)));
        f += in_16;
        if (in_16 < 16 || f >= n) break;
    }
    if (f >= n || p[f] < 0x40 || p[f] > 0x7E || p[f] == '[') return -1;
    return static_cast<long>(f - 2);
}

// Whether the n bytes at p are the start of a plain CSI that the bytes to
// come may finish: ESC, "[", digits and semicolons, and nothing else yet.
inline bool esc_plain_csi_begun(const uint8_t* p, size_t n) {
    if (n == 0 || p[0] != 27 || (n >= 2 && p[1] != '[')) return false;
    for (size_t i = 2; i < n; ++i)
        if (!esc_detail::number_byte(p[i])) return false;
    return true;
}

// The numbers of a plain CSI, the n digits and semicolons at p, into t as
// byte by byte they would be; false (the count unchanged) for a number past the
// grammar's cap or more than esc_max_params numbers.
inline bool esc_take_numbers(esc_tokens& t, const uint8_t* p, size_t n) {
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
    t.count = count;
    return true;
}

}  // namespace velk::platform
