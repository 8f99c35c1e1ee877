// The named fields of the BBS's records, and how a field reads as text and
// is set from text.
#include <cctype>
#include <cstring>
#include <limits>

#include "bbs/records.h"
#include "bbs/language.h"
#include "tools/bbs.h"

namespace velk::tools {

namespace {

using bbs::config_image;
using bbs::exitinfo_image;

// The kind given here must match the member's real size: set_field stores 4, 2 or 1 bytes by kind
// and never looks at the member itself. The width stays 0 because it counts only for texts.
#define NUM(rec, f, k) field{#f, offsetof(rec, f), kind::k, 0}
// The offset points at the length byte in front of the characters, so the width is one less than
// the member's size.
#define TXT(rec, f) field{#f, offsetof(rec, f), kind::text, sizeof(rec::f) - 1}

constexpr field exitinfo_table[] = {
    NUM(exitinfo_image, Baud, u16),
    NUM(exitinfo_image, TotalCalls, i32),
    TXT(exitinfo_image, LastCaller),
    TXT(exitinfo_image, UserName),
    TXT(exitinfo_image, Location),
    TXT(exitinfo_image, Password),
    TXT(exitinfo_image, DataPhone),
    TXT(exitinfo_image, VoicePhone),
    TXT(exitinfo_image, LastTime),
    TXT(exitinfo_image, LastDate),
    NUM(exitinfo_image, Attribute, bits),
    NUM(exitinfo_image, FlagsA, bits),
    NUM(exitinfo_image, FlagsB, bits),
    NUM(exitinfo_image, FlagsC, bits),
    NUM(exitinfo_image, FlagsD, bits),
    NUM(exitinfo_image, NetmailCredit, u16),
    NUM(exitinfo_image, MsgsPosted, u16),
    NUM(exitinfo_image, HighRead, u16),
    NUM(exitinfo_image, SecurityLevel, u16),
    NUM(exitinfo_image, TimesCalled, u16),
    NUM(exitinfo_image, UploadFiles, u16),
    NUM(exitinfo_image, DownloadFiles, u16),
    NUM(exitinfo_image, UploadKB, u16),
    NUM(exitinfo_image, DownloadKB, u16),
    NUM(exitinfo_image, TimeUsedToday, u16),
    NUM(exitinfo_image, ScreenLength, u16),
    NUM(exitinfo_image, Attribute2, bits),
    NUM(exitinfo_image, Group, u8),
    NUM(exitinfo_image, EventStatus, u8),
    TXT(exitinfo_image, EventTime),
    NUM(exitinfo_image, EventErrorLevel, u8),
    NUM(exitinfo_image, TimeLeft, u16),
    NUM(exitinfo_image, KFCount, u16),
    NUM(exitinfo_image, SpeedLimit, u16),
    TXT(exitinfo_image, WriteTime),
    NUM(exitinfo_image, WantsChat, u8),
    TXT(exitinfo_image, Handle),
    TXT(exitinfo_image, Comment),
    TXT(exitinfo_image, FirstCallDate),
    TXT(exitinfo_image, BirthDate),
    TXT(exitinfo_image, F6Date),
    NUM(exitinfo_image, K1Value, u8),
    NUM(exitinfo_image, K2Value, u8),
    NUM(exitinfo_image, LanguageNumber, u8),
    NUM(exitinfo_image, DateFormat, u8),
    TXT(exitinfo_image, OtherName),
    NUM(exitinfo_image, SpeedSuffixOn, u8),
    NUM(exitinfo_image, SysopNext, u8),
    NUM(exitinfo_image, EmsiSession, u8),
    TXT(exitinfo_image, EmsiCapabilities),
    TXT(exitinfo_image, EmsiExtra),
    TXT(exitinfo_image, EmsiSoftware),
};

// The paging hours are seven texts of six bytes, Sunday first.
#define DAY(f, i, day) field{#f "." day, offsetof(config_image, f) + 6 * (i), kind::text, 5}
// Each day lies six bytes after the one before, a length byte and five characters, so "Wed" starts
// 18 bytes into the array. The dot in the name is what in_group looks for when a setting names the
// whole week.
#define WEEK(f) DAY(f, 0, "Sun"), DAY(f, 1, "Mon"), DAY(f, 2, "Tue"), DAY(f, 3, "Wed"), \
                DAY(f, 4, "Thu"), DAY(f, 5, "Fri"), DAY(f, 6, "Sat")

constexpr field config_table[] = {
    WEEK(PagingStart),
    WEEK(PagingEnd),
    TXT(config_image, TextFilesPath),
    TXT(config_image, MsgBasePath),
    TXT(config_image, SysPath),
    TXT(config_image, SysopName),
    TXT(config_image, LogFileName),
    NUM(config_image, DirectVideoOn, u8),
    NUM(config_image, SnowCheckOn, u8),
    NUM(config_image, PageLength, u16),
    NUM(config_image, StatusFore, u8),
    NUM(config_image, StatusBack, u8),
    NUM(config_image, WantChatFore, u8),
    NUM(config_image, WantChatBack, u8),
    NUM(config_image, MultiLine, u8),
    NUM(config_image, LogStyle, u8),
    TXT(config_image, SpeedSuffix),
    NUM(config_image, SendBreak, u8),
    TXT(config_image, SemaphorePath),
};

using bbs::language_record;
constexpr field language_table[] = {
    TXT(language_record, LanguageName),
    TXT(language_record, RalFileName),
    TXT(language_record, LanguageTextPath),
};

// Offsets and width are written out by hand here, not taken with offsetof, so a change to the
// layout of the record must be repeated in this table.
constexpr field useron_table[] = {
    field{"Name", 0, kind::text, 35},
    field{"Node", 72, kind::u8, 0},
};

#undef NUM
#undef TXT
#undef DAY
#undef WEEK

// A byte as two hex digits, as the record's texts and bit fields show it.
std::string hex_byte(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    // The braces build a string of exactly two characters, so a small value keeps its leading
    // zero: 10 gives "0A".
    return {digits[b >> 4], digits[b & 15]};
}

// Gives -1 for anything that is not a hex digit, which callers must test before using the value.
// parse_number uses it for decimal too and turns away digits that reach its base.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The sizes are compared first, so the loop can index both texts with one counter. The casts to
// unsigned char matter because tolower is undefined for negative values other than EOF, which a
// plain char above 127 may give.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::span<const field> exitinfo_fields() { return exitinfo_table; }
std::span<const field> config_fields() { return config_table; }
std::span<const field> language_fields() { return language_table; }
std::span<const field> useron_fields() { return useron_table; }

// The result points into the table itself and is null when no name matches. Only full names count:
// "PagingStart" finds nothing here, "PagingStart.Sun" does.
const field* find_field(std::span<const field> table, std::string_view name) {
    for (const field& f : table)
        if (same_name(f.name, name)) return &f;
    return nullptr;
}

std::string escape_text(std::string_view s) {
    std::string out;
    // Taking the bytes as unsigned char keeps those above 127 positive, both for the range test
    // and for hex_byte.
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + hex_byte(c);
        }
    }
    return out;
}

