// Stop keys: the keys that may cut a display short. The output device looks
// at them for every byte (the stop check stage); display files set and take
// them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"
#include "term/key_slots.h"

namespace velk::term {

// Stop keys of the running display (empty: output cannot be stopped; a first
// byte 0: output is stopped). output.h includes this header, so the hot keys,
// which set the stop keys aside while a handler runs, reach them through it.
struct stop_state {
    std::string keys;
};

inline stop_state& stops() { return common::served<stop_state>(); }
inline std::string& stop_keys() { return stops().keys; }

// The stop check stage, for each byte: false when it must go no further.
// keys is where the waiting keys are looked at.
bool stop_check(stop_state& st, const key_slots& keys);
// True once a stop key has stopped the output (of the call being served).
bool output_stopped(const stop_state& st);
bool output_stopped();

// True when the display should end: with no stop keys, any waiting key;
// while stopped, always; otherwise a waiting stop key (other keys are read
// and dropped).
bool stop_requested();
// Waits for the stop request, reads its key, purges what is still queued for
// the caller and empties the stop keys.
uint8_t take_stop_key();
// Stores the keys once the caller has received everything sent so far.
void set_stop_keys(std::string_view keys);
void discard_waiting_keys();

}  // namespace velk::term
