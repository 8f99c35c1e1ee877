// Malformed output of every kind: the door keeps running and the cursor
// stays on the screen, whatever the bytes (the sanitizer build watches that
// nothing is written outside screen memory).
#include <random>

#include "pc/halt.h"
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

void expect_cursor_on_screen(const std::string& where) {
    const platform::console_state& c = platform::console;
    ASSERT_TRUE(c.cur_x >= c.win_x1 && c.cur_x <= c.win_x2 && c.cur_y >= c.win_y1 && c.cur_y <= c.win_y2)
        << where << ": cursor at " << c.cur_x << "," << c.cur_y;
    ASSERT_LE(term::code().len, term::display_code_max) << where;
    ASSERT_LT(term::avatar().len, sizeof term::avatar().seq) << where;
}

// Bytes that start or continue sequences come often, so the stages meet
// every kind of broken sequence; the rest is any byte at all.
std::string random_output(std::mt19937& rng, size_t n) {
    static const char chars[] = "\x1b[;0123456789\x16\x19\x0c`:,+-fbgxydacFBGXYDAC\x06\x0b]\x01\x07\x17\x1a"
                                "?=HJKLMmsuABCD\x02\x03\x04\x05\x08\x09\x0a\x0d\x0e\xff";
    static const std::string_view busy(chars, sizeof chars);  // the final 0 byte too
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = rng();
        s.push_back(r % 3 ? busy[(r >> 8) % busy.size()] : static_cast<char>(r >> 8));
    }
    return s;
}

TEST(random_output, CursorStaysOnTheScreen) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 400; ++round) {
        const emulation e = static_cast<emulation>(round % 3);
        fresh_door(e);
        if (round % 4 == 1) {
            supervise::status().current_page = 1;
            platform::crt_window(1, 1, 80, 23);
        }
        for (int i = 0; i < 64; ++i) platform::sim_push_key('\r');  // for every ^A
        const std::string bytes = random_output(rng, 2000);
        try {
            for (size_t at = 0; at < bytes.size(); at += 50) {
                term::write(std::string_view(bytes).substr(at, 50));
                expect_cursor_on_screen("round " + std::to_string(round) + " at " + std::to_string(at));
                if (HasFatalFailure()) return;
            }
        } catch (const platform::halt_request&) {
            // A ^K X hung up and the call ended; that is a proper end.
        }
        sent();
    }
}

TEST(random_output, RepeatPatternsAreBounded) {
    fresh_door(emulation::avatar);
    // A pattern that makes more patterns out of its own copies.
    std::string nested = "\x16\x19\x05\x16\x19\x02\x16\x19\xff";
    term::write(nested);
    EXPECT_LT(sent().size(), 300000u);
    // A pattern longer than a sequence can hold is passed over whole.
    fresh_door(emulation::avatar);
    std::string huge = "\x16\x19\xfc" + std::string(252, 'p') + "\x02" + "after";
    term::write(huge);
    EXPECT_EQ(sent(), "after");
    EXPECT_EQ(row_text(1).find('p'), std::string::npos);
}

}  // namespace
