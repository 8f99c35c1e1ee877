// The caller's character set. Inside the door every text is code page 437;
// a caller whose terminal speaks UTF-8 (VELK_CHARSET=utf-8) gets the text
// as UTF-8, and the characters it types come back as CP437 bytes. Control
// bytes, ANSI sequences and the parameter bytes of AVATAR sequences are
// not text and pass as they are.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::link {

// Whether a setting's value (VELK_CHARSET) names UTF-8: "utf-8" or "utf8",
// in any case.
bool charset_names_utf8(std::string value);
// The character set of this call's caller, as the door learnt it; the
// conversion starts afresh, outside any sequence.
void charset_use(bool utf8);
bool charset_is_utf8();
// The door's bytes in the caller's character set, appended to out.
void charset_encode(std::string_view in, std::string& out);
// The caller's next key as a CP437 byte, first being the byte already
// received; more bytes of a UTF-8 character are taken from the line. A
// character without a CP437 form becomes "?".
uint8_t charset_decode_key(uint8_t first);

}  // namespace velk::link
