// The BBS's ^F and ^K codes: their texts, from the caller's and the system's
// records, and what the action codes do to the call. The control-code stage
// finds the codes; the device hands them here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::term {

// The text of ^F letter or ^K letter (lead ctl_f or ctl_k); act = false
// gives the text alone, with nothing hung up or cleared.
std::string control_text(uint8_t lead, uint8_t letter, bool act);
// The prompt a ^K ] code names by its three digits.
std::string prompt_text(std::string_view digits);
// ^K [ : the attribute on both screens.
void set_code_colour(uint8_t attr);
// ^A, ^G, ^W, each after what was sent before it has gone.
void run_control_action(uint8_t b);
// Visible length of the control code at p (p[0] is ctl_f or ctl_k) for
// centring; used gets the number of bytes the code takes.
size_t measure_control(const uint8_t* p, size_t n, size_t& used);

}  // namespace velk::term
