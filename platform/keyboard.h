// The sysop's local keyboard: byte sequences of the sysop terminal decoded
// into PC keys (character, or 0 and a scan code).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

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

// Where the sysop's keys come from. Each source's unfinished sequence waits
// on its own, so bytes typed at the same moment on both never join into one
// key; the finished keys share one queue, in the order they came.
enum class key_source : uint8_t { terminal, console };

struct pending_bytes {
    std::string bytes;            // not yet decoded
    uint64_t since_ms = 0;
};

struct keyboard_state {
    pending_bytes pending[2];     // by key_source
    std::deque<pc_key> keys;
    bool scan_waiting = false;
    uint8_t scan = 0;
    bool last_shift = false;
    uint64_t looked_ms = 0;       // the terminal was last read then
};

extern keyboard_state keyboard;

// How long an ESC waits for the rest of its sequence before it counts as
// the ESC key.
constexpr unsigned lone_esc_ms = 50;

// Bytes the sysop's terminal or the controlling console sent, to be
// decoded into keys.
void keyboard_feed(key_source from, std::string_view bytes);
// Reads what the sysop terminal and a controlling console have without
// waiting and decodes it.
void keyboard_take_input();
// Milliseconds until pending bytes must be flushed as keys; -1 when none.
int keyboard_flush_due_ms();

// The keyboard slots of pc.
bool local_key_pressed();
uint8_t local_read_key();
shift_state local_shift_flags();

}  // namespace velk::platform
