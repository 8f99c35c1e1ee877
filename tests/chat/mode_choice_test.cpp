// Which chat the sysop gets: by the caller's terminal, the EMSI chat
// capability, the TovaChat setting and the Shift key.
#include <cstdlib>

#include "tests/support/chat_call.h"
#include "pc/scan_codes.h"
#include "pc/sim.h"

using namespace velk;

namespace chat_test {
namespace {

// Each case is judged by what the caller received: first_mode looks for the opening text of the
// three modes and takes the earliest. A table of choice rows drives one parameterised test, which
// sets up the terminal, the EMSI session, the TovaChat variable and Shift before chat_enter makes
// its choice. The tests after it use the same scripted keys for switching modes, falling back from
// a refused EMSI chat, ignoring Alt-C and clearing the caller's chat request.
enum class mode { line, split, emsi };

const char* name(mode m) { return m == mode::line ? "line" : m == mode::split ? "split" : "emsi"; }

// The first mode the caller was shown, from the bytes it received.
mode first_mode(const std::string& sent) {
    size_t line = sent.find("Sysop breaking in for a chat:");
    size_t split = sent.find("Vera Sysop");
    size_t emsi = sent.find(emsi_start);
    // A text that is absent gives npos, the largest size_t, and so loses to one that is present.
    // Taking the earliest means that an EMSI start followed by a fallback still counts as emsi.
    size_t first = std::min({line, split, emsi});
    EXPECT_NE(first, std::string::npos) << "no chat was shown";
    return first == emsi ? mode::emsi : first == split ? mode::split : mode::line;
}

struct choice {
    caller_emulation emulation;
    const char* capabilities;  // nullptr: no EMSI session
    const char* tova;          // nullptr: not set
    bool shift;
    mode expected;
};

// How a case reads in the test list.
void PrintTo(const choice& c, std::ostream* os) {
    // Indexed by the enumerator's value, so the order here must follow caller_emulation.
    const char* terminals[] = {"plain", "ansi", "avatar", "avatar-only"};
    *os << terminals[static_cast<int>(c.emulation)] << "_emsi-" << (c.capabilities ? c.capabilities : "none")
        << "_tova-" << (c.tova ? c.tova : "unset") << (c.shift ? "_shift" : "") << "_gives-" << name(c.expected);
}

class ModeChoice : public ChatScenario, public ::testing::WithParamInterface<choice> {};

TEST_P(ModeChoice, FirstModeFollowsTheCallersTerminal) {
    const choice& c = GetParam();
    emulation(c.emulation);
    if (c.capabilities) emsi_caller(c.capabilities);
    // A null row must skip the call, as setenv needs a real string.
    if (c.tova) setenv("TovaChat", c.tova, 1);
    platform::sim.flags.shift = c.shift;
    play({sysop_esc});
    chat::chat_enter();
    // Comparing names makes a failure print words instead of enumerator numbers.
    EXPECT_STREQ(name(first_mode(platform::sim.sent)), name(c.expected));
    EXPECT_FALSE(chat::state().in_chat);
}

using E = caller_emulation;
// Shift forces the line chat even for a caller with CHT. When TovaChat is set, it must list a code
// the terminal can use: "ans" serves avatar but not avatar_only. That check also limits EMSI: an
// ansi caller with CHT gets emsi under "ANS" but line under "AVT". When it is unset, CHT is enough
// even on a plain terminal.
INSTANTIATE_TEST_SUITE_P(
    Table, ModeChoice,
    ::testing::Values(
        choice{E::ansi, nullptr, nullptr, false, mode::split},
        choice{E::avatar, nullptr, nullptr, false, mode::split},
        choice{E::plain, nullptr, nullptr, false, mode::line},
        choice{E::ansi, nullptr, nullptr, true, mode::line},      // Shift held
        choice{E::avatar_only, nullptr, "ans", false, mode::line},  // AVATAR not listed
        choice{E::avatar_only, nullptr, "AVT", false, mode::split},
        choice{E::avatar, nullptr, "ans", false, mode::split},
        choice{E::ansi, nullptr, "ANS,AVT", false, mode::split},
        choice{E::ansi, nullptr, "EMSI", false, mode::line},
        choice{E::plain, nullptr, "ANS", false, mode::line},
        choice{E::ansi, "ZAP,CHT,TAB", nullptr, false, mode::emsi},
        choice{E::plain, "cht", nullptr, false, mode::emsi},      // capabilities upper-cased
        choice{E::ansi, "ZAP,TAB", nullptr, false, mode::split},  // EMSI without chat
        choice{E::ansi, "CHT", "ANS", false, mode::emsi},         // split wished: EMSI serves it
        choice{E::ansi, "CHT", "AVT", false, mode::line},
        choice{E::ansi, "CHT", nullptr, true, mode::line}));

TEST_F(ChatScenario, CtrlSSwitchesBetweenLineAndSplitScreen) {
    platform::sim.flags.shift = true;
    play({sysop_ctrl_s, sysop_ctrl_s, sysop_esc});
    chat::chat_enter();
    const std::string& sent = platform::sim.sent;
    // Each search starts where the previous one matched, so the three finds prove the order line,
    // split, line.
    size_t line1 = sent.find("Sysop breaking in for a chat:");
    size_t split = sent.find("Vera Sysop", line1);
    size_t line2 = sent.find("Sysop breaking in for a chat:", split);
    EXPECT_NE(line1, std::string::npos);
    EXPECT_NE(split, std::string::npos);
    EXPECT_NE(line2, std::string::npos);
    // Two, though three screens were shown: each line chat sends this text on leaving, by Ctrl-S
    // or by ESC, and the split screen does not.
    EXPECT_EQ(count_of(sent, "Sysop chat mode ended"), 2u);
}

TEST_F(ChatScenario, RefusedEmsiChatFallsBackToTheSplitScreenOrTheLineChat) {
    for (caller_emulation e : {caller_emulation::ansi, caller_emulation::plain}) {
        emulation(e);
        emsi_caller("CHT");
        answer_ = emsi_answer::refuse;
        // Empties the sent bytes, or the second round would count the first round's EMSI starts
        // too and find six.
        platform::sim_take_sent();
        play({sysop_esc});
        chat::chat_enter();
        const std::string& sent = platform::sim.sent;
        // The start is sent three times before the chat gives up on EMSI.
        EXPECT_EQ(count_of(sent, emsi_start), 3u);
        // Searching from the last start proves that the fallback came after the final attempt.
        size_t after = sent.rfind(emsi_start);
        const char* fallback = e == caller_emulation::ansi ? "Vera Sysop" : "Sysop breaking in for a chat:";
        EXPECT_NE(sent.find(fallback, after), std::string::npos);
    }
}

TEST_F(ChatScenario, AltCDuringAChatDoesNothing) {
    emulation(caller_emulation::plain);
    play({sysop_scan(platform::scan_alt_c), sysop_esc});
    chat::chat_enter();
    // A nested or restarted line chat would send the banner again.
    EXPECT_EQ(count_of(platform::sim.sent, "Sysop breaking in for a chat:"), 1u);
    EXPECT_FALSE(chat::state().in_chat);
}

TEST_F(ChatScenario, WantsChatIsClearedAndTheSpeakerStopped) {
    bbs::session().d.WantsChat = 1;
    supervise::status_draw(11);
    // The mark must be seen first, or finding a blank there after the chat would prove nothing.
    ASSERT_EQ(platform::cell_char(56, 24), '[');
    platform::pc.sound(800);
    play({sysop_esc});
    chat::chat_enter();
    EXPECT_EQ(bbs::session().d.WantsChat, 0);
    EXPECT_FALSE(platform::sim_speaker_on());
    EXPECT_EQ(platform::cell_char(56, 24), ' ');  // "[WANTS CHAT]" is gone
}

}  // namespace
}  // namespace chat_test
