// Word-at-a-time tests: eight bytes looked at with a few word operations,
// for the readers that go through long runs of bytes.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velk::platform {

// The eight bytes at p as one word, the first of them in the lowest bits.
inline uint64_t load_word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Tests of the eight bytes of such a word at once: each leaves the high bit
// set in the bytes that pass, with no carry from one byte into the next, so
// the lowest one marked is the first one in the text.
namespace words {

constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080, low7 = ~highs;

// Bytes of w that are at least lo (lo at most 128).
constexpr uint64_t at_least(uint64_t w, uint8_t lo) {
    return (((w & low7) + ones * static_cast<uint64_t>(0x80 - lo)) | w) & highs;
}

// Bytes of w equal to c.
constexpr uint64_t equal(uint64_t w, uint8_t c) {
    const uint64_t t = w ^ (ones * c);
    return ~(((t & low7) + low7) | t) & highs;
}

// Where the first marked byte is (8: none is).
constexpr size_t first_marked(uint64_t marks) { return static_cast<size_t>(std::countr_zero(marks)) / 8; }

}  // namespace words

}  // namespace velk::platform
