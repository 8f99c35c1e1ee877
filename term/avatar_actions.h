// What the AVATAR sequences do: each sequence the AVATAR stage finds is
// carried out on the local screen and passed to the caller unchanged (^V ^Y
// runs its pattern through the whole output instead).
#pragma once
#include <cstdint>

#include "common/avatar_tokens.h"
#include "common/served.h"
#include "term/screen_ops.h"

namespace velk::term {

struct avatar_action_state {
    uint8_t repeat_depth = 0;   // ^V ^Y patterns being written, one inside the other
};

inline avatar_action_state& avatar_actions() { return common::served<avatar_action_state>(); }

void run_avatar_sequence(const uint8_t* seq, uint16_t len);
// Whether the caller gets the sequence as it stands (^L and ^V ^Y are
// turned into other bytes), and what such a sequence does on the local
// screen alone: run_avatar_sequence is the two, the sequence sent besides.
inline bool avatar_passes_unchanged(const uint8_t* seq) {
    return seq[0] == common::avt_repeat || (seq[0] != common::avt_clear && seq[1] != common::avt_repeat);
}
void avatar_on_local_screen(const uint8_t* seq, uint16_t len);
// The commonest of them, ^V ^A and an attribute (blink dropped), inline.
inline void avatar_colour_on_local_screen(screen_state& scr, uint8_t attr) {
    scr.avatar_insert = false;
    set_current_attribute(attr & 0x7F);
    scr.caller_attr = current_attribute();
}

}  // namespace velk::term
