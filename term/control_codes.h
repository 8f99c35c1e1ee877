// The BBS's control codes inside output: ^F and ^K codes with caller and
// system data, the colour and prompt collectors, single action bytes.
#pragma once
#include <cstdint>
#include <string>

namespace term {

// One output byte in, the text that goes on to the caller and the screen.
std::string term_expand_byte(uint8_t b);
// The text a byte would give, without performing any action and leaving the
// expansion state as it was (used when centring measures a line).
std::string term_measure_byte(uint8_t b);
void term_repeat_char(uint8_t c, uint8_t count);

}  // namespace term
