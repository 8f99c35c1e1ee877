// The AVATAR and code stages alone: each gets its state and a sink that
// records what it is handed, bytes go in one at a time, and what comes out
// (the bytes passed on, the events) is all there is to see.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "term/avatar_stage.h"
#include "term/code_stage.h"
#include "term/control_codes.h"
#include "term/key_slots.h"
#include "term/sending.h"
#include "term/stop_check.h"

using namespace velk::term;
using namespace std::string_literals;

namespace {

struct stage_run {
    std::string out;
    std::vector<std::string> events;
};

stage_run run_avatar(avatar_state& st, std::string_view in) {
    stage_run r;
    const avatar_sink sink{&r, [](void* user, const uint8_t* seq, uint16_t len) {
                               static_cast<stage_run*>(user)->events.emplace_back(reinterpret_cast<const char*>(seq), len);
                           }};
    for (char c : in) {
        byte_buf<2> out;
        avatar_stage(st, static_cast<uint8_t>(c), out, sink);
        r.out.append(reinterpret_cast<const char*>(out.b), out.n);
    }
    return r;
}

TEST(AvatarStage, SequencesOutAsEventsTheRestPasses) {
    const std::string long_pattern = "\x16\x19\xfe"s + std::string(254, 'p') + "\x02";
    const struct {
        std::string in;
        std::string out;
        std::vector<std::string> events;
        bool idle;
    } cases[] = {
        {"plain text\r\n", "plain text\r\n", {}, true},
        {"a\x0c" "b", "ab", {"\x0c"}, true},
        {"\x16\x01\x1e" "x", "x", {"\x16\x01\x1e"}, true},
        {"\x16\x01\x16", "", {"\x16\x01\x16"}, true},                       // a parameter is never a new sequence
        {"\x16\x08\x05", "", {}, false},                                    // waits for the column
        {"\x16\x1fx", "\x16\x1fx", {}, true},                               // no such command: both bytes are text
        {"\x16\x00y"s, "\x16\x00y"s, {}, true},
        {"\x19-\x05!", "!", {"\x19-\x05"}, true},
        {"\x16\x19\x02" "ab\x03" "z", "z", {"\x16\x19\x02" "ab\x03"}, true},
        {"\x16\x19\x00\x04"s, "", {"\x16\x19\x00\x04"s}, true},             // an empty pattern
        {"\x16\x0a\x01\x02\x01\x17\x50" "q", "q", {"\x16\x0a\x01\x02\x01\x17\x50"}, true},
        {"\x16\x0d\x1e\xdb\x02\x03", "", {"\x16\x0d\x1e\xdb\x02\x03"}, true},
        {long_pattern + "z", "z", {}, true},                                // too long to hold: passed over whole
        {long_pattern.substr(0, 100), "", {}, false},
    };
    for (const auto& c : cases) {
        avatar_state st;
        const stage_run r = run_avatar(st, c.in);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(r.events, c.events) << testing::PrintToString(c.in);
        EXPECT_EQ(avatar_idle(st), c.idle) << testing::PrintToString(c.in);
    }
}

TEST(AvatarStage, ASequenceResumesAcrossWrites) {
    avatar_state st;
    EXPECT_EQ(run_avatar(st, "ab\x16").out, "ab");
    EXPECT_EQ(run_avatar(st, "\x08").events.size(), 0u);
    const stage_run r = run_avatar(st, "\x03\x04" "c");
    EXPECT_EQ(r.events, std::vector<std::string>{"\x16\x08\x03\x04"});
    EXPECT_EQ(r.out, "c");
}

struct code_run : stage_run {
    std::string control;   // what the control-code stage was handed
};

code_run run_codes(code_state& st, std::string_view in) {
    code_run r;
    const code_sink sink{
        &r,
        [](void* user, char letter, std::string_view arg) {
            static_cast<code_run*>(user)->events.push_back(std::string(1, letter) + ":" + std::string(arg));
        },
        // This control stage has a code of its own begun on every T.
        [](void* user, uint8_t b, stage_out&) {
            if (b != 'T') return false;
            static_cast<code_run*>(user)->control += "(T)";
            return true;
        },
        [](void* user, uint8_t b, stage_out& out) {
            static_cast<code_run*>(user)->control += static_cast<char>(b);
            out.put(b);
        },
    };
    for (char c : in) {
        stage_out out;
        code_stage(st, static_cast<uint8_t>(c), out, sink);
        r.out += out.view();
    }
    return r;
}

TEST(CodeStage, DisplayCodesOutAsEventsTheRestPasses) {
    const struct {
        std::string_view in, out;
        std::vector<std::string> events;
        std::string_view control;
        bool idle;
    } cases[] = {
        {"a`b1:c", "ac", {"B:1"}, "ac", true},
        {"`G10,5:`x-3:", "", {"G:10,5", "X:-3"}, "", true},
        {"`c:mid", "mid", {"C:"}, "mid", true},
        {"``", "`", {}, "", true},
        {"`f14!", "`f14!", {}, "", true},                   // not a code: as typed, not to the control stage
        {"`5x", "`5x", {}, "x", true},                      // ends at the digit: the x is a byte of its own
        {"`x12345678:", "`x12345678:", {}, "", true},     // longer than any code
        {"`f1", "", {}, "", false},                          // waits for the colon
        {"`fT1:", "", {"F:1"}, "(T)", true},               // the control stage takes its byte first
    };
    for (const auto& c : cases) {
        code_state st;
        const code_run r = run_codes(st, c.in);
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.events, c.events) << c.in;
        EXPECT_EQ(r.control, c.control) << c.in;
        EXPECT_EQ(code_idle(st), c.idle) << c.in;
    }
}

