// The code stage: display codes (a backquote, a letter, arguments, a colon)
// are found in the text and handed on as events; control bytes and the
// BBS's ^F and ^K codes go to the control-code stage beside it.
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

// Where the code stage's events go, and the control-code stage it works
// beside; user is handed back to each.
struct code_sink {
    void* user;
    // A whole display code: its letter in upper case and its arguments. The
    // stage holds nothing pending by then, so the code may write output.
    void (*display_code)(void* user, char letter, std::string_view arg);
    // Takes the byte when a ^F or ^K code or a collector has begun (true).
    bool (*control_take)(void* user, uint8_t b, stage_out& out);
    // Every byte outside a display code that control_take did not take.
    void (*control_byte)(void* user, uint8_t b, stage_out& out);
};

// One byte in; what goes on to the caller and the local screen is added to
// out, a finished display code goes to the sink.
void code_stage(code_state& st, uint8_t b, stage_out& out, const code_sink& sink);
// No display code is pending.
inline bool code_idle(const code_state& st) { return st.len == 0; }
// The byte that begins a display code.
constexpr bool code_acts_on(uint8_t b) { return b == '`'; }
// Whether a backquote followed by b begins no display code at all: the
// stage gives out both as they stand.
bool code_none_after_backquote(uint8_t b);
// A text that must show exactly as it stands (a caller's words, a name):
// its backquotes doubled, so nothing in it is taken for a display code.
std::string term_literal(std::string_view s);

}  // namespace velk::term
