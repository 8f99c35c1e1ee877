// The AVATAR/0+ command bytes and the length of each ^V sequence, shared by
// the stage that carries them out and the link edge that must tell their
// parameter bytes from text.
#pragma once
#include <cstdint>

namespace velk::common {

constexpr uint8_t avt_clear = 12, avt_command = 22, avt_repeat = 25;  // ^L, ^V, ^Y

// Length of a ^V sequence (^V and the command byte included) by its command
// byte; 0: not a command. The repeat-pattern command (^V ^Y) has its length
// in its third byte.
constexpr uint8_t avatar_command_length[26] = {
    0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

// ^V ^M attribute, character, lines, columns: the one parameter that is a
// character, at this place in the sequence.
constexpr uint8_t avt_init_area = 13, avt_init_area_char_at = 3;

}  // namespace velk::common
