// The EMSI chat handshake and the EMSI chat itself.
#include "tests/support/chat_call.h"
#include "pc/sim.h"

using namespace velk;

namespace chat_test {
namespace {

class Emsi : public ChatScenario {
protected:
    void SetUp() override {
        ChatScenario::SetUp();
        emsi_caller("CHT");
    }
};

TEST_F(Emsi, AcknowledgedRequest) {
    play({});
    EXPECT_TRUE(chat::emsi_chat_handshake(true));
    // The colon is wiped again by backspace, blank, backspace, so a terminal that shows it ends
    // with the cursor where it was.
    EXPECT_EQ(platform::sim.sent, std::string(":\b \b") + emsi_start);
}

TEST_F(Emsi, AcknowledgementAmongNoiseAndInLowerCase) {
    platform::sim.on_idle = [] {
        // The answer is queued once the request is out and the receive buffer is empty. It has to
        // be found behind the leading noise and in lower case.
        if (count_of(platform::sim.sent, emsi_end) == 1 && platform::sim.received.empty())
            platform::sim_push_received("xx noise **emsi_acka490\r");
    };
    EXPECT_TRUE(chat::emsi_chat_handshake(false));
    // Passing false sends the end request, and one is enough: noise before the answer must not
    // cause another try.
    EXPECT_EQ(count_of(platform::sim.sent, emsi_end), 1u);
}

TEST_F(Emsi, RefusedThreeTimes) {
    answer_ = emsi_answer::refuse;
    play({});
    uint64_t started = platform::sim.elapsed_ms;
    EXPECT_FALSE(chat::emsi_chat_handshake(true));
    EXPECT_EQ(count_of(platform::sim.sent, emsi_start), 3u);
    // Three tries that each waited for their time limit would take about 30 seconds, so this shows
    // that a refusal ends a try at once.
    EXPECT_LT(platform::sim.elapsed_ms - started, 1000u);  // a refusal needs no waiting
}

TEST_F(Emsi, SilentCallerWaitsTenSecondsPerTry) {
    answer_ = emsi_answer::silent;
    platform::sim.whole_waits = true;
    std::vector<uint64_t> sent_at;
    platform::sim.on_idle = [&] {
        // Notes the time at the first idle call after each new request, which gives one entry per
        // try.
        if (count_of(platform::sim.sent, emsi_start) > sent_at.size())
            sent_at.push_back(platform::sim.elapsed_ms);
    };
    uint64_t started = platform::sim.elapsed_ms;
    EXPECT_FALSE(chat::emsi_chat_handshake(true));
    uint64_t waited = platform::sim.elapsed_ms - started;
    EXPECT_EQ(sent_at.size(), 3u);
    // 183 ticks of 54.9 ms per try.
    EXPECT_GE(waited, 3 * 10000u);
    // 183 * 54.9 is about 10,047 ms, so three tries take about 30,140 ms, inside both limits.
    EXPECT_LE(waited, 3 * 10200u);
    // EXPECT_EQ lets the test go on after a failure, so the size is checked again before the
    // elements are used.
    if (sent_at.size() == 3) {
        EXPECT_NEAR(double(sent_at[2] - sent_at[1]), 10050.0, 150.0);
    }
    // Nothing is due in between: the door sleeps a second at a time, not a tick.
    EXPECT_LE(platform::sim.idle_waits, 3 * 12u);
}

// The caller hangs up while its program has not answered: the call ends
// then, not after the three tries. (A signal is acted on at the same place.)
TEST_F(Emsi, LostCarrierEndsTheWaitForTheAnswer) {
    answer_ = emsi_answer::silent;
    const uint64_t started = platform::sim.elapsed_ms;
    platform::sim.on_idle = [] { platform::sim_drop_carrier(); };
    int code = -1;
    try {
        chat::emsi_chat_handshake(true);
    } catch (const platform::halt_request& h) {
        code = h.code;
    }
    EXPECT_EQ(code, 0);
    // The carrier drops at the first idle call, and the limit leaves room for a wait of one second
    // to run out.
    EXPECT_LT(platform::sim.elapsed_ms - started, 1100u);
}

TEST_F(Emsi, SysopTypingGoesToTheCallerAndTheCallersOnlyToTheLocalScreen) {
    // The caller's Esc comes before the sysop's last character, and that character still has to
    // arrive, so the caller can't end the chat with it.
    play(sysop_types("hi there\b\b") + caller_types("\x1B\x13hello") + sysop_types("\x07") +
         std::vector<step>{sysop_esc});
    chat::chat_enter();
    const std::string& sent = platform::sim.sent;
    size_t chat_start = sent.find(emsi_start);
    size_t chat_end = sent.find(emsi_end);
    // An assertion that stops the test, because substr would throw if the start was not found.
    ASSERT_NE(chat_start, std::string::npos);
    ASSERT_NE(chat_end, std::string::npos);
    // Only the bytes between the two requests belong to the chat; what was sent before or after
    // could hold the same words.
    std::string during = sent.substr(chat_start, chat_end - chat_start);
    EXPECT_NE(during.find("hi there\b\b\x07"), std::string::npos);
    EXPECT_EQ(during.find("hello"), std::string::npos);
    EXPECT_EQ(during.find("Ada Caller"), std::string::npos);
}

TEST_F(Emsi, LocalWindowsShowBothSides) {
    std::string long_words;
    // Each word with its blank is eight characters, so nine make 72. "wrapping" would reach
    // exactly to column 80, yet it has to move to the next row.
    for (int i = 0; i < 9; ++i) long_words += "word" + std::to_string(i) + "xx ";  // 72 characters
    long_words += "wrapping";
    std::vector<step> steps = sysop_types("sysop line\r") + caller_types(long_words);
    std::string top, caller_first, caller_second;
    // The rows are read in the function handed to play and not after chat_enter returns.
    play(steps + std::vector<step>{sysop_esc}, [&] {
        auto row = [](int r) {
            std::string s;
            for (int x = 0; x < 80; ++x) s += char(platform::cell_char(x, r - 1));
            return s;
        };
        top = row(1);
        caller_first = row(13);
        caller_second = row(14);
    });
    chat::chat_enter();
    EXPECT_EQ(top.substr(0, 10), "Vera Sysop");
    EXPECT_EQ(caller_first.substr(0, 72), long_words.substr(0, 72));
    // The letters of the moved word must not stay behind in columns 73 to 80.
    EXPECT_EQ(caller_first.substr(72, 8), std::string(8, ' '));
    EXPECT_EQ(caller_second.substr(0, 9), "wrapping ");
}

}  // namespace
}  // namespace chat_test
