// Stop keys: the keys that may cut a display short. The output device looks
// at them for every byte (the stop check stage); display files set and take
// them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"

namespace velk::term {

// Stop keys of the running display (empty: output cannot be stopped; a first
// byte 0: output is stopped). output.h includes this header, so the hot keys,
// which set the stop keys aside while a handler runs, reach them through it.
struct stop_state {
    std::string keys;
};

inline std::string& stop_keys() { return common::served<stop_state>().keys; }

// The stop check stage: false when the byte must go no further.
bool stop_check(uint8_t b);
// True once a stop key has stopped the output.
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
