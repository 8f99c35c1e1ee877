// The caller's clock during a chat: minutes are not charged, idle minutes
// still count, the sysop's hot keys still work.
#include "tests/support/chat_call.h"

using namespace velk;

namespace chat_test {
namespace {

// The PC timer ticks about 18.2 times a second, and 18.2 * 60 = 1092.
constexpr uint32_t minute_ticks = 1092;

TEST_F(ChatScenario, ChatTimeIsNotChargedButAnIdleCallerIsStillDisconnected) {
    const uint16_t left = bbs::session().d.TimeLeft, used = bbs::session().d.TimeUsedToday;
    emulation(caller_emulation::plain);
    // Someone types now and then for five minutes, then both sides fall silent.
    std::vector<step> steps;
    for (int i = 0; i < 10; ++i) steps.push_back({i % 2 == 0, "k"});
    size_t next = 0;
    uint64_t silent_from = 0, last = 0;
    // The chat's own waiting drives the script: each idle call sends at most one key, and not
    // before 30 simulated seconds have passed since the last. After the tenth key nothing more
    // comes, and silent_from holds the moment the silence began.
    platform::sim.on_idle = [&] {
        if (next < steps.size() && platform::sim.elapsed_ms - last >= 30000) {
            last = platform::sim.elapsed_ms;
            const step& s = steps[next++];
            s.sysop ? platform::sim_push_keys(s.keys) : platform::sim_push_received(s.keys);
            silent_from = platform::sim.elapsed_ms;
        }
    };
    // If the chat returned without a halt, code would stay -1 and the check for 0 would fail.
    int code = -1;
    try {
        chat::chat_enter();
    } catch (const platform::halt_request& h) {
        code = h.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(int{bbs::session().d.TimeLeft}, left);
    EXPECT_EQ(int{bbs::session().d.TimeUsedToday}, used);
    // Warned after three silent minutes, disconnected after four.
    const std::string& sent = platform::sim.sent;
    size_t warning = sent.find("You are about to be disconnected for inactivity!");
    EXPECT_NE(warning, std::string::npos);
    EXPECT_NE(sent.find("* User Inactivity Timeout, Disconnecting *", warning), std::string::npos);
    uint64_t silent = platform::sim.elapsed_ms - silent_from;
    // A tick is about 54.9 ms, so 54 and 55 bound it from both sides: the silence has to last
    // between 235,872 and 300,300 ms.
    EXPECT_GE(silent, 4 * minute_ticks * 54u);
    EXPECT_LE(silent, 5 * minute_ticks * 55u);
}

TEST_F(ChatScenario, CallersMinutesRunAgainAfterTheChat) {
    emulation(caller_emulation::plain);
    play({sysop_esc});
    const bool frozen_before = supervise::keys().time_frozen;
    chat::chat_enter();
    // Compared with the value from before the chat, so the chat has to put the flag back as it
    // found it and not simply clear it.
    EXPECT_EQ(supervise::keys().time_frozen, frozen_before);
    const uint16_t left = bbs::session().d.TimeLeft;
    // One tick past the minute makes it due, and supervise then takes it off the time left.
    platform::sim_advance_ticks(minute_ticks + 1);
    supervise::supervise();
    EXPECT_EQ(int{bbs::session().d.TimeLeft}, left - 1);
}

TEST_F(ChatScenario, UpArrowAddsAMinuteInTheLineChat) {
    emulation(caller_emulation::plain);
    const uint16_t left = bbs::session().d.TimeLeft;
    // 72 is the scan code of the up arrow. It has to come before Esc, which ends the chat. Chat
    // time isn't charged, so the added minute is the whole change.
    play({sysop_scan(72), sysop_esc});
    chat::chat_enter();
    EXPECT_EQ(int{bbs::session().d.TimeLeft}, left + 1);
}

}  // namespace
}  // namespace chat_test
