// A run's text and what stops it, into screen memory, for the readers of
// art: the stops (control bytes and the like) of 64 bytes are found at
// once, so finding the next waits for nothing but the last, and the text
// between them goes into screen memory with the stores of cells_ahead,
// whose lengths no branch follows.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pc/byte_vectors.h"
#include "pc/screen.h"

namespace velk::platform {

// The n bytes at p (readable there to read) from the cursor at on: the
// text up to each byte that stops_of (16 bytes to the bits of their stops)
// finds, and at each stop at_stop(stop, left, cursor, ahead), which carries
// out what begins there (left bytes of the run from it) and answers how
// many bytes it took, or 0 for anything it leaves. How far it got: it ends
// short of such a stop, of the window's edge and of the last 80 bytes that
// may be read, which the caller takes. The cursor goes back to at. When
// nothing a stop takes holds another stop past its first byte (taken_plain),
// the next stop is found in one step fewer.
template <bool taken_plain, class Stops, class AtStop>
[[gnu::always_inline]] inline size_t crt_text_chain(const uint8_t* p, size_t n, size_t readable, text_cursor& at,
                                                    Stops stops_of, AtStop at_stop) {
    // What begins at a stop at the end of the 64 bytes may read 16 past them.
    constexpr size_t window = 64, reach = window + 16;
    if (readable < reach) return 0;
    // The cursor in a local: the stores to screen memory could otherwise
    // be any of its fields, and each would be read again.
    text_cursor c = at;
    cells_ahead ahead(c);
    const auto end = [&](size_t got) {
        ahead.put_back(c);
        at = c;
        return got;
    };
    size_t i = 0;  // where the text begins
    while (i < n && readable - i >= reach) {
        const uint8_t* w = p + i;
        size_t t = 0;  // the text's place in the window
        uint64_t stops = vec::lanes_of_64(w, stops_of);
        // The end of the run stops the text as a stop would.
        if (n - i < window) stops |= ~uint64_t{0} << (n - i);
        while (stops != 0) {
            const size_t e = static_cast<unsigned>(std::countr_zero(stops));  // no sign to extend
            for (; e - t > 16; t += 16) {
                if (!ahead.takes(c, 16)) return end(i + t);
                ahead.store(c, vec::load16(w + t, 16), 16);
            }
            if (!ahead.takes(c, e - t)) return end(i + t);
            ahead.store(c, vec::load16(w + t, 16), e - t);
            if (e >= n - i) return end(i + e);
            const size_t took = at_stop(w + e, n - i - e, c, ahead);
            if (took == 0) return end(i + e);
            t = e + took;
            if constexpr (taken_plain) {
                stops &= stops - 1;
            } else {
                // What a stop took may hold bytes that stop text, which are
                // none here.
                stops = t < window ? stops & ~uint64_t{0} << t : 0;
            }
        }
        // The text goes on past the window: the next begins with it, or
        // with 16 cells of it stored when it fills the window.
        if (t == 0) {
            if (!ahead.takes(c, 16)) break;
            ahead.store(c, vec::load16(w, 16), 16);
            t = 16;
        }
        i += t;
    }
    return end(i);
}

}  // namespace velk::platform
