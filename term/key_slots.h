// What the output device needs from the key input above it. Output polls the
// keyboards between blocks, a display file waits for a key at its pause, the
// BBS's control codes wait for Enter: all of it supervised (time, carrier,
// hot keys), which the supervision layer owns. It fills these slots when a
// call of its layer is made, as pc/pc.h hands the machine up.
#pragma once
#include <cstdint>
#include <string_view>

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

extern key_slots keys_above;

}  // namespace velk::term
