// A small fixed buffer that the pipeline stages hand their output on in, so
// passing a byte from stage to stage never allocates; and the set of bytes
// the stages look for in long runs of others.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/byte_words.h"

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

using platform::load_word;
namespace words = platform::words;

// A set of bytes, made to find the first of them in long runs of others.
// Every member but the largest lies below `low`, so eight bytes at a time are
// ruled out with a few word operations before any one of them is looked up.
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
        words_ = below <= 128;  // the word test below holds for bounds up to 128
        low_ = ones * static_cast<uint64_t>(below);
        top_ = ones * static_cast<uint64_t>(std::max(largest, 0));
    }

    // How many of the n bytes at p come before the first member. Eight at a
    // time the word test marks the bytes that may be members; the first
    // marked one is exact, so it alone is looked up, and a byte that is no
    // member costs no loop over the others.
    size_t span_outside(const uint8_t* p, size_t n) const {
        size_t i = 0;
        if (words_) {
            while (n - i >= 8) {
                const uint64_t marks = candidates(load_word(p + i));
                if (marks == 0) {
                    i += 8;
                    continue;
                }
                i += words::first_marked(marks);
                if (has_[p[i]]) return i;
                ++i;
            }
        }
        for (; i < n; ++i)
            if (has_[p[i]]) return i;
        return n;
    }

private:
    static constexpr uint64_t ones = words::ones, highs = words::highs;

    // The high bit of the bytes of w below low or equal to the largest
    // member: the first of them is exact (a borrow marks only bytes above it).
    uint64_t candidates(uint64_t w) const {
        const uint64_t t = w ^ top_;
        return (((w - low_) & ~w) | ((t - ones) & ~t)) & highs;
    }

    bool has_[256];
    bool words_ = false;
    uint64_t low_ = 0, top_ = 0;
};

// What one byte in gives out after the code stage: two bytes of an abandoned
// AVATAR sequence, each expanded to at most 255 characters plus an abandoned
// display code.
using stage_out = byte_buf<600>;

}  // namespace velk::term
