// Putting the caller's screen back after a chat: the run encoding, and the
// caller's terminal showing what the local screen shows.
#include "caller_screen.h"
#include "tests/support/chat_call.h"
#include "tests/support/output_redirect.h"
#include "pc/stdtext.h"

using namespace velk;

namespace chat_test {
namespace {

// Keeps every write request to standard output and passes it on; the
// requests that the output itself makes (a repeat code's characters) are
// not the repaint's own.
std::vector<std::string> requests;
platform::text_device door_output;
int depth = 0;
void record(std::string_view s) {
    if (depth == 0) requests.emplace_back(s);
    ++depth;
    door_output.write(s);
    --depth;
}

std::string joined() {
    std::string all;
    for (const std::string& r : requests) all += r;
    return all;
}

void fill(int col, int row, std::string_view text, uint8_t attr) {
    for (char c : text) platform::put_cell(col++, row, uint8_t(c), attr);
}

TEST_F(ChatScenario, RepaintEncodesRunsAsDisplayCodes) {
    for (int i = 0; i < 80 * 23; ++i) platform::put_cell(i % 80, i / 80, ' ', 7);
    fill(0, 0, "ab", 7);
    fill(2, 0, std::string(10, 'x'), 14);
    fill(18, 0, "yyyy", 7);
    fill(0, 2, "`q`````", 7);
    fill(0, 3, std::string(6, ' '), 0x17);
    fill(79, 22, "z", 7);  // the last cell of row 23 is not sent
    platform::crt_goto_xy(5, 7);
    term::screen().caller_attr = 0x1E;

    requests.clear();
    {
        test_support::output_redirect to_record(record);
        door_output = to_record.found();
        chat::repaint_caller_screen();
    }

    std::string expected = "`a7:ab`a14:`d120,10:`a7:`g19,1:yyyy`g1,2:`g1,1:`y2:";
    expected += "`g1,3:`g1,1:`y3:";
    expected += "``q``````````" "`g1,4:`g1,1:`y4:";
    expected += "`a23:`d32,6:`a7:`g1,5:`g1,1:`y5:";
    for (int row = 5; row <= 22; ++row)
        expected += "`g1," + std::to_string(row + 1) + ":`g1,1:`y" + std::to_string(row + 1) + ":";
    expected += "`g80,23:";
    expected += "`a30:`g5,7:";
    std::string all = joined();
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(all.substr(all.size() - expected.size()), expected);
    // Sent in pieces of about 200 characters.
    EXPECT_GT(requests.size(), 3u);
    for (const std::string& r : requests) EXPECT_LE(r.size(), 200u + 40u);
    EXPECT_EQ(term::screen().caller_attr, 0x1E);
    EXPECT_EQ(platform::crt_where_x(), 5);
    EXPECT_EQ(platform::crt_where_y(), 7);
}

// A NUL or DEL a display file left on the screen would be dropped by the
// caller's terminal and shift the rest of the row: it goes as a blank.
TEST_F(ChatScenario, RepaintSendsCellsTheCallerWouldDropAsBlanks) {
    for (int i = 0; i < 80 * 23; ++i) platform::put_cell(i % 80, i / 80, ' ', 7);
    fill(0, 0, std::string("a\0b\x7F" "c", 5), 7);

    requests.clear();
    {
        test_support::output_redirect to_record(record);
        door_output = to_record.found();
        chat::repaint_caller_screen();
    }

    std::string all = joined();
    EXPECT_NE(all.find("a b c"), std::string::npos) << all;
    EXPECT_EQ(all.find('\0'), std::string::npos);
    EXPECT_EQ(all.find('\x7F'), std::string::npos);
}

// A screen of the door's to break into: colours, a backquote, long runs.
void draw_menu() {
    term::write("`f14:`b1:   Velk partition check   `a7:\r\n\r\n");
    term::write("`f11:A`f3:) Drive C:  `f10:" + std::string(30, '\xDB') + "`a7:\r\n");
    term::write("`f15:B`f3:) Price `` quote `a12:red`a4:dark red\r\n");
    term::write("`g10,12:`a79:middle`a7:`g70,22:corner");
}

class RepaintAfterChat : public ChatScenario, public ::testing::WithParamInterface<caller_emulation> {
protected:
    void SetUp() override {
        ChatScenario::SetUp();
        emulation(GetParam());
    }
    void expect_caller_sees_local_screen() {
        auto caller = render(platform::sim.sent, {platform::sim.sent.size()},
                             GetParam() == caller_emulation::avatar);
        ASSERT_TRUE(caller) << "the terminal emulator did not run";
        EXPECT_EQ(difference(caller->back(), local_screen()), "");
    }
};

TEST_P(RepaintAfterChat, LineChat) {
    if (!pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
    draw_menu();
    screen before = local_screen();
    platform::sim.flags.shift = true;
    play(sysop_types("Hello, how can I help?\r") + caller_types("The drive is full\r") +
         std::vector<step>{sysop_esc});
    chat::chat_enter();
    expect_caller_sees_local_screen();
    EXPECT_EQ(difference(local_screen(), before), "");
}

TEST_P(RepaintAfterChat, SplitChatWithTextInBothWindows) {
    if (!pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
    draw_menu();
    screen before = local_screen();
    play(sysop_types("Sysop on the upper half\rsecond line") +
         caller_types("Caller down below, with a line long enough to wrap at the end of it") +
         std::vector<step>{sysop_esc});
    chat::chat_enter();
    expect_caller_sees_local_screen();
    EXPECT_EQ(difference(local_screen(), before), "");
}

INSTANTIATE_TEST_SUITE_P(Callers, RepaintAfterChat, ansi_and_avatar, ansi_or_avatar_name);

}  // namespace
}  // namespace chat_test
