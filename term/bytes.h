// A small fixed buffer that the pipeline stages hand their output on in, so
// passing a byte from stage to stage never allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// What one byte in gives out after the code stage: two bytes of an abandoned
// AVATAR sequence, each expanded to at most 255 characters plus an abandoned
// display code.
using stage_out = byte_buf<600>;

}  // namespace velk::term
