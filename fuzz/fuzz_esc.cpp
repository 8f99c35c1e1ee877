// Any bytes through the escape-sequence tokenizer in both grammars: every
// byte is accounted for, the parameters stay within their bounds, a byte
// that cuts a key sequence short reads on its own, and the whole-sequence
// reading of the screen agrees with the byte by byte one.
#include <cstdint>
#include <cstdlib>

#include "pc/esc_tokens.h"

using velk::platform::esc_event, velk::platform::esc_feed, velk::platform::esc_grammar,
    velk::platform::esc_max_params, velk::platform::esc_number_cap, velk::platform::esc_plain_csi,
    velk::platform::esc_take_numbers, velk::platform::esc_tokens;

namespace {

void check_esc_bounds(const esc_tokens& t) {
    if (t.count > esc_max_params + 1) std::abort();
    for (size_t i = 0; i < t.count && i < esc_max_params; ++i)
        if (t.param[i] > esc_number_cap(t.grammar)) std::abort();
}

void esc_bytewise(esc_grammar g, const uint8_t* data, size_t size) {
    esc_tokens t(g);
    for (size_t i = 0; i < size; ++i) {
        const esc_event e = esc_feed(t, data[i]);
        check_esc_bounds(t);
        if (e == esc_event::more && t.idle()) std::abort();  // under way, yet nothing is
        if (e != esc_event::more && !t.idle()) std::abort();
        if (e == esc_event::cut && g == esc_grammar::keys && esc_feed(t, data[i]) == esc_event::cut) std::abort();
    }
}

void whole_against_bytewise(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; ++at) {
        const long digits = esc_plain_csi(data + at, size - at);
        if (digits < 0) continue;
        esc_tokens one;
        esc_event last = esc_event::more;
        for (size_t i = 0; i < static_cast<size_t>(digits) + 3; ++i) last = esc_feed(one, data[at + i]);
        esc_tokens whole;
        const bool taken = esc_take_numbers(whole, data + at + 2, static_cast<size_t>(digits));
        if (taken != (last == esc_event::csi && one.count <= esc_max_params)) std::abort();
        if (taken && (whole.count != one.count || one.final != data[at + 2 + digits])) std::abort();
        for (size_t i = 0; taken && i < whole.count; ++i)
            if (whole.param[i] != one.param[i]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    esc_bytewise(esc_grammar::screen, data, size);
    esc_bytewise(esc_grammar::keys, data, size);
    whole_against_bytewise(data, size);
    return 0;
}
