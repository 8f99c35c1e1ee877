// The AVATAR stage: AVT/0 sequences are found in the text (framed by
// common/avatar_tokens.h), and each whole sequence is handed on as an event;
// every other byte passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/avatar_tokens.h"
#include "common/served.h"
#include "term/bytes.h"

namespace velk::term {

struct avatar_state {
    common::avatar_tokens tokens;
    uint8_t seq[255];           // the pending sequence
    // 0: none pending; sizeof seq, the sequence still under way: passing
    // over a repeat pattern too long to hold.
    uint16_t len = 0;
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
inline bool avatar_idle(const avatar_state& st) { return common::avatar_between(st.tokens); }

}  // namespace velk::term
