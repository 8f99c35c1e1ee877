// Text, number and date helpers. Texts are byte strings in code page 437 of
// at most 255 characters; every operation returns a new text.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::common {

bool is_blank(uint8_t c);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);
std::string trim(std::string_view s);
uint8_t last_char(std::string_view s);
std::string add_backslash(std::string_view s);
// The file's own name, without the directory (DOS or host) in front of it:
// what a caller may be shown of a path on the BBS machine.
std::string file_name_part(std::string_view path);
uint8_t upper_char(uint8_t c);
std::string upper_text(std::string_view s);
std::string char_string(uint8_t c, int count);
std::string pad_left(std::string_view s, int width, uint8_t fill);
std::string pad_left_spaces(std::string_view s, int width);
std::string pad_right(std::string_view s, int width, uint8_t fill);
std::string pad_right_spaces(std::string_view s, int width);
std::string int_to_text(int32_t n);
int32_t text_to_int(std::string_view s);
std::string byte_to_hex(uint8_t b);
uint8_t hex_to_byte(std::string_view s);
std::string cstring_to_text(const char* bytes, size_t capacity);
// Eight flags of a byte as "X" and "-", lowest bit first.
std::string flag_string(uint8_t flags);
std::string today_text();
std::string time_text(bool with_seconds, bool with_hundredths);

// printf's format over the arguments, as a string; nullopt when the format
// cannot be carried out.
std::optional<std::string> vformat(const char* format, va_list args);

}  // namespace velk::common
