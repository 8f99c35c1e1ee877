// A small fixed buffer that the pipeline stages hand their output on in, so
// passing a byte from stage to stage never allocates; and the set of bytes
// the stages look for in long runs of others.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/byte_vectors.h"

namespace velk::term {

template <size_t N>
struct byte_buf {
    uint8_t b[N];
    size_t n = 0;

    // Bytes past the capacity are dropped: no stage can give out more than
    // N for one byte in, so this only guards against a faulty caller.
    void put(uint8_t c) {
        if (n < N) b[n++] = c;
    }
    void put(std::string_view s) {
        for (char c : s) put(static_cast<uint8_t>(c));
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(b), n}; }
};

namespace vec = platform::vec;

// A set of bytes, made to find the first of them in long runs of others.
// Every member but the largest lies below `low`, so sixteen bytes at a time
// are ruled out with a few vector steps before any one of them is looked up.
class byte_set {
public:
    template <class Member>
    explicit byte_set(Member member) {
        int largest = -1;
        for (int c = 0; c < 256; ++c) {
            has_[c] = member(static_cast<uint8_t>(c));
            if (has_[c]) largest = c;
        }
        int below = 0;
        for (int c = 0; c < largest; ++c)
            if (has_[c]) below = c + 1;
        vectors_ = below <= 128;  // the vector test below holds for bounds up to 128
        low_ = static_cast<int8_t>(below - 128);
        top_ = static_cast<uint8_t>(std::max(largest, 0));
    }

    bool contains(uint8_t b) const { return has_[b]; }

    // How many of the n bytes at p come before the first member. The first
    // candidate of sixteen is looked up, and the next, until one is a member.
    size_t span_outside(const uint8_t* p, size_t n) const {
        size_t i = 0;
        if (vectors_) {
            // Most stretches of 64 hold no candidate at all: ruled out in
            // one test.
            for (; n - i >= 64; i += 64) {
                vec::bytes16 lanes[4];
                for (size_t k = 0; k < 4; ++k) lanes[k] = candidate_lanes(vec::load16(p + i + 16 * k, 16));
                if (vec::lane_bits(lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0) continue;
                uint64_t marks = 0;
                for (size_t k = 0; k < 4; ++k) marks |= uint64_t{vec::lane_bits(lanes[k])} << 16 * k;
                if (const size_t k = first_member(p + i, marks); k < 64) return i + k;
            }
            for (; n - i >= 16; i += 16)
                if (const size_t k = first_member(p + i, vec::lane_bits(candidate_lanes(vec::load16(p + i, 16))));
                    k < 64)
                    return i + k;
        }
        for (; i < n; ++i)
            if (has_[p[i]]) return i;
        return n;
    }

private:
    // The first of the candidates at p (bits of marks) that is a member;
    // 64 when none is.
    size_t first_member(const uint8_t* p, uint64_t marks) const {
        for (; marks != 0; marks &= marks - 1) {
            const size_t k = static_cast<unsigned>(std::countr_zero(marks));
            if (has_[p[k]]) return k;
        }
        return 64;
    }

    // The lanes of v below low (v - 128 takes the bytes below 128 to the
    // signed bytes below 0, in their order) or equal to the largest member.
    vec::bytes16 candidate_lanes(vec::bytes16 v) const {
        return reinterpret_cast<vec::bytes16>(reinterpret_cast<vec::signed16>(v - 128) < low_) |
               reinterpret_cast<vec::bytes16>(v == top_);
    }

    bool has_[256];
    bool vectors_ = false;
    int8_t low_ = 0;
    uint8_t top_ = 0;
};

// What one byte in gives out after the code stage: two bytes of an abandoned
// AVATAR sequence, each expanded to at most 255 characters plus an abandoned
// display code.
using stage_out = byte_buf<600>;

}  // namespace velk::term