std::string unescape_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs all four characters within the text, hence the bound on i + 3 before the
        // digits are read. Anything incomplete, such as "\x4" at the end, is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex_digit(s[i + 2]) >= 0 &&
            hex_digit(s[i + 3]) >= 0) {
            // "\x41" gives 4 * 16 + 1 = 65, one byte. The skip of three below and the loop's own
            // step then pass the four characters read.
            out += static_cast<char>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool parse_number(std::string_view s, int64_t& n) {
    // The words come before the digits so that switches kept as number fields can be set with yes
    // or no; the comma expression stores n and returns true.
    if (same_name(s, "yes") || same_name(s, "on") || same_name(s, "true")) return n = 1, true;
    if (same_name(s, "no") || same_name(s, "off") || same_name(s, "false")) return n = 0, true;
    int base = 10;
    bool negative = false;
    // The sign is taken off before the base prefix, so "-$10" reads as -16. A lone "-" or "$"
    // leaves nothing and is refused below.
    if (!s.empty() && s[0] == '-') negative = true, s.remove_prefix(1);
    if (s.starts_with("$")) base = 16, s.remove_prefix(1);
    else if (s.starts_with("0x") || s.starts_with("0X")) base = 16, s.remove_prefix(2);
    // Twelve digits stay below 2^48 even in base 16, so the sum cannot overflow int64_t. Whether
    // the number fits its field is left to the caller.
    if (s.empty() || s.size() > 12) return false;
    n = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        // A bad character ends the parse with n already changed ("12x" leaves 12), so n counts
        // only when the result is true.
        if (d < 0 || d >= base) return false;
        n = n * base + d;
    }
    if (negative) n = -n;
    return true;
}

