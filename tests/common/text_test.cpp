/*
 * Pins down the text helpers by comparing their results, byte for byte, with fixed expectations.
 * Blank detection and upper-casing are run over all 256 byte values, the rest over short tables
 * and single cases. Two rules recur: filled, padded and converted C texts stop at 255 characters,
 * and number parsing answers 0 instead of reporting an error.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/text.h"

using namespace velk;

using namespace common;

namespace {

// Built from numbers because a plain literal turned into a std::string would end at its first nul,
// and nul is one of the blanks under test.
std::string bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST(Text, BlanksAreNulTabSpaceAnd255) {
    // The counter is an int since a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(is_blank(static_cast<uint8_t>(c)), c == 0 || c == 9 || c == 32 || c == 255) << c;
}

TEST(Text, Trimming) {
    const std::string raw = bytes({0, 9, ' ', 255, 'a', ' ', 'b', 255, 0, 9, ' '});
    EXPECT_EQ(trim_left(raw), bytes({'a', ' ', 'b', 255, 0, 9, ' '}));
    EXPECT_EQ(trim_right(raw), bytes({0, 9, ' ', 255, 'a', ' ', 'b'}));
    EXPECT_EQ(trim(raw), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    // A number behind a long run of blanks is still found.
    EXPECT_EQ(trim(std::string(300, ' ') + "12"), "12");
}

TEST(Text, LastChar) {
    EXPECT_EQ(last_char(""), 0);
    EXPECT_EQ(last_char("ab"), 'b');
    // A byte above 127 must come back as 254, not as the negative value a signed char would give.
    EXPECT_EQ(last_char(bytes({'a', 254})), 254);
}

TEST(Text, AddBackslash) {
    // Blanks at both ends go first, then a backslash is added unless the text is empty or already
    // ends in a colon or backslash. So "  C:\RA  " gains one, while "C:" stays as it is.
    struct { const char* in; const char* out; } cases[] = {
        {"C:", "C:"},
        {"C:\\RA\\", "C:\\RA\\"},
        {"  C:\\RA  ", "C:\\RA\\"},
        {"\tNODES\t", "NODES\\"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(add_backslash(c.in), c.out) << '"' << c.in << '"';
}

TEST(Text, UpperCaseOfThePcCharacterSet) {
    const std::pair<uint8_t, uint8_t> accented[] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                                                    {135, 128}, {145, 146}, {148, 153}, {164, 165}};
    for (int c = 0; c < 256; ++c) {
        uint8_t want = static_cast<uint8_t>(c);
        // The plain letters lie 32 apart, but the accented pairs follow no fixed distance (129 to
        // 154, 130 to 144) and need the table. A byte in neither group must come back unchanged.
        if (c >= 'a' && c <= 'z') want = static_cast<uint8_t>(c - 32);
        for (auto [small, capital] : accented)
            if (c == small) want = capital;
        EXPECT_EQ(upper_char(static_cast<uint8_t>(c)), want) << c;
    }
    EXPECT_EQ(upper_text(bytes({'k', 'r', 129, 'g', 'e', 'r', 255})), bytes({'K', 'R', 154, 'G', 'E', 'R', 255}));
}

TEST(Text, CharStringAndPadding) {
    EXPECT_EQ(char_string('-', 3), "---");
    EXPECT_EQ(char_string('-', 0), "");
    EXPECT_EQ(char_string('-', -4), "");
    EXPECT_EQ(char_string('-', 1000).size(), 255u);

    EXPECT_EQ(pad_left("7", 3, '0'), "007");
    EXPECT_EQ(pad_left("1234", 3, '0'), "1234");   // never cut
    EXPECT_EQ(pad_left_spaces("ab", 4), "  ab");
    EXPECT_EQ(pad_right("ab", 4, '.'), "ab..");
    EXPECT_EQ(pad_right_spaces("abcde", 4), "abcde");
    EXPECT_EQ(pad_right_spaces("", 0), "");
    EXPECT_EQ(pad_right_spaces("x", 400).size(), 255u);  // a text stays a text
}

TEST(Text, IntToText) {
    struct { int32_t n; const char* out; } cases[] = {
        {0, "0"}, {-5, "0"}, {INT32_MIN, "0"}, {7, "7"}, {1000, "1000"}, {INT32_MAX, "2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(int_to_text(c.n), c.out) << c.n;
}

TEST(Text, TextToInt) {
    // The whole trimmed text has to be a number, so "12a" gives 0, which a caller can't tell from
    // a real zero. Hex after $ may fill all 32 bits: $FFFFFFFF comes out as -1, while $100000000
    // needs a 33rd bit and gives 0. Decimal must fit the signed range, so 2147483648 gives 0 too.
    struct { std::string in; int32_t out; } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"\t12\t", 12},
        {bytes({255, '4', '2', 0}), 42},
        {"+12", 12},
        {"-12", -12},
        {"007", 7},
        {"12a", 0},
        {"1 2", 0},
        {"a12", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+", 0},
        {"$", 0},
        {"1.5", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", INT32_MAX},
        {"$100000000", 0},
        {"$G", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(text_to_int(c.in), c.out) << '"' << c.in << '"';
}

TEST(Text, Hex) {
    EXPECT_EQ(byte_to_hex(0), "00");
    EXPECT_EQ(byte_to_hex(0x1F), "1F");
    EXPECT_EQ(byte_to_hex(0xA0), "A0");
    EXPECT_EQ(byte_to_hex(255), "FF");
    // Characters that are no hex digits are skipped and only the low eight bits remain: "7-F"
    // reads as 7F, "1FF" loses its leading 1, and "100" ends as 0.
    struct { const char* in; uint8_t out; } cases[] = {
        {"1F", 31}, {"1f", 31}, {"1FF", 255}, {"G7", 7}, {"", 0}, {"xyz", 0}, {"7-F", 0x7F}, {"100", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_to_byte(c.in), c.out) << '"' << c.in << '"';
}

TEST(Text, CStringToText) {
    const char with_nul[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(cstring_to_text(with_nul, sizeof with_nul), "ab");
    const char no_nul[] = {'a', 'b', 'c'};
    EXPECT_EQ(cstring_to_text(no_nul, sizeof no_nul), "abc");  // never past the buffer
    std::string long_one(400, 'x');
    // The size passed includes the closing nul, so it is the 255 limit that cuts the 400
    // characters here.
    EXPECT_EQ(cstring_to_text(long_one.c_str(), long_one.size() + 1).size(), 255u);
    EXPECT_EQ(cstring_to_text(with_nul, 0), "");
}

}  // namespace
