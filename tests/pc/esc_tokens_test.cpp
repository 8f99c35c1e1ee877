// The escape-sequence tokenizer: bytes in, what each byte did out, in both
// grammars, whole and resumed at every byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "pc/esc_tokens.h"

using namespace velk::platform;

namespace {

std::string shown(uint8_t b) {
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    return hex;
}

std::string numbers(const esc_tokens& t) {
    std::string s;
    for (size_t i = 0; i < t.count && i < esc_max_params; ++i) s += (i ? ";" : "") + std::to_string(t.param[i]);
    return s;
}

// What one byte did, as text; nothing while a sequence is under way.
std::string event_text(esc_event e, const esc_tokens& t, uint8_t b) {
    switch (e) {
    case esc_event::text: return shown(b);
    case esc_event::more: return "";
    case esc_event::esc_final: return "<esc " + shown(t.final) + ">";
    case esc_event::csi: {
        std::string s = "<csi ";
        if (t.marker) s += shown(t.marker);
        s += numbers(t);
        if (t.intermediate) s += "|" + shown(t.intermediate) + "|";
        return s + shown(t.final) + ">";
    }
    case esc_event::ss3: return "<ss3 " + shown(t.final) + ">";
    case esc_event::linux_key: return "<linux " + shown(t.final) + ">";
    case esc_event::string_end: return "<string " + shown(t.final) + ">";
    case esc_event::cut: return "<cut>";
    }
    return "?";
}

// Feeds bytes as a reader does: a byte that cuts a key sequence short
// stands on its own, so it goes in again.
std::string feed(esc_tokens& t, std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        const esc_event e = esc_feed(t, b);
        out += event_text(e, t, b);
        if (e == esc_event::cut && t.grammar == esc_grammar::keys) out += event_text(esc_feed(t, b), t, b);
    }
    return out;
}

struct token_case {
    std::string bytes;
    std::string tokens;
};

// Each case whole, then cut in two at every byte with the first half's
// state carried over in a copy: the record is all there is to resume from.
void check(esc_grammar g, const token_case& c) {
    esc_tokens whole(g);
    EXPECT_EQ(feed(whole, c.bytes), c.tokens) << "bytes: " << c.bytes;
    for (size_t split = 1; split < c.bytes.size(); ++split) {
        esc_tokens first(g);
        std::string out = feed(first, std::string_view(c.bytes).substr(0, split));
        esc_tokens resumed = first;
        out += feed(resumed, std::string_view(c.bytes).substr(split));
        EXPECT_EQ(out, c.tokens) << "bytes: " << c.bytes << " split at " << split;
    }
}

const std::string many_params = [] {
    std::string s = "\x1B[";
    for (int i = 1; i <= 102; ++i) s += std::to_string(i % 7 + 1) + ";";
    return s + "7m";
}();

TEST(EscTokens, ScreenGrammar) {
    const token_case cases[] = {
        {"ab\r\n", "ab\\x0D\\x0A"},
        {"\x1B[1;33mX", "<csi 1;33m>X"},
        {"\x1B[m\x1B[;m\x1B[;5H", "<csi m><csi 0;0m><csi 0;5H>"},
        // ESC alone opens the parameters, and "[" anywhere starts them again.
        {"\x1B" "5m\x1B" "A\x1Bm", "<csi 5m><csi A><csi m>"},
        {"\x1B[1;2[3m", "<csi 3m>"},
        {"\x1B[[A", "<csi A>"},
        // A new ESC abandons the sequence under way.
        {"\x1B[12\x1B[3C", "<csi 3C>"},
        // Private markers and intermediates are kept beside the numbers.
        {"\x1B[?25l\x1B[=1n\x1B[0 D", "<csi ?25l><csi =1n><csi 0| |D>"},
        // Any other byte ends the sequence as its final byte.
        {"\x1B[1\rA\x1B[2:3m", "<csi 1\\x0D>A<csi 2:>3m"},
        {"\x1B[5\xB0x", "<csi 5\\xB0>x"},
        // Numbers: 255 is kept, past it a plain sequence ends and its rest
        // is text; another terminal's sequence only stops counting.
        {"\x1B[255m", "<csi 255m>"},
        {"\x1B[256mZ", "<cut>mZ"},
        {"\x1B[25;9999;1m", "<cut>9;1m"},
        {"\x1B[?1000h", "<csi ?255h>"},
        // Control strings run to ST, BEL, CAN or SUB, whatever is inside.
        {"\x1BP1;2|abc\x1B\\x", "<string \\>x"},
        {"\x1B]0;title\ax", "<string \\x07>x"},
        {"\x1BX\x1B[31m\x18y", "<csi 31m>\\x18y"},  // an ESC in the string begins a new sequence
        {"\x1B^pm\x1Ax\x1B_apc\x18z", "<string \\x1A>x<string \\x18>z"},
        {"\x1B]a\x1B\x1B[1m", "<csi 1m>"},
        // Not a string once the sequence has begun.
        {"\x1B[P", "<csi P>"},
        // No SS3 or Linux console forms on the screen.
        {"\x1BOP", "<csi O>P"},
    };
    for (const token_case& c : cases) check(esc_grammar::screen, c);
}

