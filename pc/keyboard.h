// Decoding the byte sequences of the sysop's terminal into PC keys
// (character, or 0 and a scan code).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velk::platform {

struct pc_key {
    uint8_t ch = 0;       // 0: extended key
    uint8_t scan = 0;     // for extended keys
    bool shift = false;   // Shift came with the key (ALT + capital letter)
    bool operator==(const pc_key&) const = default;
};

// Decodes the keys at the front of bytes into keys and returns how many
// bytes it used. A sequence that may still be incomplete at the end (a lone
// ESC, the start of an escape sequence or of a UTF-8 character) is left
// unless flush is set, when a lone ESC is the ESC key and the rest is taken
// as it stands. Sequences of no known key are dropped whole.
size_t decode_keys(std::string_view bytes, bool flush, std::vector<pc_key>& keys);

}  // namespace velk::platform
