// Code page 437, the PC's character set, in Unicode: how the sysop's
// terminal shows a cell and how a character typed there becomes a PC byte.
#pragma once
#include <cstdint>
#include <string_view>

namespace velk::platform {

// The glyph of a screen byte as UTF-8, 1 to 3 bytes (0-31 and 127 are the
// PC's graphic symbols; 0 shows as a blank).
std::string_view cp437_utf8(uint8_t c);
// The PC byte for a character, -1 when code page 437 has none. Control
// characters map to themselves.
int unicode_to_cp437(char32_t u);

}  // namespace velk::platform
