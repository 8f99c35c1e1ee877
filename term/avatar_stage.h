// The AVATAR stage: AVT/0 sequences are found in the text, their lengths and
// parameters known here alone, and each whole sequence is handed on as an
// event; every other byte passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/avatar_codes.h"
#include "common/served.h"
#include "term/bytes.h"

namespace velk::term {

struct avatar_state {
    uint8_t seq[255];           // the pending sequence
    uint16_t len = 0;           // 0: none pending
    uint16_t skip = 0;          // bytes left of a repeat pattern too long to hold
};

inline avatar_state& avatar() { return common::served<avatar_state>(); }

// Where the stage's sequences go; user is handed back.
struct avatar_sink {
    void* user;
    // A whole sequence: ^L alone, ^Y with its character and count, or ^V with
    // its command and parameters. The stage holds nothing pending by then.
    void (*sequence)(void* user, const uint8_t* seq, uint16_t len);
};

// One byte in; out gets nothing, the byte, or the two bytes of an abandoned
// ^V sequence.
void avatar_stage(avatar_state& st, uint8_t b, byte_buf<2>& out, const avatar_sink& sink);
// No sequence is pending: every byte the stage does not act on passes one
// for one.
inline bool avatar_idle(const avatar_state& st) { return st.skip == 0 && st.len == 0; }
// The bytes that begin an AVATAR sequence.
constexpr bool avatar_acts_on(uint8_t b) {
    return b == common::avt_clear || b == common::avt_command || b == common::avt_repeat;
}

}  // namespace velk::term