// The keys a stop check finds waiting, and what it puts back.
struct waiting_keys {
    static inline std::string queue, put_back;
    static key_slots slots() {
        key_slots k;
        k.poll = [] { return !queue.empty(); };
        k.get = [] {
            const auto c = static_cast<uint8_t>(queue.front());
            queue.erase(0, 1);
            return c;
        };
        k.put_back = [](uint8_t c) { put_back += static_cast<char>(c); };
        return k;
    }
};

TEST(StopCheck, AStopKeyLetsTheByteGoAndStopsTheRest) {
    const struct {
        std::string stop_keys, waiting;
        std::string_view in, passed;
        std::string_view put_back, left_waiting;
        bool stopped;
    } cases[] = {
        {"", "s", "abc", "abc", "", "s", false},                     // no stop keys: nothing read
        {"sS", "", "abc", "abc", "", "", false},
        {"sS", "S", "abc", "a", "S", "", true},                      // the byte the key came with still goes
        {"sS", "xs", "abc", "ab", "s", "", true},                    // other keys are read and dropped
        {"sS", "\0\x48s"s, "abcd", "ab", "s", "", true},        // an extended key with its scan code
        {"\0s"s, "s", "abc", "", "", "s", true},                     // stopped before: nothing at all
    };
    for (const auto& c : cases) {
        stop_state st{c.stop_keys};
        waiting_keys::queue = c.waiting;
        waiting_keys::put_back.clear();
        const key_slots keys = waiting_keys::slots();
        std::string passed;
        for (char b : c.in)
            if (stop_check(st, keys)) passed += b;
        EXPECT_EQ(passed, c.passed) << testing::PrintToString(c.waiting);
        EXPECT_EQ(waiting_keys::put_back, c.put_back) << testing::PrintToString(c.waiting);
        EXPECT_EQ(waiting_keys::queue, c.left_waiting) << testing::PrintToString(c.waiting);
        EXPECT_EQ(output_stopped(st), c.stopped) << testing::PrintToString(c.waiting);
    }
}

// What the sink of a sending run got, each hand-over apart; a sink that
// sends again while it is handed bytes, as the link's send hook may.
struct handed {
    sending_state* st;
    std::vector<std::string> got;
    std::string echo;   // sent back from inside the first hand-over
};

TEST(Sending, GatheredBytesGoInOnePieceAndWhatTheSinkSendsWaits) {
    sending_state st;
    handed h{&st, {}, "echo"};
    const sending_sink sink{&h, [](void* user, std::string_view bytes) {
                                auto& me = *static_cast<handed*>(user);
                                me.got.emplace_back(bytes);
                                me.st->pending += me.echo;
                                me.echo.clear();
                            }};
    send_flush(st, sink);   // nothing gathered: nothing handed over
    EXPECT_TRUE(h.got.empty());
    st.pending = "abc";
    st.pending += "[1m";
    send_flush(st, sink);
    EXPECT_EQ(h.got, std::vector<std::string>{"abc\x1b[1m"});
    EXPECT_EQ(st.pending, "echo");   // kept for the next run, not lost nor sent inside this one
    send_flush(st, sink);
    EXPECT_EQ(h.got, (std::vector<std::string>{"abc\x1b[1m", "echo"}));
    EXPECT_EQ(st.pending, "");
    EXPECT_EQ(st.link_calls, 2u);
}

// A control stage whose sink names what it is asked for: ^F A stands for
// "<F:A>", prompt 123 for "<P:123>"; colours and actions are only recorded.
stage_run run_control(control_state& st, std::string_view in) {
    stage_run r;
    const control_sink sink{
        &r,
        [](void*, uint8_t lead, uint8_t letter) {
            return "<"s + (lead == ctl_f ? "F" : "K") + ":" + static_cast<char>(letter) + ">";
        },
        [](void*, std::string_view digits) { return "<P:" + std::string(digits) + ">"; },
        [](void* user, uint8_t attr) { static_cast<stage_run*>(user)->events.push_back("colour " + std::to_string(attr)); },
        [](void* user, uint8_t b) { static_cast<stage_run*>(user)->events.push_back("action " + std::to_string(b)); },
    };
    for (char c : in) {
        stage_out out;
        if (!control_take(st, static_cast<uint8_t>(c), out, sink)) control_byte(st, static_cast<uint8_t>(c), out, sink);
        r.out += out.view();
    }
    return r;
}

TEST(ControlStage, CodesAskTheSinkTheRestPasses) {
    const struct {
        std::string_view in, out;
        std::vector<std::string> events;
        bool idle;
    } cases[] = {
        {"Hi \x06" "A!", "Hi <F:A>!", {}, true},
        {"\x0bW\x0b\x0b", "<K:W><K:\x0b>", {}, true},          // a lead byte after a lead is its letter
        {"\x0b[1e" "x", "x", {"colour 30"}, true},                // digits of either case
        {"\x0b[1", "", {}, false},
        {"\x0b]012" "x", "<P:012>x", {}, true},
        {"\x0b]0a9", "<P:0A9>", {}, true},                        // what follows the bracket, in upper case
        {"a\x01" "b\x07\x17\x1a" "c", "abc", {"action 1", "action 7", "action 23"}, true},
        {"\x06", "", {}, false},
    };
    for (const auto& c : cases) {
        control_state st;
        const stage_run r = run_control(st, c.in);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(std::string(c.in));
        EXPECT_EQ(r.events, c.events) << testing::PrintToString(std::string(c.in));
        EXPECT_EQ(control_idle(st), c.idle) << testing::PrintToString(std::string(c.in));
    }
}

}  // namespace
