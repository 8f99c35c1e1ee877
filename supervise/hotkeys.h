// The sysop's hot keys: a table of handlers by scan code, dispatched by the
// key poll for extended keys typed on the local keyboard.
#pragma once
#include <cstdint>

namespace supervise {

using hot_key_proc = void (*)();
constexpr int hot_key_slots = 151;
extern hot_key_proc hot_key_table[hot_key_slots];

// Scan codes of the default slots.
constexpr uint8_t scan_alt_q = 16, scan_alt_o = 24, scan_alt_s = 31, scan_alt_g = 34,
                  scan_alt_h = 35, scan_alt_l = 38, scan_alt_c = 46, scan_alt_n = 49,
                  scan_up = 72, scan_down = 80;

void clear_hot_keys();             // every slot empty

}  // namespace supervise
