// Scan codes of the PC keyboard: the second byte of an extended key (one
// whose character byte is 0), as the BIOS reports them.
#pragma once
#include <cstdint>

namespace velk::platform {

// ALT + letter.
constexpr uint8_t scan_alt_q = 16, scan_alt_w = 17, scan_alt_e = 18, scan_alt_r = 19, scan_alt_t = 20,
                  scan_alt_y = 21, scan_alt_u = 22, scan_alt_i = 23, scan_alt_o = 24, scan_alt_p = 25,
                  scan_alt_a = 30, scan_alt_s = 31, scan_alt_d = 32, scan_alt_f = 33, scan_alt_g = 34,
                  scan_alt_h = 35, scan_alt_j = 36, scan_alt_k = 37, scan_alt_l = 38, scan_alt_z = 44,
                  scan_alt_x = 45, scan_alt_c = 46, scan_alt_v = 47, scan_alt_b = 48, scan_alt_n = 49,
                  scan_alt_m = 50;

// Function keys: F1 to F10 follow one another.
constexpr uint8_t scan_f1 = 59, scan_f2 = 60, scan_f3 = 61, scan_f4 = 62, scan_f5 = 63, scan_f6 = 64,
                  scan_f7 = 65, scan_f8 = 66, scan_f9 = 67, scan_f10 = 68;

// The cursor and editing keys.
constexpr uint8_t scan_home = 71, scan_up = 72, scan_pgup = 73, scan_left = 75, scan_right = 77,
                  scan_end = 79, scan_down = 80, scan_pgdn = 81, scan_ins = 82, scan_del = 83,
                  scan_ctrl_left = 115, scan_ctrl_right = 116;

}  // namespace velk::platform
