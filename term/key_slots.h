// What the output device needs from the key input above it. Output polls the
// keyboards between blocks, a display file waits for a key at its pause, the
// BBS's control codes wait for Enter: all of it supervised (time, carrier,
// hot keys), which the supervision layer owns. The slots are a record of the
// call: a call of the supervision layer fills its own when it is made, as
// pc/pc.h hands the machine up.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/served.h"

namespace velk::term {

struct key_slots {
    bool (*poll)() = nullptr;                        // supervises; true when a key waits
    uint8_t (*get)() = nullptr;                      // waits for a key, supervised
    uint8_t (*get_from)(std::string_view set) = nullptr;
    void (*delay)(uint16_t ms) = nullptr;            // a supervised pause
    unsigned (*ms_until_due)() = nullptr;            // supervision has something to do then
    // The next get returns k again, from the keyboard it came from.
    void (*put_back)(uint8_t k) = nullptr;
    bool (*status_bar_shown)() = nullptr;            // rows 24-25 are the sysop's
};

inline key_slots& keys_above() { return common::served<key_slots>(); }

}  // namespace velk::term
