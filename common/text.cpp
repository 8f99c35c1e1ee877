// Blank trimming, padding, PC upper case and number conversion. Every text
// the door keeps is at most 255 characters, so nothing here grows past that.
#include "common/text.h"

#include <algorithm>
#include <cstdio>

namespace velk::common {

// NUL, tab, space and 255, the no-break space of code page 437; carriage return and line feed do
// not count, so trimming keeps them.
bool is_blank(uint8_t c) { return c == 0 || c == 9 || c == 32 || c == 255; }

namespace {

constexpr size_t max_text = 255;

// Keeps the first 255 characters and drops the rest without telling the caller.
std::string bounded(std::string s) {
    if (s.size() > max_text) s.resize(max_text);
    return s;
}

// Returns -1 for anything but a hexadecimal digit: text_to_int then gives up, while hex_to_byte
// skips the character.
int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string_view without_leading_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank(static_cast<uint8_t>(s[i]))) ++i;
    return s.substr(i);
}

std::string_view without_trailing_blanks(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && is_blank(static_cast<uint8_t>(s[n - 1]))) --n;
    return s.substr(0, n);
}

}  // namespace

std::string trim_left(std::string_view s) { return bounded(std::string(without_leading_blanks(s))); }

std::string trim_right(std::string_view s) { return bounded(std::string(without_trailing_blanks(s))); }

std::string trim(std::string_view s) {
    return bounded(std::string(without_leading_blanks(without_trailing_blanks(s))));
}

uint8_t last_char(std::string_view s) { return s.empty() ? 0 : static_cast<uint8_t>(s.back()); }

// An empty name stays empty, so it never turns into the root directory, and "C:" stays as it is,
// because "C:\" would mean the drive's root instead of its current directory.
std::string add_backslash(std::string_view s) {
    std::string t = trim(s);
    uint8_t last = last_char(t);
    if (!t.empty() && last != ':' && last != '\\') t = bounded(t + '\\');
    return t;
}

// Cuts after the last backslash, slash or colon, so "C:\BBS\A.TXT" gives "A.TXT"; a path that ends
// in one of them gives an empty text.
std::string file_name_part(std::string_view path) {
    const size_t cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

uint8_t upper_char(uint8_t c) {
    // The accented small letters of code page 437 that have a capital in it.
    static constexpr uint8_t accented[][2] = {
        {129, 154}, {130, 144}, {132, 142}, {134, 143},
        {135, 128}, {145, 146}, {148, 153}, {164, 165},
    };
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    for (const auto& pair : accented)
        if (pair[0] == c) return pair[1];
    return c;
}

std::string upper_text(std::string_view s) {
    std::string t = bounded(std::string(s));
    for (char& c : t) c = static_cast<char>(upper_char(static_cast<uint8_t>(c)));
    return t;
}

// A negative count gives an empty text, and one above 255 gives 255 characters.
std::string char_string(uint8_t c, int count) {
    return std::string(static_cast<size_t>(std::clamp(count, 0, static_cast<int>(max_text))),
                       static_cast<char>(c));
}

std::string pad_left(std::string_view s, int width, uint8_t fill) {
    std::string t = bounded(std::string(s));
    // The width is capped at 255 as well. "7" at width 2 lacks one character and becomes "07"; a
    // text already wide enough is returned without being cut to the width.
    int missing = std::min(width, static_cast<int>(max_text)) - static_cast<int>(t.size());
    return missing > 0 ? char_string(fill, missing) + t : t;
}

std::string pad_left_spaces(std::string_view s, int width) { return pad_left(s, width, ' '); }

std::string pad_right(std::string_view s, int width, uint8_t fill) {
    std::string t = bounded(std::string(s));
    int missing = std::min(width, static_cast<int>(max_text)) - static_cast<int>(t.size());
    return missing > 0 ? t + char_string(fill, missing) : t;
}

std::string pad_right_spaces(std::string_view s, int width) { return pad_right(s, width, ' '); }

std::string int_to_text(int32_t n) {
    // Counts, sizes and node numbers only: nothing at or below zero is shown
    // other than as "0".
    if (n <= 0) return "0";
    return std::to_string(n);
}

int32_t text_to_int(std::string_view s) {
    // Optional sign, then decimal digits, or "$" and hexadecimal digits.
    // Anything else, or a number that does not fit 32 bits, is not a number
    // and reads as 0.
    std::string t = trim(s);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    bool hex = i < t.size() && t[i] == '$';
    if (hex) ++i;
    // A sign or "$" with no digit after it is not a number.
    if (i == t.size()) return 0;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        int d = hex ? hex_digit(static_cast<uint8_t>(t[i])) : t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -1;
        if (d < 0) return 0;
        value = value * (hex ? 16 : 10) + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The decimal limit is one above INT32_MAX to let -2147483648 through.
        if (value > (hex ? int64_t{0xFFFFFFFF} : int64_t{0x80000000})) return 0;
    }
    if (hex) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(value);
        // Unsigned subtraction wraps, so "-$1" becomes the pattern $FFFFFFFF and reads as -1.
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    if (negative) return static_cast<int32_t>(-value);
    // Only a positive 2147483648 is still too large here; its negative has already been returned.
    if (value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

std::string byte_to_hex(uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

uint8_t hex_to_byte(std::string_view s) {
    uint8_t value = 0;
    for (char c : upper_text(s)) {
        int d = hex_digit(static_cast<uint8_t>(c));
        // Other characters are skipped, and the cast drops the higher digits, so only the last two
        // count: "1F3" gives $F3.
        if (d >= 0) value = static_cast<uint8_t>(value * 16 + d);
    }
    return value;
}

std::string cstring_to_text(const char* bytes, size_t capacity) {
    size_t n = 0;
    // A field filled to its capacity has no NUL, so the scan must also stop at the limit.
    size_t limit = std::min(capacity, max_text);
    while (n < limit && bytes[n] != 0) ++n;
    return std::string(bytes, n);
}

std::string flag_string(uint8_t flags) {
    std::string s;
    // Runs at least once and stops when no set bits remain; the padding supplies the rest. 5 gives
    // "X-X", then "X-X-----".
    do {
        s += (flags & 1) ? 'X' : '-';
        flags = static_cast<uint8_t>(flags >> 1);
    } while (flags != 0);
    return pad_right(s, 8, '-');
}

std::optional<std::string> vformat(const char* format, va_list args) {
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    // One byte more than the measured length, for the NUL that vsnprintf writes; pop_back removes
    // it again. The result is not cut to 255 characters.
    std::string text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    if (n < 0) return std::nullopt;
    text.pop_back();
    return text;
}

}  // namespace velk::common
