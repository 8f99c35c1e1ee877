// The BBS's control codes inside output: ^F and ^K codes with caller and
// system data, the colour and prompt collectors, single action bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/served.h"
#include "term/bytes.h"
#include "term/code_stage.h"

namespace velk::term {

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

// The collectors and a pending ^F or ^K take the byte first; true when b
// was theirs.
bool control_take(uint8_t b, stage_out& out);
// A byte outside any code: the action bytes act, everything else goes out.
void control_byte(uint8_t b, stage_out& out);
// Whether control_take would take nothing, and whether control_byte passes b
// on as it is.
bool control_idle();
bool control_passes(uint8_t b);

// The text of ^F letter or ^K letter (lead 6 or 11); act = false gives the
// text alone, with nothing hung up, cleared or collected.
std::string control_text(uint8_t lead, uint8_t letter, bool act);
// Visible length of the control code at p (p[0] is 6 or 11) for centring;
// used gets the number of bytes the code takes.
size_t measure_control(const uint8_t* p, size_t n, size_t& used);

void term_repeat_char(uint8_t c, uint8_t count);

}  // namespace velk::term
