// A UTF-8 caller: the door's CP437 text goes out as UTF-8, AVATAR and ANSI
// framing and parameter bytes pass as they are, and the caller's UTF-8 keys
// come back as CP437 bytes.
#include <gtest/gtest.h>

#include <string>

#include "link/charset.h"
#include "link/link.h"
#include "pc/sim.h"

using namespace velk;

namespace {

struct Utf8Caller : ::testing::Test {
    void SetUp() override {
        platform::sim_install();
        link::link_set_port(0);
        link::charset_use(link::charset_names_utf8("UTF-8"));
        link::link_open();
        ASSERT_TRUE(link::charset_is_utf8());
    }
};

TEST_F(Utf8Caller, TextIsConvertedAndSequencesPass) {
    struct output_case {
        std::string door_sends;
        std::string caller_gets;
    };
    const output_case cases[] = {
        {"\xDA\xC4\xBF ok", "\u250C\u2500\u2510 ok"},
        {"\x01\x09 \x7F", "\u263A\u25CB \u2302"},               // glyphs on the local screen too
        {"\x07\x08\r\n\x1B[1;31m\x1B[2J", "\x07\x08\r\n\x1B[1;31m\x1B[2J"},  // controls and ANSI
        {"\x16\x01\x8F\xB0", "\x16\x01\x8F\u2591"},               // ^V ^A attribute with blink
        {"\x16\x08\x85\x90", "\x16\x08\x85\x90"},                 // ^V ^H row, column
        {"\x19\xC4\x85", "\x19\u2500\x85"},                      // ^Y character, count
        {"\x16\x0D\x9F\xB1\x82\x85", "\x16\x0D\x9F\u2592\x82\x85"},  // ^V ^M attribute, character, lines, columns
        {"\x16\x0A\x81\x82\x83\x84\x85\xDB", "\x16\x0A\x81\x82\x83\x84\x85\u2588"},  // ^V ^J, then text again
        {"\x0C\xDB", "\x0C\u2588"},                              // ^L
        {"\x16\x1F\xDB", "\x16\u25BC\u2588"},                    // ^V with no command: as it is, then text
    };
    for (const auto& c : cases) {
        platform::sim_take_sent();
        link::link_send_text(c.door_sends);
        EXPECT_EQ(platform::sim_take_sent(), c.caller_gets) << c.door_sends;
    }
    // A sequence split over two writes is still told apart.
    link::link_send_text("\x16\x01");
    link::link_send_char(0x8F);
    link::link_send_char(0xB0);
    EXPECT_EQ(platform::sim_take_sent(), "\x16\x01\x8F\u2591");
}

// The link frames the door's output exactly as the AVATAR stage does: after
// a ^V that leads no command the next byte is text, even a second ^V, so
// what follows it is never taken for a command's parameters.
TEST_F(Utf8Caller, AByteAfterAnAbandonedCommandIsText) {
    platform::sim_take_sent();
    link::link_send_text("\x16\x16\x01\xB0");
    EXPECT_EQ(platform::sim_take_sent(), "\x16\u25AC\u263A\u2591");
}

TEST_F(Utf8Caller, KeysComeBackInCodePage437) {
    struct key_case {
        std::string caller_types;
        std::string door_reads;
    };
    const key_case cases[] = {
        {"a\u00E9\u00FC\u00DF", "a\x82\x81\xE1"},
        {"\u2591\u2502", "\xB0\xB3"},
        {"\u20AC\U0001F600", "??"},         // no CP437 form
        {"\xC3" "a", "?a"},                 // cut short: the next byte is its own key
        {"\x80\xFF", "??"},                 // never a character
        {"\xC0\xAF", "??"},                 // an overlong slash
        {"\xE0\x80\xAF", "?"},             // the same in three bytes
        {"\x1B[A\r", "\x1B[A\r"},
    };
    for (const auto& c : cases) {
        platform::sim_push_received(c.caller_types);
        std::string read;
        while (link::link_char_ready()) read += static_cast<char>(link::link_receive_char());
        EXPECT_EQ(read, c.door_reads) << c.caller_types;
    }
}

// The status word's input bit says what link_char_ready says, also while
// the only key waiting is the byte that cut a character short.
TEST_F(Utf8Caller, StatusSeesTheKeyACutCharacterLeft) {
    const auto input_waiting = [] { return (link::link_status() & link::status_input) != 0; };
    EXPECT_FALSE(input_waiting());
    platform::sim_push_received("\xC3" "a");
    EXPECT_TRUE(input_waiting());
    EXPECT_EQ(link::link_receive_char(), '?');
    EXPECT_TRUE(input_waiting()) << "the held-back key was reported as no input";
    EXPECT_TRUE(link::link_char_ready());
    EXPECT_EQ(link::link_receive_char(), 'a');
    EXPECT_FALSE(input_waiting());
    EXPECT_FALSE(link::link_char_ready());
}

}  // namespace
