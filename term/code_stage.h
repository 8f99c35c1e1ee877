// The code stage: display codes (a backquote, a letter, arguments, a colon)
// are carried out through the screen operations; control bytes and the
// BBS's ^F and ^K codes go to the control-code expansion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"
#include "term/bytes.h"

namespace velk::term {

constexpr int display_code_max = 10;

struct code_state {
    char pending[display_code_max];  // begins with the backquote
    uint8_t len = 0;                 // 0: no display code pending
};

inline code_state& code() { return common::served<code_state>(); }

// True for what may stand between the backquote of a display code and its
// colon: a code letter (either case) or a character of its arguments.
bool display_code_part(uint8_t c);

// One byte in; what goes on to the caller and the local screen is added to out.
void code_stage(uint8_t b, stage_out& out);
// No display code or control code is pending: every byte the stage does
// not act on passes one for one.
bool code_idle();
// The backquote and the control bytes the stage acts on.
bool code_acts_on(uint8_t b);
// The same for one byte, as a text.
std::string term_expand_byte(uint8_t b);
// A text that must show exactly as it stands (a caller's words, a name):
// its backquotes doubled, so nothing in it is taken for a display code.
std::string term_literal(std::string_view s);

}  // namespace velk::term
