// The stand-in BBS: the records it writes and shows, described field by
// field, so one table serves the description file, the writer and `show`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velk::tools {

enum class kind { u8, u16, i32, text, bits };

struct field {
    const char* name;
    size_t offset;
    kind k;
    size_t width;   // characters of a text
};

std::span<const field> exitinfo_fields();
std::span<const field> config_fields();
std::span<const field> language_fields();
std::span<const field> useron_fields();

bool same_name(std::string_view a, std::string_view b);  // ignoring case
const field* find_field(std::span<const field> table, std::string_view name);  // case-insensitive
// The field as `show` prints it: numbers in decimal, option bytes as $hex,
// texts with bytes outside printable ASCII as \xNN.
std::string field_value(const uint8_t* record, const field& f);
// Sets the field from a description value; false with a reason when the
// value does not fit.
bool set_field(uint8_t* record, const field& f, std::string_view value, std::string& error);

std::string escape_text(std::string_view s);
std::string unescape_text(std::string_view s);
// Decimal, or hexadecimal after "$" or "0x"; false when it is neither.
bool parse_number(std::string_view s, int64_t& n);

// velk-bbs make DIR [DESCRIPTION]
int make_system(const std::string& dir, const std::string& description);
// velk-bbs show FILE
int show_file(const std::string& path);

}  // namespace velk::tools