std::string field_value(const uint8_t* record, const field& f) {
    const uint8_t* p = record + f.offset;
    switch (f.k) {
        case kind::u8: return std::to_string(p[0]);
        // The low byte comes first: bytes 2C 01 give 44 + 256 = 300.
        case kind::u16: return std::to_string(p[0] | p[1] << 8);
        case kind::i32: {
            int32_t v;
            // Copied rather than read through a pointer, since a field in a packed record need not
            // be aligned for an int32_t.
            std::memcpy(&v, p, 4);
            return std::to_string(v);
        }
        case kind::bits: return "$" + hex_byte(p[0]);
        case kind::text: {
            // The length byte comes from the record and may exceed the field; capping it at the
            // width keeps the read from running into the next field.
            const size_t len = p[0] > f.width ? f.width : p[0];
            return escape_text(std::string_view(reinterpret_cast<const char*>(p + 1), len));
        }
    }
    return {};
}

// Every check comes before the first write, so a refused value leaves the record as it was.
bool set_field(uint8_t* record, const field& f, std::string_view value, std::string& error) {
    uint8_t* p = record + f.offset;
    if (f.k == kind::text) {
        // Escapes are resolved before measuring, so "\x41" takes up one character of the width,
        // not four.
        const std::string s = unescape_text(value);
        if (s.size() > f.width) {
            error = std::string(f.name) + " holds at most " + std::to_string(f.width) + " characters";
            return false;
        }
        p[0] = static_cast<uint8_t>(s.size());
        std::memcpy(p + 1, s.data(), s.size());
        // Clearing the rest keeps no trace of a longer earlier text, such as a default that the
        // description replaces.
        std::memset(p + 1 + s.size(), 0, f.width - s.size());
        return true;
    }
    int64_t n;
    if (!parse_number(value, n)) {
        error = std::string(f.name) + " needs a number, not \"" + std::string(value) + "\"";
        return false;
    }
    // Only i32 accepts negative numbers; u8 and bits share the range 0 to 255.
    const int64_t lo = f.k == kind::i32 ? std::numeric_limits<int32_t>::min() : 0;
    const int64_t hi = f.k == kind::i32 ? std::numeric_limits<int32_t>::max() : f.k == kind::u16 ? 65535 : 255;
    if (n < lo || n > hi) {
        error = std::string(f.name) + " must lie between " + std::to_string(lo) + " and " + std::to_string(hi);
        return false;
    }
    const size_t bytes = f.k == kind::i32 ? 4 : f.k == kind::u16 ? 2 : 1;
    // Stores the low byte first, so 300 in a u16 becomes 2C 01. The unsigned cast keeps the two's
    // complement pattern of negative numbers: -2 in an i32 becomes FE FF FF FF.
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    return true;
}

}  // namespace velk::tools
