// The sysop's local keyboard: the keys typed on the sysop's terminal and on
// the controlling console, decoded (pc/keyboard.h) into one queue that
// fills the keyboard slots of pc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "pc/pc.h"

namespace velk::platform {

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
    bool awaited = false;         // the door waits for a key of the sysop's alone (a hot key's prompt)
};

extern keyboard_state keyboard;

// The most keys held for the door to take. A terminal or a console that
// types faster than the door reads waits with the rest (in its socket or
// the terminal's queue), so a flood neither fills memory nor keeps the
// caller's keys waiting behind a mountain of the sysop's.
constexpr size_t key_queue_limit = 256;
bool keyboard_has_room();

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
