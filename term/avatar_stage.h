// The AVATAR stage: AVT/0 sequences in the text are carried out on the local
// screen and passed to the caller unchanged (^V ^Y runs its pattern through
// the whole output instead).
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/served.h"
#include "term/bytes.h"

namespace velk::term {

struct avatar_state {
    uint8_t seq[255];           // the pending sequence
    uint16_t len = 0;           // 0: none pending
    uint16_t skip = 0;          // bytes left of a repeat pattern too long to hold
    uint8_t repeat_depth = 0;   // ^V ^Y patterns being written, one inside the other
};

inline avatar_state& avatar() { return common::served<avatar_state>(); }

// One byte in; out gets nothing, the byte, or the two bytes of an abandoned
// ^V sequence.
void avatar_stage(uint8_t b, byte_buf<2>& out);
// No sequence is pending: every byte the stage does not act on passes one
// for one.
bool avatar_idle();
// The bytes that begin an AVATAR sequence.
bool avatar_acts_on(uint8_t b);

}  // namespace velk::term
