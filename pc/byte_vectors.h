// Sixteen bytes at a time: the compiler's vector types, which become the
// machine's own vector instructions (SSE2 on x86-64, NEON on ARM), for the
// readers that stop every few bytes, where a word at a time costs too many
// steps per stop.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::platform::vec {

using bytes16 = uint8_t __attribute__((vector_size(16)));
// The same lanes compared as signed bytes, which the machine compares in one
// step where unsigned bytes take several.
using signed16 = int8_t __attribute__((vector_size(16)));

// The last few bytes of a buffer, fewer than 16, and zeros after them: out
// of line, so that the loops that read 16 at a time keep their vectors in
// registers.
[[gnu::noinline]] inline bytes16 load_last(const uint8_t* p, size_t avail) {
    bytes16 v{};
    for (size_t k = 0; k < avail; ++k) v[k] = p[k];
    return v;
}

// The 16 bytes at p, of which avail are readable: those past it are zero.
inline bytes16 load16(const uint8_t* p, size_t avail) {
    if (avail < 16) return load_last(p, avail);
    bytes16 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void store16(uint8_t* p, bytes16 v) { std::memcpy(p, &v, 16); }

// The lanes of a comparison (all ones or all zeros each) as bits, the first
// lane in the lowest.
inline unsigned lane_bits(bytes16 lanes) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
    unsigned bits = 0;
    for (unsigned k = 0; k < 16; ++k) bits |= (lanes[k] >> 7 & 1u) << k;
    return bits;
#endif
}

// Lanes below 32: the control bytes.
inline unsigned below_32(bytes16 v) { return lane_bits(reinterpret_cast<bytes16>((v & 0xE0) == 0)); }

// The lanes of the 64 bytes at p that lanes (16 bytes to their bits) picks,
// as bits, the first byte's lowest.
template <class Lanes>
inline uint64_t lanes_of_64(const uint8_t* p, Lanes lanes) {
    uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) bits |= uint64_t{lanes(load16(p + 16 * k, 16))} << 16 * k;
    return bits;
}

// Lanes holding a digit: v - 176 wraps "0" to "9" to the lowest ten signed
// bytes, -128 to -119.
inline unsigned digit_lanes(bytes16 v) {
    return lane_bits(reinterpret_cast<bytes16>(reinterpret_cast<signed16>(v - 176) < -118));
}

// The first n lanes, n at most 16, set: 16 lanes of a window sliding over
// sixteen set bytes and sixteen clear ones.
inline bytes16 first_lanes(size_t n) {
    static constexpr uint8_t window[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return load16(window + 16 - n, 16);
}

// Where the lowest set bit of a lane mask is: 16 when none is.
inline size_t first_lane(unsigned bits) { return static_cast<size_t>(std::countr_zero(bits | 0x10000u)); }

}  // namespace velk::platform::vec
