// The control-code stage: the BBS's ^F and ^K codes inside output, the
// colour and prompt collectors, single action bytes. The stage knows how the
// codes are framed; their texts and what the actions do come from its sink.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"
#include "term/bytes.h"

namespace velk::term {

constexpr uint8_t ctl_f = 6, ctl_k = 11;

struct control_state {
    bool f_pending = false;
    bool k_pending = false;
    bool colour_active = false;      // ^K [ : two hexadecimal digits follow
    uint8_t colour_len = 0;
    char colour[2] = {};
    bool prompt_active = false;      // ^K ] : three digits of a prompt number follow
    uint8_t prompt_len = 0;
    char prompt[3] = {};
};

inline control_state& control() { return common::served<control_state>(); }

// What the codes stand for and do; user is handed back to each.
struct control_sink {
    void* user;
    // The text of ^F letter or ^K letter (lead ctl_f or ctl_k), anything the
    // code does carried out.
    std::string (*code)(void* user, uint8_t lead, uint8_t letter);
    // The prompt of ^K ] and three digits, the digits in upper case.
    std::string (*prompt)(void* user, std::string_view digits);
    // The attribute of ^K [ and two hexadecimal digits.
    void (*colour)(void* user, uint8_t attr);
    // ^A (wait for Enter), ^G (the bell), ^W (a pause).
    void (*action)(void* user, uint8_t b);
};

// The collectors and a pending ^F or ^K take the byte first; true when b
// was theirs.
bool control_take(control_state& st, uint8_t b, stage_out& out, const control_sink& sink);
// A byte outside any code: the action bytes act, everything else goes out.
void control_byte(control_state& st, uint8_t b, stage_out& out, const control_sink& sink);
// Whether control_take would take nothing, and whether control_byte passes b
// on as it is.
inline bool control_idle(const control_state& st) {
    return !st.colour_active && !st.prompt_active && !st.k_pending && !st.f_pending;
}
constexpr bool control_passes(uint8_t b) {
    return b != 1 && b != ctl_f && b != 7 && b != ctl_k && b != 23 && b != 26;
}

}  // namespace velk::term