TEST(EscTokens, KeyGrammar) {
    const token_case cases[] = {
        {"a\x7F", "a\\x7F"},
        {"\x1B[A\x1B[1;5C\x1B[15~", "<csi A><csi 1;5C><csi 15~>"},
        {"\x1BOP\x1BO\x01", "<ss3 P><ss3 \\x01>"},
        {"\x1B[[A\x1B[[Z", "<linux A><linux Z>"},
        {"\x1B[1[", "<csi 1[>"},  // "[" past the first is a final
        {"\x1B" "a\x1BZ\x1B" "5", "<esc a><esc Z><esc 5>"},
        // Parameter bytes of other kinds are kept apart or read past.
        {"\x1B[?1;2c\x1B[>0 q\x1B[1:2m", "<csi ?1;2c><csi >0| |q><csi 12m>"},
        // Numbers stop at 1000.
        {"\x1B[99999;1500~", "<csi 1000;1000~>"},
        // A byte that cannot belong cuts the sequence and stands alone.
        {"\x1B[12\rx", "<cut>\\x0Dx"},
        {"\x1B\x1B[B", "<cut><csi B>"},
        {"\x1B\x01", "<cut>\\x01"},
        {"\x1B[\xC3\xA9", "<cut>\\xC3\\xA9"},
        // No control strings among keys: ESC P is ALT-P.
        {"\x1BP\x1B]", "<esc P><esc ]>"},
    };
    for (const token_case& c : cases) check(esc_grammar::keys, c);
}

TEST(EscTokens, ParametersPastTheHundredthAreReadButNotKept) {
    for (esc_grammar g : {esc_grammar::screen, esc_grammar::keys}) {
        esc_tokens t(g);
        for (char c : many_params.substr(0, many_params.size() - 1)) ASSERT_EQ(esc_feed(t, static_cast<uint8_t>(c)), esc_event::more);
        ASSERT_EQ(esc_feed(t, 'm'), esc_event::csi);
        EXPECT_EQ(t.count, esc_max_params + 1);
        EXPECT_EQ(t.number(0), 2);
        EXPECT_EQ(t.number(esc_max_params - 1), 3);  // the hundredth, 100 % 7 + 1
    }
}

// The whole-sequence reading agrees with the byte by byte one wherever it
// takes a sequence, and leaves the rest to it.
TEST(EscTokens, WholePlainSequences) {
    const struct {
        std::string bytes;
        long digits;  // -1: left to the byte by byte reading
    } cases[] = {
        {"\x1B[m", 0},
        {"\x1B[1;33mtext", 4},
        {"\x1B[0;1;33;44;5;7;22;25;39;49mmore text after it", 25},
        {"\x1B[1;2;3;4;5;6;7;8;9H", 17},  // past sixteen numbers' bytes
        {"\x1B[10;20", -1},                // cut off at the end
        {"\x1B[?25l", -1},
        {"\x1B[0 D", -1},
        {"\x1B[1:2m", -1},
        {"\x1B[1[m", -1},
        {"\x1B[1\r", -1},
        {"\x1B" "A", -1},
        {"\x1B[", -1},
        {"\x1B[256m", 3},  // plain, but its number is the byte reading's to refuse
        {many_params, static_cast<long>(many_params.size() - 3)},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const long digits = esc_plain_csi(p, c.bytes.size());
        EXPECT_EQ(digits, c.digits) << c.bytes;
        if (digits < 0) continue;
        esc_tokens bytewise;
        esc_event last = esc_event::more;
        for (size_t i = 0; i < static_cast<size_t>(digits) + 3; ++i) last = esc_feed(bytewise, p[i]);
        esc_tokens whole;
        const bool taken = esc_take_numbers(whole, p + 2, static_cast<size_t>(digits));
        EXPECT_EQ(taken, last == esc_event::csi && bytewise.count <= esc_max_params) << c.bytes;
        if (taken) {
            EXPECT_EQ(numbers(whole), numbers(bytewise)) << c.bytes;
        }
    }
}

}  // namespace
