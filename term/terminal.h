// The caller's terminal as the term layer knows it: what it takes, how long
// its screen is, its character set, whether anyone is on the line at all.
// The door fills it from whichever drop file described the call and the
// door's settings; nothing in this layer reads the BBS's records for it.
#pragma once
#include <cstdint>

#include "common/served.h"

namespace velk::term {

struct caller_terminal {
    // ANSI and AVATAR are told apart: an AVATAR terminal that takes no ANSI
    // is never sent an ANSI file.
    bool ansi = true;
    bool avatar = false;
    uint16_t screen_length = 0;   // lines; 0 when the BBS did not say
    bool local = false;           // the sysop at the keyboard, no caller on a line
    bool clear_codes = false;     // a plain terminal that takes the clear-screen code
    bool utf8 = false;            // takes UTF-8 in place of the PC's own bytes (the link converts)
};

inline caller_terminal& terminal() { return common::served<caller_terminal>(); }

// The caller's emulation.
inline bool avatar_caller() { return terminal().avatar; }
inline bool ansi_caller() { return terminal().ansi && !terminal().avatar; }  // ANSI without AVATAR
inline bool colour_caller() { return terminal().ansi || terminal().avatar; }  // ANSI or AVATAR

}  // namespace velk::term
