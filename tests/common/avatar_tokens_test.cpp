// The AVATAR framing one byte at a time: what each byte is, and that the
// record alone carries a sequence from one write to the next.
#include <gtest/gtest.h>

#include <string>

#include "common/avatar_tokens.h"

using namespace velk::common;
using namespace std::string_literals;

namespace {

// One letter a byte (t text, L lead, C command, p parameter, c character,
// n pattern length, # count, X not a command), "!" after the byte that
// completes a sequence.
std::string tokens_of(avatar_tokens& st, const std::string& in) {
    std::string r;
    for (char b : in) {
        const avatar_event e = avatar_next(st, static_cast<uint8_t>(b));
        r += "tLCpcn#X"[static_cast<int>(e.token)];
        if (e.complete) r += '!';
    }
    return r;
}

const struct {
    std::string in;
    std::string tokens;
    bool between;  // no sequence under way afterwards
} cases[] = {
    {"ab\r\n\x1b[", "tttttt", true},
    {"\x0c" "a", "L!t", true},                                    // ^L is whole at once
    {"\x16\x01\x1e" "x", "LCp!t", true},                          // ^V ^A attribute
    {"\x16\x01\x16", "LCp!", true},                               // a parameter is never a lead
    {"\x16\x02", "LC!", true},
    {"\x16\x08\x05\x0c", "LCpp!", true},                          // ^V ^H row, column
    {"\x16\x08\x05", "LCp", false},
    {"\x16\x0a\x01\x02\x03\x04\x05" "z", "LCppppp!t", true},      // ^V ^J scroll
    {"\x16\x0c\x1e\x02\x03", "LCppp!", true},                     // ^V ^L fill with blanks
    {"\x16\x0d\x1e\xdb\x02\x03", "LCpcpp!", true},                // ^V ^M: its character
    {"\x16\x0d\x1e\x16\x02\x03", "LCpcpp!", true},
    {"\x16\x0e", "LC!", true},
    {"\x19\x16\x05" "a", "Lc#!t", true},                          // ^Y character, count
    {"\x19\x19", "Lc", false},
    {"\x16\x19\x02" "a\x16\x03" "z", "LCncc#!t", true},           // ^V ^Y pattern, count
    {"\x16\x19\x00\x04" "z"s, "LCn#!t", true},                    // an empty pattern
    {"\x16\x19\x01", "LCn", false},
    {"\x16\x1fx", "LXt", true},                                   // no such command: both text
    {"\x16\x00y"s, "LXt", true},
    {"\x16\x0f", "LX", true},
    {"\x16\x16\x01\x07", "LXtt", true},                           // the second ^V is text too
    {"\x16\xff\x0c", "LXL!", true},
};

TEST(AvatarTokens, EachByteIsTold) {
    for (const auto& c : cases) {
        avatar_tokens st;
        EXPECT_EQ(tokens_of(st, c.in), c.tokens) << testing::PrintToString(c.in);
        EXPECT_EQ(avatar_between(st), c.between) << testing::PrintToString(c.in);
    }
}

TEST(AvatarTokens, ASequenceResumesAtEverySplit) {
    for (const auto& c : cases) {
        for (size_t at = 0; at <= c.in.size(); ++at) {
            avatar_tokens first;
            std::string got = tokens_of(first, c.in.substr(0, at));
            avatar_tokens resumed = first;  // all there is between two writes
            got += tokens_of(resumed, c.in.substr(at));
            EXPECT_EQ(got, c.tokens) << testing::PrintToString(c.in) << " split at " << at;
        }
    }
}

TEST(AvatarTokens, ALongPatternIsFramedToItsCount) {
    const std::string seq = "\x16\x19\xff"s + std::string(255, '\x16') + "\x02";
    avatar_tokens st;
    EXPECT_EQ(tokens_of(st, seq + "a"), "LCn" + std::string(255, 'c') + "#!t");
    EXPECT_TRUE(avatar_between(st));
}

TEST(AvatarTokens, TheLeadsAreTheBytesThatBeginASequence) {
    for (int b = 0; b < 256; ++b) {
        avatar_tokens st;
        const bool leads = avatar_next(st, static_cast<uint8_t>(b)).token == avatar_token::lead;
        EXPECT_EQ(avatar_leads(static_cast<uint8_t>(b)), leads) << b;
    }
}

}  // namespace
